// Where the moods play, on real sound servers (PulseAudio, and PipeWire
// played to directly, its outputs listed by its PulseAudio service) with
// null sinks standing for the outputs: the server's default one, a plain
// one, and one that carries the card's USB ids in its device properties, as
// a plugged-in card's output does. Each case is a run of steps (plug,
// unplug, choose, restart, play) and where the mood of each step is heard,
// read from every sink's monitor.
#include "player/MoodConfigPlayer.h"
#include "player/OutputChoice.h"
#include "settings/DeviceIds.h"

#include "tests/support/MonitorCapture.h"
#include "tests/support/SoundServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace pd7 {
namespace {

using test::MonitorCapture;
using test::SoundServer;
using test::SoundServerKind;

constexpr unsigned kDeadlineMs = 20000;
const std::string kDefault = SoundServer::kSink;
const std::string kCard = "pd7card";
const std::string kPlain = "pd7plain";

// The property text is read as hexadecimal in either letter case, with or without 0x, and leading
// zeros are optional. So "16215", the decimal form of 0x3F57, does not match it.
TEST(UsbIdInProperties, BothServersSpellings)
{
    const struct {
        const char* value;
        int id;
        bool matches;
    } cases[] = {
        {"3f57", 0x3F57, true},    {"0x3f57", 0x3F57, true}, {"3F57", 0x3F57, true},  {"0X3F57", 0x3F57, true},
        {"0d07", 0x0D07, true},    {"d07", 0x0D07, true},    {"3f58", 0x3F57, false}, {"", 0x3F57, false},
        {"0x", 0x3F57, false},     {"3f57x", 0x3F57, false}, {"16215", 0x3F57, false},
        // Only the low 16 bits of a configured id count, as for the HID link.
        {"3f57", 0x13F57, true},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesUsbId(c.value, c.id), c.matches) << c.value;
}

// Outputs that share a description are numbered from the second one on. By the third field the
// Speakers run a (3), b (7), d (9), so d is "Speakers (3)" for PulseAudio; PipeWire counts the
// default first, so d stays plain and a and b become 2 and 3. The vector starts with b, so
// numbering by its own order would fail.
TEST(SdlDeviceNames, SharedDescriptionsAreNumberedInEachDriversOrder)
{
    // "d" is the server's default output.
    const std::vector<SoundOutput> outputs{{"b", "Speakers", 7, false, false},
                                           {"a", "Speakers", 3, true, false},
                                           {"c", "Headset", 5, false, false},
                                           {"d", "Speakers", 9, false, true}};
    const struct {
        const char* sink;
        const char* pulseAudio; // the server's order
        const char* pipeWire;   // the default first
    } cases[] = {
        {"a", "Speakers", "Speakers (2)"},
        {"b", "Speakers (2)", "Speakers (3)"},
        {"d", "Speakers (3)", "Speakers"},
        {"c", "Headset", "Headset"},
        {"gone", "", ""},
    };
    for (const auto& c : cases) {
        const SdlDeviceNames names = SdlDeviceNames::Of(outputs, c.sink);
        EXPECT_EQ(names.pulseAudio, c.pulseAudio) << c.sink;
        EXPECT_EQ(names.pipeWire, c.pipeWire) << c.sink;
    }
}

TEST(OutputPick, ChoiceAgainstTheOutputsThere)
{
    const std::vector<SoundOutput> withCard{{"card", "USB Audio", 4, true}, {"speakers", "Speakers", 1, false}};
    const std::vector<SoundOutput> withoutCard{{"speakers", "Speakers", 1, false}};
    const struct {
        const char* choice;
        // nullopt means that there is no list at all, which gives NoServer; a list that lacks the
        // chosen sink gives ChosenMissing instead.
        std::optional<std::vector<SoundOutput>> outputs;
        std::string sink;
        OutputReason reason;
        // One line for each entry: its key, the text shown and its marks joined by commas, with
        // tabs between the three. The default entry comes first, even with no server, and takes
        // the in-use mark when the pick names no sink.
        const char* listed; // FormatOutputList
    } cases[] = {
        {"", withCard, "card", OutputReason::CardPresent,
         "default\t默认输出\t\ncard\tUSB Audio\tcard,in-use\nspeakers\tSpeakers\t\n"},
        {"card", withoutCard, "", OutputReason::CardAbsent, "default\t默认输出\tin-use\nspeakers\tSpeakers\t\n"},
        {"default", withCard, "", OutputReason::Default,
         "default\t默认输出\tin-use\ncard\tUSB Audio\tcard\nspeakers\tSpeakers\t\n"},
        {"speakers", withCard, "speakers", OutputReason::Chosen,
         "default\t默认输出\t\ncard\tUSB Audio\tcard\nspeakers\tSpeakers\tin-use\n"},
        {"headset", withCard, "", OutputReason::ChosenMissing,
         "default\t默认输出\tin-use\ncard\tUSB Audio\tcard\nspeakers\tSpeakers\t\n"},
        {"speakers", std::nullopt, "", OutputReason::NoServer, "default\t默认输出\tin-use\n"},
    };
    for (const auto& c : cases) {
        const OutputPick pick = PickOutput(c.choice, c.outputs);
        EXPECT_EQ(pick.sink, c.sink) << c.choice;
        EXPECT_EQ(pick.reason, c.reason) << c.choice;
        EXPECT_EQ(FormatOutputList(c.outputs, pick), c.listed) << c.choice;
    }
    // A refusal is a non-empty text. headset gets one because the list is known and lacks it;
    // without a list, card and default both pass.
    EXPECT_EQ(RefusedChoice("speakers", withCard), "");
    EXPECT_EQ(RefusedChoice("card", std::nullopt), "");
    EXPECT_EQ(RefusedChoice("default", std::nullopt), "");
    EXPECT_NE(RefusedChoice("headset", withCard), "");
}

// The steps that add or remove a sink wait until the player's own list shows the change, so a Play
// after them does not race the server.
enum class Do { Play, PlugCard, UnplugCard, AddPlain, RemovePlain, Choose, Restart };

struct Step {
    Do what;
    std::string arg;    // Choose: the choice; Play: the sink that must hear it
    bool tip = false;   // Play: the missing-output tip is shown with it
};

// The name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
struct Case {
    const char* name;
    std::vector<Step> steps;
};

const std::vector<Case>& Cases()
{
    // ChosenOutputGoneAndBack shows that a missing output does not erase the choice: once the sink
    // is back, the mood plays on it with no new Choose. FollowCardKeptAfterRestart chooses twice
    // before it restarts, so if just the first choice were saved, the mood would go to the default
    // and the case would fail.
    static const std::vector<Case> cases{
        {"DefaultWithoutCard", {{Do::AddPlain, {}}, {Do::Play, kDefault}}},
        {"CardPluggedInTakesTheNextMood",
         {{Do::Play, kDefault}, {Do::PlugCard, {}}, {Do::Play, kCard}, {Do::UnplugCard, {}}, {Do::Play, kDefault}}},
        {"DefaultChosenWhileCardIsIn", {{Do::PlugCard, {}}, {Do::Choose, kOutputDefault}, {Do::Play, kDefault}}},
        {"ChosenPlainOutput", {{Do::PlugCard, {}}, {Do::AddPlain, {}}, {Do::Choose, kPlain}, {Do::Play, kPlain}}},
        {"ChosenOutputGoneAndBack",
         {{Do::AddPlain, {}},
          {Do::Choose, kPlain},
          {Do::Play, kPlain},
          {Do::RemovePlain, {}},
          {Do::Play, kDefault, true},
          {Do::Play, kDefault}, // told once
          {Do::AddPlain, {}},
          {Do::Play, kPlain}}},
        {"ChoiceKeptAfterRestart",
         {{Do::AddPlain, {}}, {Do::PlugCard, {}}, {Do::Choose, kPlain}, {Do::Restart, {}}, {Do::Play, kPlain}}},
        {"FollowCardKeptAfterRestart",
         {{Do::PlugCard, {}}, {Do::Choose, kOutputDefault}, {Do::Choose, kOutputFollowCard}, {Do::Restart, {}},
          {Do::Play, kCard}}},
    };
    return cases;
}

struct Param {
    SoundServerKind kind;
    std::size_t index;
};

class OutputChoice : public testing::TestWithParam<Param> {
protected:
    void SetUp() override
    {
        m_dir = test::MakeTempFolder("pd7-output");
        ASSERT_FALSE(m_dir.empty());
        m_server = std::make_unique<SoundServer>(GetParam().kind, m_dir / "server");
        ASSERT_TRUE(m_server->Start()) << "the sound server did not start";
        // create_directories returns true only if it made the folder, so the player is sure to
        // start with no saved choice in it.
        ASSERT_TRUE(std::filesystem::create_directories(m_dir / "data"));
        StartProgram();
    }
    void TearDown() override
    {
        // The player goes first, while the server still runs. Its callbacks write into m_shown and
        // m_tips, which are declared after m_config and would otherwise be destroyed before it.
        // After a failed SetUp the pointers may be null, and resetting them does nothing.
        m_config.reset();
        m_server.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // Used by SetUp and by the Restart step. The data folder is the same each time, so a restarted
    // player reads what the former one saved; the texts collected so far are kept.
    void StartProgram()
    {
        m_config = std::make_unique<CMoodConfig>();
        m_config->LoadConfig((m_dir / "data").string());
        // These have to be the ids that CardProperties writes, or the plugged-in sink would not
        // count as the card.
        m_config->SetCardIds(kDefaultVendorId, kDefaultProductId);
        m_config->SetNotifier([this](const std::string& text, const std::string&) { m_shown.push_back(text); });
        m_config->SetTipper([this](const std::string& text) { m_tips.push_back(text); });
    }

    // The card's output as each server writes a USB device's properties.
    std::string CardProperties() const
    {
        char ids[96];
        // An id of 0x0D07 is written 0x0d07 for PipeWire and 0d07 for PulseAudio.
        const char* form = GetParam().kind == SoundServerKind::PipeWire ? "0x%04x" : "%04x";
        std::string vendor(16, '\0'), product(16, '\0');
        // snprintf returns the length without the closing zero, so the resize drops the unused
        // padding. Sixteen bytes are enough for 0x, eight digits and the zero.
        vendor.resize(static_cast<std::size_t>(std::snprintf(vendor.data(), vendor.size(), form, kDefaultVendorId)));
        product.resize(static_cast<std::size_t>(std::snprintf(product.data(), product.size(), form, kDefaultProductId)));
        std::snprintf(ids, sizeof ids, "device.vendor.id=%s device.product.id=%s", vendor.c_str(), product.c_str());
        return "device.description=PD7 " + std::string(ids);
    }

    // Until the program's list shows the change (the server tells it a
    // moment after pactl returns).
    bool ProgramSees(const std::string& sink, bool present)
    {
        return test::WaitUntil(
            [&] {
                const auto outputs = m_config->Outputs();
                // Having no list proves nothing, so the wait goes on; otherwise it would pass for
                // an unplugged sink.
                if (!outputs) return false;
                bool found = false;
                for (const auto& o : *outputs) found = found || o.name == sink;
                return found == present;
            },
            kDeadlineMs);
    }

    void PlayAndExpect(const std::string& sink, bool tip, std::size_t step)
    {
        std::vector<std::unique_ptr<MonitorCapture>> monitors;
        std::vector<std::string> names;
        for (const std::string& s : {kDefault, kCard, kPlain}) {
            // In pactl's short list a tab follows the name, so a longer name that starts alike
            // does not match. If pactl fails, no sink is found and the null check below ends the
            // step.
            if (m_server->Pactl({"list", "short", "sinks"}).value_or("").find(s + "\t") == std::string::npos) continue;
            monitors.push_back(std::make_unique<MonitorCapture>(s));
            ASSERT_TRUE(monitors.back()->Ok()) << s << ": " << monitors.back()->Error();
            names.push_back(s);
        }
        m_config->StopMood();
        // m_tips grows over the whole test, so the difference is what counts. It is taken as soon
        // as PlayMood returns, so the tip has to be given during that call.
        const std::size_t tipsBefore = m_tips.size();
        ASSERT_TRUE(m_config->PlayMood(u"zcr_gg1")) << "step " << step;
        EXPECT_EQ(m_tips.size() - tipsBefore, tip ? 1u : 0u) << "step " << step;
        if (tip && m_tips.size() > tipsBefore) {
            EXPECT_EQ(m_tips.back(), CMoodConfig::kTextOutputMissing);
        }
        MonitorCapture* heard = nullptr;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == sink) heard = monitors[i].get();
        ASSERT_NE(heard, nullptr) << sink << " is not there, step " << step;
        // A tenth of a second of the mood on the sink it should reach, then
        // nothing of it on the others.
        ASSERT_TRUE(test::WaitUntil([&] { return heard->LoudSamples() > 4800; }, kDeadlineMs))
            << "not heard on " << sink << ", step " << step;
        // Checked only after the right sink has had its sound, when the mood has had time to reach
        // the others too; sooner, silence would prove nothing.
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] != sink) {
                EXPECT_EQ(monitors[i]->LoudSamples(), 0u) << "heard on " << names[i] << ", step " << step;
            }
        m_config->StopMood();
    }

    std::filesystem::path m_dir;
    std::unique_ptr<SoundServer> m_server;
    std::unique_ptr<CMoodConfig> m_config;
    std::vector<std::string> m_shown;
    std::vector<std::string> m_tips;
};

