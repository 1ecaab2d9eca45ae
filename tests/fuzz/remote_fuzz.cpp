// Any bytes as a line a remote-control client sends (and as an answer it
// shows, which keeps only printable text): the parser takes it or gives a
// reason; what it takes survives its own text form unchanged, and
// running it asks for nothing but a mood of the catalogue and a volume in
// range, and answers in one well-formed reply.
#include "remote/RemoteControl.h"
#include "remote/RemoteRequest.h"
#include "tests/fuzz/FuzzCheck.h"

#include <string>
#include <string_view>

using namespace pd7;

namespace {

class CheckingControl : public IRemoteControl {
public:
    // The user's sound cannot play: its file is gone.
    std::string PlayMood(MoodId id) override
    {
        FUZZ_CHECK(MoodCatalogue::FindMood(id).has_value() || id == kUserSoundIdFirst);
        return id == kUserSoundIdFirst ? "未找到声音资源" : "";
    }
    void StopMood() override {}
    void ShowWindow() override {}
    void ToggleWindow() override {}
    void SetVolume(int volume) override { FUZZ_CHECK(volume >= 0 && volume <= 100); }
    void SetHotKeys(bool) override {}
    std::string MoodList() override { return "3600\tpage\tname\t\n"; }
    MoodId PlayingMood() override { return 0; }
    bool CardOpen() override { return cardOpen; }
    std::vector<UserSound> UserSounds() override { return {{kUserSoundIdFirst, "我的开场", "a.wav"}}; }
    void UserSoundsChanged() override {}
    std::string OutputList() override { return "default\t默认输出\tin-use\n"; }
    std::string OutputChoice() override { return "card"; }
    std::string SetOutput(const std::string&) override { return {}; }
    bool cardOpen = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    std::string_view line(reinterpret_cast<const char*>(data), size);
    // The same bytes as an answer the client shows: printable text only,
    // besides its tabs and line ends.
    std::string shown = PrintableText(line);
    std::erase_if(shown, [](char c) { return c == '\t' || c == '\n'; });
    FUZZ_CHECK(IsPrintableUtf8(shown));

    ParsedRequest parsed = ParseRequest(line);
    FUZZ_CHECK(parsed.request.has_value() != !parsed.error.empty());
    if (!parsed.request) return 0;
    FUZZ_CHECK(size < kMaxRequestBytes);

    std::string text = FormatRequest(*parsed.request);
    FUZZ_CHECK(!text.empty() && text.back() == '\n');
    ParsedRequest again = ParseRequest(std::string_view(text).substr(0, text.size() - 1));
    FUZZ_CHECK(again.request.has_value() && *again.request == *parsed.request);

    CheckingControl control;
    std::string answer = FormatAnswer(ExecuteRequest(*parsed.request, control));
    FUZZ_CHECK(answer.starts_with("ok\n") || ((answer.starts_with("error ") || answer.starts_with("failed ")) &&
                                               answer.find('\n') == answer.size() - 1));
    return 0;
}
