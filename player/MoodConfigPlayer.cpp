#include "player/MoodConfigPlayer.h"

#include "platform/TickCount.h"
#include "toolkit/res/ResourceStore.h"
#include "ui/MoodCatalogue.h"

#include <cstdlib>
#include <cstring>

namespace pd7 {

namespace {

// SDL on another driver than the sound server's (ALSA alone, the disk writer
// of the tests) plays on its own default: there is no server to ask.
bool SdlPlaysThroughTheServer()
{
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return !driver || !*driver || std::strcmp(driver, "pulseaudio") == 0 || std::strcmp(driver, "pipewire") == 0;
}

// A press waits this long at most for the server's first answer, should it
// come before the list that start-up asked for; later presses never wait.
constexpr std::chrono::milliseconds kPressWaitsForOutputs{300};

} // namespace

CMoodConfig::CMoodConfig() : m_askServerForOutputs(SdlPlaysThroughTheServer()) {}
CMoodConfig::~CMoodConfig() = default;

bool CMoodConfig::EnsurePlayer()
{
    if (m_player) return true;
    m_player = std::make_unique<MoodPlayer>();
    m_player->SetVolume(m_volume);
    return true;
}

bool CMoodConfig::PlayMood(std::u16string_view resId, std::string* failure)
{
    if (resId.empty() || !EnsurePlayer()) return false;
    const std::string name = MoodCatalogue::ResourceName(resId);
    const auto clip = name.empty() ? std::nullopt : ResourceStore::Find(kMoodResourceType, name);
    if (!clip) {
        Notify(kTextNoResource, kCaptionTip, failure);
        return false;
    }
    if (clip->empty()) return false;
    return StartOpenStream(*clip, failure);
}

bool CMoodConfig::StartOpenStream(std::span<const std::uint8_t> wave, std::string* failure)
{
    // Opening stops and closes the clip that plays, as a new clip must cut
    // the old one off; on failure the old clip's length and start stay.
    const auto outputs = Outputs(kPressWaitsForOutputs);
    const OutputPick pick = PickOutput(OutputChoice(), outputs);
    if (pick.reason == OutputReason::ChosenMissing) {
        if (!m_toldOutputMissing && m_tip) m_tip(kTextOutputMissing);
        m_toldOutputMissing = true;
    } else if (pick.reason == OutputReason::Chosen) {
        m_toldOutputMissing = false;
    }
    const SdlDeviceNames sdlNames = pick.sink.empty() ? SdlDeviceNames{} : SdlDeviceNames::Of(*outputs, pick.sink);
    if (!m_player->OpenStream(wave) || !m_player->Play(pick.sink, sdlNames)) {
        Notify(kTextNoDevice, kCaptionTip, failure);
        return false;
    }
    m_clipLength = m_player->LengthMs();
    m_clipStart = GetTickCount();
    return true;
}

bool CMoodConfig::PlayUserClip(std::vector<std::uint8_t> wave, std::string* failure)
{
    if (!EnsurePlayer()) return false;
    const WaveClip::Result read = WaveClip::Read(wave);
    const WaveFormat& format = read.clip.Format();
    if (!read.Ok() || read.clip.Empty() || format.channels != 1 || format.bitsPerSample != 16 ||
        format.sampleRate != static_cast<std::uint32_t>(AudioOutput::kSampleRate)) {
        Notify(kTextNoUserSound, kCaptionError, failure);
        return false;
    }
    // The audio thread reads the clip that plays: it is closed before the
    // bytes under it are replaced.
    m_player->Close();
    m_userClip = std::move(wave);
    return StartOpenStream(m_userClip, failure);
}

void CMoodConfig::StopMood()
{
    if (!m_player) return;
    m_player->Stop();
    m_player->Close();
    m_userClip = {};
    m_clipLength = 0;
    m_clipStart = 0;
}

void CMoodConfig::SetCardIds(int vendorId, int productId)
{
    m_cardVendorId = vendorId;
    m_cardProductId = productId;
    m_outputs.reset();
}

void CMoodConfig::WatchOutputs()
{
    if (m_askServerForOutputs && !m_outputs) Outputs(std::chrono::milliseconds(0));
}

std::optional<std::vector<SoundOutput>> CMoodConfig::Outputs(std::chrono::milliseconds wait)
{
    if (!m_askServerForOutputs) return std::nullopt;
    if (!m_outputs) m_outputs = std::make_unique<OutputList>(m_cardVendorId, m_cardProductId);
    return m_outputs->Outputs(wait);
}

void CMoodConfig::SetOutputChoice(const std::string& choice)
{
    m_toldOutputMissing = false;
    WriteOutputChoice(choice);
}

void CMoodConfig::SetVolume(int volume)
{
    if (m_player) m_player->SetVolume(volume);
    WriteVolume(volume);
}

const std::uint8_t* CMoodConfig::LoadMoodData(std::u16string_view resId, std::size_t& size) const
{
    size = 0;
    const std::string name = MoodCatalogue::ResourceName(resId);
    if (name.empty()) return nullptr;
    const auto found = ResourceStore::Find(kMoodResourceType, name);
    if (!found || found->empty()) return nullptr;
    size = found->size();
    return found->data();
}

void CMoodConfig::Notify(const char* text, const char* caption, std::string* failure) const
{
    if (failure) *failure = text;
    else if (m_notify) m_notify(text, caption);
}

} // namespace pd7
