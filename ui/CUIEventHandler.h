#pragma once
// The mood panel: five tab pages of mood buttons built from markup, the
// progress of the playing mood, the stop button, the volume slider and the
// hotkey switch; the moods' context menus and hotkey commands; and the
// message filter through which hotkeys and the Space key reach it.
#include "toolkit/core/Events.h"
#include "toolkit/host/SMessageLoop.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace pd7 {

class SHostWnd;
class SWindow;
class SProgress;
class CPd7Button;
struct MoodItem;

class CUIEventHandler : public IMessageFilter {
public:
    static constexpr unsigned kProgressTimer = 1004;
    static constexpr unsigned kProgressPeriodMs = 300;
    static constexpr unsigned kTopMostPulseTimer = 1011;
    static constexpr int kStopButtonId = 5101;
    static constexpr int kHotKeySwitchId = 5102;
    static constexpr int kVolumeSliderId = 3325;
    static constexpr const char* kHotKeyTakenText = "热键已经被其他特效占用，设置热键失败！";

    explicit CUIEventHandler(std::string layoutName);
    ~CUIEventHandler() override;

    void InitPanel(SHostWnd* host, HWND hostHandle);
    void OnCommand(int id, int code);
    bool OnTimer(unsigned id);
    bool OnEvent(EventArgs& args);
    void ClosePanel();
    bool PreTranslateMessage(MSG* msg) override;

    void TriggerMood(std::uint32_t moodId);
    // The slider and the check box moved from outside the window, with
    // everything their own moves do (the volume applied and saved, the
    // hotkeys switched and saved).
    void ChangeVolume(int volume);
    void SwitchHotKeys(bool on);
    // Told after a mood was started or playback stopped from the panel.
    // The mood last started from the panel, its hotkeys or from outside.
    std::uint32_t LastStartedMood() const { return m_lastStartedMood; }
    void SetPlaybackListener(std::function<void()> listener) { m_playbackListener = std::move(listener); }
    void ShowTipAtMood(std::uint32_t moodId, const std::string& text);
    void BuildPages();
    void BuildPage(SWindow* view, std::uint32_t baseId, std::span<const MoodItem> rows);

    // The layout numbers and classes read from "moodItemLayout".
    int FirstColX() const { return m_firstColX; }
    int ColCount() const { return m_colCount; }
    int ColOffset() const { return m_colOffset; }
    int RowOffset() const { return m_rowOffset; }
    const std::string& ButtonClass() const { return m_btnClass; }
    const std::string& TextClass() const { return m_textClass; }

private:
    bool OnMoodContextMenu(EventArgs& args);
    void LoadMoodIntoDevice(std::uint16_t keyNumber);
    void SetMoodHotKey(std::uint32_t moodId);
    void DeleteMoodHotKey(std::uint32_t moodId);
    void RebuildPageOf(std::uint32_t moodId);
    // The text under a mood's button, after the desktop changed its trigger.
    void RefreshHotKeyText(std::uint32_t moodId);
    void ReadItemLayout();
    void SetMark(bool on);
    void DropCurrentButton();

    HWND m_hHost = 0;
    SHostWnd* m_host = nullptr;
    std::uint32_t m_menuMoodId = 0;
    std::string m_layoutName;
    int m_firstColX = 3;
    int m_colCount = 3;
    int m_colOffset = 3;
    int m_rowOffset = 3;
    std::string m_btnClass;
    std::string m_textClass;
    std::uint32_t m_loadMoodId = 0;
    SWindow* m_moodWnd = nullptr;
    SProgress* m_progress = nullptr;
    CPd7Button* m_currentButton = nullptr;
    bool m_filterInstalled = false;
    std::function<void()> m_playbackListener;
    std::uint32_t m_lastStartedMood = 0;
};

} // namespace pd7
