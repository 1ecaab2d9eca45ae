#pragma once
// The player half of CMoodConfig: plays one built-in mood at a time, applies
// the stored volume, and records the length and start tick of the clip that
// was last started, which is all the mood panel needs for its progress bar.
// Every member is called on the main thread; the sound itself is produced on
// the audio output's own thread.
#include "player/MoodPlayer.h"
#include "player/OutputChoice.h"
#include "player/OutputList.h"
#include "settings/DeviceIds.h"
#include "settings/MoodConfigSettings.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pd7 {

class CMoodConfig : public CMoodConfigSettings {
public:
    // Shows a message to the user: the application sets the toolkit's
    // message box here (no owner window, OK button only).
    using Notifier = std::function<void(const std::string& text, const std::string& caption)>;

    static constexpr const char* kTextNoResource = "播放失败，未找到资源！";
    static constexpr const char* kTextNoDevice = "播放失败，请确认播放设备有效！";
    static constexpr const char* kCaptionTip = "提示";
    // A sound of the user's own whose file went missing or broke.
    static constexpr const char* kTextNoUserSound = "未找到声音资源";
    static constexpr const char* kCaptionError = "错误";
    // The output the user chose is gone; the mood plays on the default one.
    static constexpr const char* kTextOutputMissing = "所选播放设备不存在，已改用默认输出";
    // Shows a short note beside what the user did (the tip bubble).
    using Tipper = std::function<void(const std::string& text)>;

    CMoodConfig();
    ~CMoodConfig();

    void SetNotifier(Notifier notifier) { m_notify = std::move(notifier); }
    void SetTipper(Tipper tipper) { m_tip = std::move(tipper); }
    // The card's USB ids, by which its output is told from the others.
    void SetCardIds(int vendorId, int productId);

    // The sound server's outputs now, the card's first; nothing without a
    // sound server. Only the first look after (re)connecting waits, up to
    // `wait`, for the server's answer.
    std::optional<std::vector<SoundOutput>> Outputs(std::chrono::milliseconds wait = std::chrono::seconds(2));
    // Starts following the server's outputs without waiting for its answer,
    // so that the first mood finds the list there.
    void WatchOutputs();
    // Stores the choice (kOutputFollowCard, kOutputDefault or an output's
    // server name) and writes it alone to the settings file; the next mood
    // plays there.
    void SetOutputChoice(const std::string& choice);

    // Creates the player if there is none and gives it the stored volume.
    bool EnsurePlayer();
    // Starts the mood's clip, cutting off any clip that plays; true if it
    // plays, and then the clip length and start tick are set. Why a clip did
    // not start goes to `failure` when one is given (its caller answers
    // whoever asked), else to the notifier.
    bool PlayMood(std::u16string_view resId, std::string* failure = nullptr);
    // Starts a clip of the user's own (a whole WAVE file, which the player
    // keeps while it plays) in the same way; one that is empty or not in the
    // clips' format fails with kTextNoUserSound.
    bool PlayUserClip(std::vector<std::uint8_t> wave, std::string* failure = nullptr);
    // Stops and closes the clip and clears length and start tick; without a
    // player nothing happens.
    void StopMood();
    // Stores the volume, applies it to a clip that plays and writes "Volume"
    // alone to the settings file.
    void SetVolume(int volume);
    // The clip's bytes (a whole WAVE file, read-only, valid for the run; never
    // to be freed) and their size, or null. Shows nothing on failure.
    const std::uint8_t* LoadMoodData(std::u16string_view resId, std::size_t& size) const;

    // Milliseconds of the clip last started; 0 when none or after a stop.
    std::uint32_t ClipLength() const { return m_clipLength; }
    // Tick count (GetTickCount) when the clip last started; 0 after a stop.
    std::uint32_t ClipStart() const { return m_clipStart; }
    // The panel's progress display clears both once it has shown a clip's end.
    void ClearClipProgress()
    {
        m_clipLength = 0;
        m_clipStart = 0;
    }

    bool HasPlayer() const { return m_player != nullptr; }
    // The player, for tests and measurements; null before EnsurePlayer.
    const MoodPlayer* Player() const { return m_player.get(); }

private:
    void Notify(const char* text, const char* caption, std::string* failure) const;
    bool StartOpenStream(std::span<const std::uint8_t> wave, std::string* failure);

    Notifier m_notify;
    Tipper m_tip;
    int m_cardVendorId = kDefaultVendorId;
    int m_cardProductId = kDefaultProductId;
    const bool m_askServerForOutputs;
    std::unique_ptr<OutputList> m_outputs;
    bool m_toldOutputMissing = false; // once per absence of the chosen output
    std::unique_ptr<MoodPlayer> m_player;
    std::vector<std::uint8_t> m_userClip;
    std::uint32_t m_clipLength = 0;
    std::uint32_t m_clipStart = 0;
};

} // namespace pd7