TEST_P(OutputChoice, NextMoodPlaysWhereChosen)
{
    const Case& c = Cases()[GetParam().index];
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        switch (step.what) {
        // An ASSERT inside PlayAndExpect returns from that method alone; the wrapper makes its
        // failure end the test.
        case Do::Play: ASSERT_NO_FATAL_FAILURE(PlayAndExpect(step.arg, step.tip, i)); break;
        case Do::PlugCard:
            ASSERT_TRUE(m_server->AddSink(kCard, CardProperties()));
            ASSERT_TRUE(ProgramSees(kCard, true));
            break;
        case Do::UnplugCard:
            ASSERT_TRUE(m_server->RemoveSink(kCard));
            ASSERT_TRUE(ProgramSees(kCard, false));
            break;
        case Do::AddPlain:
            ASSERT_TRUE(m_server->AddSink(kPlain));
            ASSERT_TRUE(ProgramSees(kPlain, true));
            break;
        case Do::RemovePlain:
            ASSERT_TRUE(m_server->RemoveSink(kPlain));
            ASSERT_TRUE(ProgramSees(kPlain, false));
            break;
        case Do::Choose: m_config->SetOutputChoice(step.arg); break;
        case Do::Restart: {
            const std::string choice = m_config->OutputChoice();
            // The save has to be finished and successful before the player goes, or the next one
            // could read an older choice.
            ASSERT_TRUE(m_config->FlushWrites(5000));
            ASSERT_TRUE(m_config->WritesSaved());
            // The assignment in StartProgram alone would build the new player before destroying
            // the old one, so for a while both would exist on the same data folder.
            m_config.reset();
            StartProgram();
            EXPECT_EQ(m_config->OutputChoice(), choice);
            break;
        }
        }
    }
    // The card's output is listed first, marked, whatever its place on the
    // server.
    if (const auto outputs = m_config->Outputs(); outputs && !outputs->empty()) {
        for (std::size_t i = 0; i < outputs->size(); ++i)
            EXPECT_EQ((*outputs)[i].isCard, (*outputs)[i].name == kCard) << (*outputs)[i].name;
        bool hasCard = false;
        for (const auto& o : *outputs) hasCard = hasCard || o.isCard;
        if (hasCard) {
            EXPECT_TRUE(outputs->front().isCard);
        }
    }
    // The message is built only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(m_shown.empty()) << m_shown.front();
}

std::vector<Param> AllParams()
{
    std::vector<Param> params;
    // Seven cases on two servers give fourteen tests.
    for (SoundServerKind kind : {SoundServerKind::PulseAudio, SoundServerKind::PipeWire})
        for (std::size_t i = 0; i < Cases().size(); ++i) params.push_back({kind, i});
    return params;
}

INSTANTIATE_TEST_SUITE_P(Servers, OutputChoice, testing::ValuesIn(AllParams()), [](const auto& info) {
    return std::string(test::SoundServerName(info.param.kind)) + "_" + Cases()[info.param.index].name;
});

} // namespace
} // namespace pd7
