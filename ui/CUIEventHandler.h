#pragma once
// The mood panel: five tab pages of mood buttons built from markup, the
// progress of the playing mood, the stop button, the volume slider and the
// hotkey switch; the moods' context menus and hotkey commands; and the
// message filter through which hotkeys and the Space key reach it.
#include "toolkit/core/Events.h"
#include "toolkit/host/SMessageLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pd7 {

class SHostWnd;
class SWindow;
class SProgress;
class CPd7Button;
class SoundAddQueue;
struct MoodItem;
struct SoundAddReport;

class CUIEventHandler : public IMessageFilter {
public:
    static constexpr unsigned kProgressTimer = 1004;
    static constexpr unsigned kProgressPeriodMs = 300;
    static constexpr unsigned kTopMostPulseTimer = 1011;
    // Clears the brief mark of sounds that were just added.
    static constexpr unsigned kAddedMarkTimer = 1012;
    static constexpr unsigned kAddedMarkMs = 1500;
    static constexpr int kStopButtonId = 5101;
    static constexpr int kHotKeySwitchId = 5102;
    static constexpr int kVolumeSliderId = 3325;
    // The last cell of the user's page.
    static constexpr int kAddSoundButtonId = 5103;
    static constexpr const char* kUserPageView = "mood_custom";
    static constexpr const char* kAddSoundText = "添加";
    static constexpr const char* kAddingSoundText = "正在添加…";
    static constexpr const char* kAddSoundFullTip = "已有99个自定义声音，删除一些才能再添加";
    static constexpr const char* kDeleteSoundText = "确定删除“%s”吗？";
    static constexpr const char* kCutSoundText = "“%s”超过14.5秒，只载入前14.5秒吗？";
    static constexpr const char* kHotKeyTakenText = "热键已经被其他特效占用，设置热键失败！";

    explicit CUIEventHandler(std::string layoutName);
    ~CUIEventHandler() override;

    void InitPanel(SHostWnd* host, HWND hostHandle);
    void OnCommand(int id, int code);
    bool OnTimer(unsigned id);
    bool OnEvent(EventArgs& args);
    void ClosePanel();
    bool PreTranslateMessage(MSG* msg) override;

    // Plays the mood as a click on it does; true when it plays. A failure is
    // shown in a message box, or, when `failure` is given, only put there:
    // a request from outside the window is answered with it instead, as a
    // box would hold its sender up and pile up under many requests.
    bool TriggerMood(std::uint32_t moodId, std::string* failure = nullptr);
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
    // The page of the user's own sounds, with the add button as its last cell.
    void BuildUserPage();
    // Converts and adds files (the add button's chooser, files dropped on
    // the window); once they are in, their page shows with them marked.
    void AddSoundFiles(const std::vector<std::string>& paths);
    // The list of the user's sounds changed behind the window's back (the
    // command line added to it).
    void UserSoundsChanged();
    bool AddingSounds() const;

    // The layout numbers and classes read from "moodItemLayout".
    int FirstColX() const { return m_firstColX; }
    int ColCount() const { return m_colCount; }
    int ColOffset() const { return m_colOffset; }
    int RowOffset() const { return m_rowOffset; }
    const std::string& ButtonClass() const { return m_btnClass; }
    const std::string& TextClass() const { return m_textClass; }
    const std::string& AddClass() const { return m_addClass; }

private:
    bool OnMoodContextMenu(EventArgs& args);
    void LoadMoodIntoDevice(std::uint16_t keyNumber);
    void SetMoodHotKey(std::uint32_t moodId);
    void DeleteMoodHotKey(std::uint32_t moodId);
    void RebuildPageOf(std::uint32_t moodId);
    // buttonAttributes: more markup attributes for the item's button.
    void AddItem(SWindow* view, std::size_t index, std::uint32_t id, const std::string& name,
                 const std::string& buttonAttributes = {});
    std::string CellPos(std::size_t index) const;
    int CentringShift(const SWindow& view) const;
    // A greyed cell for a file that is being added.
    void AddPendingItem(SWindow* view, std::size_t index, const std::string& name, const std::string& fitName);
    void ChooseSoundFiles();
    void SoundsAdded(const SoundAddReport& report);
    void RenameUserSound(std::uint32_t id);
    void DeleteUserSound(std::uint32_t id);
    void ShowUserPage();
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
    int m_gridShift = 0; // added to the first column so the grid is centred
    int m_rowOffset = 3;
    std::string m_btnClass;
    std::string m_textClass;
    std::string m_addClass;
    std::uint32_t m_loadMoodId = 0;
    SWindow* m_moodWnd = nullptr;
    SProgress* m_progress = nullptr;
    CPd7Button* m_currentButton = nullptr;
    bool m_filterInstalled = false;
    std::function<void()> m_playbackListener;
    std::uint32_t m_lastStartedMood = 0;
    std::uint32_t m_triggeringMood = 0; // the mood being started, for tips about it
    std::unique_ptr<SoundAddQueue> m_addQueue;
    std::vector<std::uint32_t> m_addedMarks;
};

} // namespace pd7
