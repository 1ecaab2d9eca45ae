/*
 * Runs the mood panel: it builds the grids of sound buttons, plays clips and carries out the
 * menu's work on hotkeys, user sounds and card keys. InitPanel finds the controls, builds the
 * pages and installs the message filter, and ClosePanel undoes what must not outlive the panel.
 * Clicks come in through OnEvent and hotkeys through PreTranslateMessage; both end in TriggerMood,
 * which marks the button and starts the timer OnTimer needs. A mood's id is also its button's
 * control id and its hotkey's id. Rebuilding a page destroys its buttons, so m_currentButton must
 * be dropped before that.
 */
#include "ui/CUIEventHandler.h"

#include "HidDevice/DeviceManager/CDeviceManager.h"
#include "app/CAppContext.h"
#include "platform/TickCount.h"
#include "settings/Utf16Text.h"
#include "toolkit/SApplication.h"
#include "toolkit/controls/SProgress.h"
#include "toolkit/controls/STabCtrl.h"
#include "toolkit/host/SHostWnd.h"
#include "toolkit/render/SRenderTarget.h"
#include "toolkit/shell/SMenu.h"
#include "toolkit/shell/SFileDialog.h"
#include "toolkit/shell/SMessageBox.h"
#include "ui/CPd7Button.h"
#include "ui/CTipWnd.h"
#include "ui/HotKeyNotice.h"
#include "ui/HotKeyText.h"
#include "ui/HotKeys.h"
#include "ui/KvSlider.h"
#include "ui/MoodCatalogue.h"
#include "ui/CSendDataTask.h"
#include "ui/SInputHotKeyDlg.h"
#include "ui/SRenameDlg.h"
#include "ui/SendWindow.h"
#include "ui/SoundAddQueue.h"
#include "ui/SoundFolderMemory.h"
#include "usersounds/ImportProcess.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <pugixml.hpp>

namespace pd7 {
namespace {

constexpr int kCmdShowWindow = 7;
constexpr int kCmdQuit = 10;
// The load commands must stay consecutive: the menu code walks from A to C, and OnCommand computes
// the key number from the distance to A.
constexpr int kCmdLoadKeyA = 100;
constexpr int kCmdLoadKeyC = 102;
constexpr int kCmdSetHotKey = 5222;
constexpr int kCmdDeleteHotKey = 5223;
constexpr int kCmdRenameSound = 5224;
constexpr int kCmdDeleteSound = 5225;
// A page with more cells than this gets an empty strip at its end; 24 cells get none, 25 do.
constexpr std::size_t kSpacerAfterRows = 24;
constexpr std::size_t kMaxClassName = 63;

// Built-in moods and the user's own sounds alike: the ids that buttons,
// hotkeys and menus of the panel carry.
bool IsMoodId(std::uint32_t id) { return (id >= kMoodIdFirst && id <= kMoodIdLast) || IsUserSoundId(id); }

UserSoundStore& UserSounds() { return App().m_userSounds; }

// "%s" of a message filled with a name.
std::string WithName(const char* format, std::string_view name)
{
    // Only the first "%s" is replaced, and the name goes in as plain text, so a percent sign
    // inside a name is harmless. A format without "%s" comes back unchanged.
    std::string text = format;
    if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
    return text;
}

bool CardIsOpen()
{
    // No manager at all counts as a closed card.
    CDeviceManager* manager = App().m_deviceManager;
    return manager && manager->IsOpen();
}

// Markup text must not let a name change the markup's structure.
std::string Escape(std::string_view text)
{
    // Each input character is looked at once, so the ampersand of an entity just written is not
    // escaped again. Apostrophes pass through, so attribute values made with this must stand in
    // double quotes.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

CUIEventHandler::CUIEventHandler(std::string layoutName) : m_layoutName(std::move(layoutName)) {}

CUIEventHandler::~CUIEventHandler()
{
    // Covers a panel that was not closed through ClosePanel, which clears the flag. The
    // application object may already be gone here, so it is asked for first.
    if (m_filterInstalled && SApplication::Get()) SApplication::Get()->MessageLoop().RemoveMessageFilter(this);
}

void CUIEventHandler::InitPanel(SHostWnd* host, HWND hostHandle)
{
    // Set before the pages are built, because building them lays out the host through m_host.
    m_host = host;
    m_hHost = hostHandle;
    CMoodConfig& config = App().m_moodConfig;
    m_moodWnd = host->FindChildByName("moodwnd");
    if (m_moodWnd) {
        BuildPages();
        m_progress = dynamic_cast<SProgress*>(m_moodWnd->FindChildByName("progress_mood_play"));
        // A clip may already be playing when the panel opens; the bar then joins it midway. With a
        // length of 5000 and 2000 ms gone, it starts at 2000 of 5000. The unsigned difference
        // stays right when the tick count wraps to zero.
        if (m_progress && config.ClipLength() != 0) {
            std::uint32_t elapsed = GetTickCount() - config.ClipStart();
            if (elapsed < config.ClipLength()) {
                m_progress->SetRange(0, static_cast<int>(config.ClipLength()));
                m_progress->SetValue(static_cast<int>(elapsed));
                m_host->SetTimer(kProgressTimer, kProgressPeriodMs);
            } else {
                m_progress->SetValue(0);
                config.ClearClipProgress();
            }
        }
        if (SWindow* check = m_moodWnd->FindChildByName("chk_enable_hotkey")) check->SetCheck(config.HotKeysEnabled());
        SApplication::Get()->MessageLoop().AddMessageFilter(this);
        m_filterInstalled = true;
        if (config.HotKeysEnabled()) RegisterAllHotKeys();
    }
    // Looked up in the whole host, so the slider is set even without a moodwnd. The tipper
    // installed next captures this object and has to be cleared before the object goes, which
    // ClosePanel does.
    if (auto* slider = host->FindChildByName2<KvSlider>("slider_mood_volume")) slider->SetValue(config.Volume());
    // A note about where a mood plays shows beside the mood that was played.
    config.SetTipper([this](const std::string& text) { ShowTipAtMood(m_triggeringMood, text); });
}

// Takes the grid's geometry and style classes from the moodItemLayout attribute of the element
// named moodwnd. Each early return leaves the members as they were.
void CUIEventHandler::ReadItemLayout()
{
    std::string type = "LAYOUT";
    std::string name = m_layoutName;
    // A name without a colon is looked up under LAYOUT; "X:main" keeps its own type X.
    if (auto colon = name.find(':'); colon != std::string::npos) {
        type = name.substr(0, colon);
        name = name.substr(colon + 1);
    }
    pugi::xml_document doc;
    if (!LoadXmlResource(type + ":" + name, doc)) return;
    pugi::xml_node root = doc.child("SOUI");
    pugi::xml_node moodwnd = root.find_node([](const pugi::xml_node& n) {
        return std::string_view(n.attribute("name").value()) == "moodwnd";
    });
    // pugixml gives an empty attribute for an empty node, so the test below covers a missing
    // moodwnd as well as a missing attribute.
    pugi::xml_attribute attr = moodwnd.attribute("moodItemLayout");
    if (!attr) return;
    auto fields = Split(attr.value(), '@', true);
    // Five to eight fields set the geometry only and leave the class names alone; nine or more set
    // both. Fields 1 and 5 are not read.
    if (fields.size() < 5) return;
    m_firstColX = ParseIntPrefix(fields[0]);
    // Fewer than one item a row would make every item start a row; keep
    // at least one.
    m_colCount = std::max(1, ParseIntPrefix(fields[2]));
    m_colOffset = ParseIntPrefix(fields[3]);
    m_rowOffset = ParseIntPrefix(fields[4]);
    if (fields.size() >= 9) {
        m_addClass = std::string(fields[6].substr(0, kMaxClassName));
        m_btnClass = std::string(fields[7].substr(0, kMaxClassName));
        m_textClass = std::string(fields[8].substr(0, kMaxClassName));
    }
}

// How far right a row starts so that the grid stands in the middle of its
// page: the cells overlap by the layout's column offset, and the page's
// scroll bar is drawn over its right edge, taking no room.
int CUIEventHandler::CentringShift(const SWindow& view) const
{
    // Measures a cell by building a throwaway item with the same classes as the real ones, so the
    // result follows the skin. The class names must have been read before.
    auto probe = SApplication::Get()->CreateWindowFromMarkup("<window><pd7button class=\"" + Escape(m_btnClass) +
                                                             "\"/><text class=\"" + Escape(m_textClass) + "\"/></window>");
    if (!probe) return 0;
    const int cell = probe->GetDesiredSize().cx;
    // Four columns of 100 with an offset of -10 make 400 - 30 = 370; in a page 400 wide the shift
    // is 15. A grid wider than its page gets 0, not a negative start.
    const int grid = m_colCount * cell + (m_colCount - 1) * m_colOffset;
    return std::max(0, (view.GetClientRect().Width() - grid) / 2);
}

void CUIEventHandler::BuildPages()
{
    // Must come first: the measuring and every cell below use the column count, offsets and
    // classes it reads.
    ReadItemLayout();
    if (!m_moodWnd) return;
    // The shift is measured on the first page only and used for all of them, the user's page
    // included.
    if (const SWindow* first = m_moodWnd->FindChildByName(Utf16ToUtf8(MoodCatalogue::Pages().front().viewName)))
        m_gridShift = CentringShift(*first);
    for (const MoodPage& page : MoodCatalogue::Pages()) {
        std::string viewName = Utf16ToUtf8(page.viewName);
        if (SWindow* view = m_moodWnd->FindChildByName(viewName)) BuildPage(view, page.baseId, page.rows);
    }
    BuildUserPage();
}

// The n-th cell of a page's grid: a row starts at the first column below
// the row before; other cells follow their left neighbour.
std::string CUIEventHandler::CellPos(std::size_t n) const
{
    // With four columns, cells 0, 4 and 8 start rows. Given a first column of 10, a shift of 15
    // and a row offset of 5, cell 4 yields " 25,[5". Positions refer to the cell before, so cells
    // must be inserted in rising order of n. The remainder needs a column count of at least 1,
    // which ReadItemLayout keeps.
    const bool rowStart = n % static_cast<std::size_t>(m_colCount) == 0;
    return rowStart ? " " + std::to_string(m_firstColX + m_gridShift) + ",[" + std::to_string(m_rowOffset)
                    : "[" + std::to_string(m_colOffset) + ",{0";
}

// One cell is a window holding the button and, beside it, the hotkey text. The name and the hotkey
// text are escaped here, but buttonAttributes goes in as it is, so the caller must escape whatever
// it puts there.
void CUIEventHandler::AddItem(SWindow* view, std::size_t n, std::uint32_t id, const std::string& name,
                              const std::string& buttonAttributes)
{
    std::string hotKeyText = ShownHotKeyText(id, App().m_moodConfig.GetHotKey(id));
    std::string markup = "<window pos=\"" + CellPos(n) + "\"><pd7button id=\"" + std::to_string(id) + "\" class=\"" + Escape(m_btnClass) +
                         "\"" + buttonAttributes + ">" + Escape(name) + "</pd7button><text class=\"" + Escape(m_textClass) + "\">" +
                         Escape(hotKeyText) + "</text></window>";
    auto item = SApplication::Get()->CreateWindowFromMarkup(markup);
    if (!item) return;
    SWindow* inserted = view->InsertChild(std::move(item));
    // Searched inside the new cell only. Every rebuild makes new buttons, so each one is
    // subscribed afresh.
    if (SWindow* button = inserted->FindChildByID(static_cast<int>(id)))
        button->Subscribe(EVT_CTXMENU, [this](EventArgs& args) { return OnMoodContextMenu(args); });
}

// A pending cell has no id and is disabled, so it can be neither played nor found as a mood. The
// line that normally shows the hotkey says that the sound is being added. fitName is inserted
// unescaped.
void CUIEventHandler::AddPendingItem(SWindow* view, std::size_t n, const std::string& name, const std::string& fitName)
{
    const std::string markup = "<window pos=\"" + CellPos(n) + "\" name=\"adding_sound\" tip=\"" + Escape(name) + "\"><pd7button class=\"" +
                               Escape(m_btnClass) + "\" enable=\"0\" colorTextDisable=\"#909090\"" + fitName + ">" + Escape(name) +
                               "</pd7button><text class=\"" + Escape(m_textClass) + "\">" + kAddingSoundText + "</text></window>";
    if (auto item = SApplication::Get()->CreateWindowFromMarkup(markup)) view->InsertChild(std::move(item));
}

// Builds the page anew from the store and the queue: finished sounds first, then pending files,
// then the button that adds more.
void CUIEventHandler::BuildUserPage()
{
    SWindow* view = m_moodWnd ? m_moodWnd->FindChildByName(kUserPageView) : nullptr;
    if (!view) return;
    // The button is about to be destroyed with the page, so the pointer is cleared first or it
    // would dangle. The mark needs no clearing, since it goes with the button.
    if (m_currentButton && static_cast<SWindow*>(m_currentButton)->IsDescendantOf(view)) m_currentButton = nullptr;
    view->DestroyAllChildren();
    std::size_t n = 0;
    // A name chosen by the user may not fit its button: it ends in "…"
    // there, and the whole name shows in the tip. The inset keeps the text
    // off the glow that the button's art has around its body (14.5 px a side).
    const std::string fitName = " inset=\"17,5,17,5\" textMode=\"" +
                                std::to_string(kTextSingleLine | kTextVCenter | kTextCenter | kTextEndEllipsis) + "\"";
    for (const UserSound& sound : UserSounds().Sounds())
        AddItem(view, n++, sound.id, sound.name, fitName + " tip=\"" + Escape(sound.name) + "\"");
    // Files on their way in show at once, greyed and named as they will
    // be, until each becomes a sound or is refused.
    if (m_addQueue)
        for (const std::string& source : m_addQueue->Pending())
            AddPendingItem(view, n++, std::filesystem::path(source).stem().string(), fitName);
    // n now counts sounds and pending files, so the add button always takes the next free cell:
    // five sounds and two pending files put it in cell 7, counted from 0.
    const std::string pos = CellPos(n);
    // At the limit the cell is greyed; a disabled button leaves the pointer
    // to its cell, which says why.
    const bool full = UserSounds().Full();
    const std::string fullTip = full ? std::string(" tip=\"") + kAddSoundFullTip + "\"" : std::string();
    std::string markup = "<window pos=\"" + pos + "\"" + fullTip + "><button id=\"" + std::to_string(kAddSoundButtonId) +
                         "\" name=\"btn_add_sound\" class=\"" + Escape(m_addClass) + "\"" + (full ? " enable=\"0\"" : "") +
                         fullTip + ">" + kAddSoundText + "</button></window>";
    if (auto add = SApplication::Get()->CreateWindowFromMarkup(markup)) view->InsertChild(std::move(add));
    // Room below the last row, as on the long built-in pages.
    if (n + 1 > kSpacerAfterRows)
        if (auto spacer = SApplication::Get()->CreateWindowFromMarkup("<window pos=\"0,[0\" size=\"-2,20\"></window>"))
            view->InsertChild(std::move(spacer));
    if (m_host) m_host->UpdateLayoutNow();
}

// Ids simply number the rows: row n gets baseId + n. The order of the rows therefore decides which
// stored hotkey each one shows.
void CUIEventHandler::BuildPage(SWindow* view, std::uint32_t baseId, std::span<const MoodItem> rows)
{
    // Only a button under this view is forgotten; a marked button on another page stays marked.
    if (m_currentButton && static_cast<SWindow*>(m_currentButton)->IsDescendantOf(view)) m_currentButton = nullptr;
    view->DestroyAllChildren();
    SApplication& app = *SApplication::Get();
    std::uint32_t id = baseId;
    for (std::size_t n = 0; n < rows.size(); ++n, ++id) AddItem(view, n, id, Utf16ToUtf8(rows[n].name));
    if (rows.size() > kSpacerAfterRows)
        if (auto spacer = app.CreateWindowFromMarkup("<window pos=\"0,[0\" size=\"-2,20\"></window>"))
            view->InsertChild(std::move(spacer));
    if (m_host) m_host->UpdateLayoutNow();
}

bool CUIEventHandler::OnEvent(EventArgs& args)
{
    // Controls of other windows, such as dialogs, may carry the same ids, so only events from the
    // panel's own host are taken.
    if (!args.sender || !m_host || args.sender->GetHost() != m_host) return false;
    CMoodConfig& config = App().m_moodConfig;
    switch (args.code) {
    case EVT_CMD:
        // This range only routes the click. TriggerMood looks the id up, and an id without a mood
        // still counts as handled.
        if (args.idFrom >= 3500 && args.idFrom <= 5099) {
            TriggerMood(static_cast<std::uint32_t>(args.idFrom));
            return true;
        }
        if (args.idFrom == kAddSoundButtonId) {
            ChooseSoundFiles();
            return true;
        }
        // The button's mark is not touched here; OnTimer clears it when it has run the progress
        // bar out.
        if (args.idFrom == kStopButtonId) {
            config.StopMood();
            if (m_playbackListener) m_playbackListener();
            return true;
        }
        return false;
    case EVT_STATECHANGED: {
        if (args.idFrom != kHotKeySwitchId) return false;
        auto& change = static_cast<EventStateChanged&>(args);
        // The exclusive or keeps the bits that changed. A change of some other state bit alone
        // leaves the checked bit at 0, and the hotkeys are not switched again.
        if ((change.oldState ^ change.newState) & kStateChecked) EnableHotKey((change.newState & kStateChecked) != 0);
        return true;
    }
    case EVT_SLIDER_POS:
        if (args.idFrom != kVolumeSliderId) return false;
        config.SetVolume(static_cast<EventSliderPos&>(args).pos);
        return true;
    default: return false;
    }
}

void CUIEventHandler::SetMark(bool on)
{
    if (m_currentButton) m_currentButton->SetCurrent(on);
}

void CUIEventHandler::DropCurrentButton()
{
    // Once the reference is gone nothing would clear the mark: a button on a
    // page that is not rebuilt would look as if it played for good.
    SetMark(false);
    m_currentButton = nullptr;
}

// Returns whether playback started; the failure pointer is handed on to the player, which may
// explain why not. Clicks and hotkeys share this path.
bool CUIEventHandler::TriggerMood(std::uint32_t moodId, std::string* failure)
{
    SetMark(false);
    // Set before playing, because the tipper from InitPanel reads it to place a note beside the
    // right button.
    m_triggeringMood = moodId;
    bool started = false;
    if (IsUserSoundId(moodId)) {
        if (!UserSounds().Find(moodId)) return false;
        started = App().m_moodConfig.PlayUserClip(UserSounds().ReadClip(moodId), failure);
    } else {
        auto mood = MoodCatalogue::FindMood(moodId);
        if (!mood) return false;
        started = App().m_moodConfig.PlayMood(mood->Item().resName, failure);
    }
    if (started) {
        // Recorded only on success, so that DeleteUserSound can tell whether the sound being
        // deleted is the one last started.
        m_lastStartedMood = moodId;
        if (m_host) m_host->SetTimer(kProgressTimer, kProgressPeriodMs);
    }
    // Looked up anew each time, since a rebuild replaces the buttons. Another kind of control, or
    // none, gives null, which SetMark accepts.
    m_currentButton = m_host ? dynamic_cast<CPd7Button*>(m_host->FindChildByID(static_cast<int>(moodId))) : nullptr;
    SetMark(true);
    if (m_playbackListener) m_playbackListener();
    return started;
}

void CUIEventHandler::ChangeVolume(int volume)
{
    // The config is also set directly below, so the volume changes even when there is no slider to
    // report it.
    if (auto* slider = m_host ? m_host->FindChildByName2<KvSlider>("slider_mood_volume") : nullptr) slider->SetValue(volume);
    App().m_moodConfig.SetVolume(volume);
}

void CUIEventHandler::SwitchHotKeys(bool on)
{
    // The check box's own state change switches the hotkeys (OnEvent).
    if (SWindow* check = m_moodWnd ? m_moodWnd->FindChildByName("chk_enable_hotkey") : nullptr) check->SetCheck(on);
    else if (App().m_moodConfig.HotKeysEnabled() != on) EnableHotKey(on);
}

// Serves three timers and returns true for those it handled. The progress timer is ignored when
// the panel has no bar.
bool CUIEventHandler::OnTimer(unsigned id)
{
    if (id == kTopMostPulseTimer) {
        if (m_host) {
            m_host->KillTimer(kTopMostPulseTimer);
            m_host->SetTopMost(false);
        }
        return true;
    }
    if (id == kAddedMarkTimer) {
        if (m_host) m_host->KillTimer(kAddedMarkTimer);
        // The list is emptied before it is walked. It holds ids, not pointers, because the page
        // may have been rebuilt since; a button that is gone is skipped, and the current one keeps
        // its mark.
        for (std::uint32_t added : std::exchange(m_addedMarks, {}))
            if (auto* button = m_host ? dynamic_cast<CPd7Button*>(m_host->FindChildByID(static_cast<int>(added))) : nullptr)
                if (button != m_currentButton) button->SetCurrent(false);
        return true;
    }
    if (id != kProgressTimer || !m_progress) return false;
    CMoodConfig& config = App().m_moodConfig;
    int min = 0, max = 0;
    // A clip's end takes two ticks, so the full bar can be seen. For a length of 5000, a tick at
    // 5010 fills the bar; the next finds it full, empties it, stops the timer and clears the mark.
    m_progress->GetRange(&min, &max);
    if (config.ClipLength() != 0) {
        std::uint32_t elapsed = GetTickCount() - config.ClipStart();
        if (elapsed < config.ClipLength()) {
            m_progress->SetRange(0, static_cast<int>(config.ClipLength()));
            m_progress->SetValue(static_cast<int>(elapsed));
            return true;
        }
        if (m_progress->GetValue() != max) {
            m_progress->SetValue(max);
            config.ClearClipProgress();
            return true;
        }
    } else if (m_progress->GetValue() != max) {
        // No clip is recorded any more, yet the bar is not full: it is filled for one tick here
        // too before the reset below.
        m_progress->SetValue(max);
        return true;
    }
    m_progress->SetValue(0);
    m_host->KillTimer(kProgressTimer);
    SetMark(false);
    return true;
}

bool CUIEventHandler::OnMoodContextMenu(EventArgs& args)
{
    auto moodId = static_cast<std::uint32_t>(args.idFrom);
    // Two ids, because they live differently: m_menuMoodId counts only while the menu is up and is
    // zeroed below, whereas m_loadMoodId keeps the last mood for LoadMoodIntoDevice.
    m_menuMoodId = m_loadMoodId = moodId;
    Point pt = static_cast<EventCtxMenu&>(args).pt;
    Point screen = m_host ? m_host->ClientToScreen(pt) : pt;
    if (IsMoodId(moodId)) {
        SMenu menu;
        const bool hasHotKey = App().m_moodConfig.GetHotKey(moodId) != 0;
        // Four menus: user sounds and built-in moods each have one for a mood without a hotkey and
        // one, ending in 2, for a mood that has one.
        const char* name = IsUserSoundId(moodId) ? (hasHotKey ? "smenu:menu_usersound2" : "smenu:menu_usersound")
                                                 : (hasHotKey ? "smenu:menu_mood_hotkey2" : "smenu:menu_mood_hotkey");
        if (menu.LoadMenu(name)) {
            // Without an open card the keys cannot be loaded: greyed, so the
            // user sees why nothing would happen.
            const bool cardOpen = CardIsOpen();
            for (int id = kCmdLoadKeyA; id <= kCmdLoadKeyC; ++id) menu.EnableMenuItem(id, cardOpen);
            menu.TrackPopupMenu(screen, m_hHost, 100);
        }
    }
    m_menuMoodId = 0;
    return true;
}

void CUIEventHandler::OnCommand(int id, int code)
{
    // A menu choice arrives with code 0; other codes are notifications from controls.
    if (code != 0) return;
    switch (id) {
    case kCmdShowWindow:
        if (m_host) {
            m_host->ShowWindow(SW_SHOWNORMAL);
            m_host->SetForeground();
        }
        break;
    case kCmdQuit:
        // Posted rather than closed on the spot, so this command returns before the window starts
        // to close.
        if (m_host) m_host->PostMessage(WM_CLOSE);
        break;
    case kCmdSetHotKey: SetMoodHotKey(m_menuMoodId); break;
    case kCmdDeleteHotKey: DeleteMoodHotKey(m_menuMoodId); break;
    case kCmdRenameSound: RenameUserSound(m_menuMoodId); break;
    case kCmdDeleteSound: DeleteUserSound(m_menuMoodId); break;
    default:
        // Turns 100, 101 and 102 into the key numbers 1, 2 and 3 that UploadSound expects.
        if (id >= kCmdLoadKeyA && id <= kCmdLoadKeyC) LoadMoodIntoDevice(static_cast<std::uint16_t>(id - kCmdLoadKeyA + 1));
        break;
    }
}

void CUIEventHandler::LoadMoodIntoDevice(std::uint16_t keyNumber)
{
    CMoodConfig& config = App().m_moodConfig;
    std::size_t size = 0;
    const std::uint8_t* data = nullptr;
    // Declared out here because data may point into it: the buffer has to live until the modal
    // send window has finished reading.
    std::vector<std::uint8_t> userClip;
    if (const UserSound* sound = IsUserSoundId(m_loadMoodId) ? UserSounds().Find(m_loadMoodId) : nullptr) {
        userClip = UserSounds().ReadClip(sound->id);
        // A clip that is not a readable wave is emptied, so it ends in the error message below
        // instead of on the card.
        if (!WaveClip::Read(userClip).Ok()) userClip.clear();
        // The card's key holds 1,400,000 bytes; a longer sound is cut only
        // when the user agrees.
        if (userClip.size() > kMaxUploadBytes) {
            if (SMessageBox(m_hHost, WithName(kCutSoundText, sound->name), "提示", MB_OKCANCEL) != IDOK) return;
            userClip = CutWaveFile(userClip, kMaxUploadBytes);
        }
        // Taken only after any cutting, since the new vector may have another buffer and size.
        data = userClip.empty() ? nullptr : userClip.data();
        size = userClip.size();
    } else if (auto mood = MoodCatalogue::FindMood(m_loadMoodId)) {
        // Built-in moods are not asked about; UploadSound itself sends no more than
        // kMaxUploadBytes of them.
        data = config.LoadMoodData(mood->Item().resName, size);
    }
    if (!data) {
        SMessageBox(m_hHost, CMoodConfig::kTextNoUserSound, CMoodConfig::kCaptionError, MB_OK);
        return;
    }
    // Tested again although the menu was greyed by the same test: the card may have been closed
    // since, for example while the question about cutting was open.
    if (!CardIsOpen()) return;
    SendWindow send(data, static_cast<std::uint32_t>(size), keyNumber);
    send.DoModal(m_hHost);
}

void CUIEventHandler::RebuildPageOf(std::uint32_t moodId)
{
    // Whoever works the panel from the keyboard keeps the place: the mood
    // focused before the page is built anew has the focus after it.
    SWindow* focus = m_host ? m_host->GetFocus() : nullptr;
    // The focus is remembered by id because the button itself does not survive the rebuild. 0
    // means there is nothing to restore.
    const int focusedId = focus ? focus->GetID() : 0;
    if (IsUserSoundId(moodId)) {
        BuildUserPage();
    } else {
        const MoodPage* page = MoodCatalogue::PageOf(moodId);
        if (!page || !m_moodWnd) return;
        if (SWindow* view = m_moodWnd->FindChildByName(Utf16ToUtf8(page->viewName)))
            BuildPage(view, page->baseId, page->rows);
    }
    // Restored only when nothing has the focus now, so it is not taken from a control outside the
    // rebuilt page.
    if (focusedId && m_host && !m_host->GetFocus())
        if (SWindow* again = m_host->FindChildByID(focusedId)) m_host->SetFocus(again);
}

void CUIEventHandler::SetMoodHotKey(std::uint32_t moodId)
{
    if (!IsMoodId(moodId)) return;
    CMoodConfig& config = App().m_moodConfig;
    bool on = config.HotKeysEnabled();
    // A registered hotkey would play its mood instead of reaching the dialog, so all are released
    // while the user types one.
    if (on) UnregisterAllHotKeys();
    SInputHotKeyDlg dialog(config.GetHotKey(moodId));
    if (dialog.DoModal(m_hHost) == IDOK) {
        std::int32_t value = dialog.HotKey();
        // Zero means no hotkey and is not compared with the others, since many moods may have
        // none. A taken key changes nothing and only shows a tip.
        if (value != 0 && config.IsHotKeyUsed(value, moodId)) {
            ShowTipAtMood(moodId, kHotKeyTakenText);
        } else {
            config.SetHotKey(moodId, value);
            DropCurrentButton();
            RebuildPageOf(moodId);
        }
    }
    // Runs after every outcome of the dialog, cancel included, and after the new value is stored,
    // so that the registration sees it.
    if (on) RegisterAllHotKeys();
}

void CUIEventHandler::DeleteMoodHotKey(std::uint32_t moodId)
{
    if (!IsMoodId(moodId)) return;
    CMoodConfig& config = App().m_moodConfig;
    bool on = config.HotKeysEnabled();
    // As in SetMoodHotKey, the keys are released before the stored value changes and registered
    // again after it, so that the two agree.
    if (on) UnregisterAllHotKeys();
    if (config.GetHotKey(moodId) != 0) config.SetHotKey(moodId, 0);
    if (on) RegisterAllHotKeys();
    DropCurrentButton();
    RebuildPageOf(moodId);
}

// Updates one cell in place, which keeps the focus and m_currentButton valid where a rebuild would
// not.
void CUIEventHandler::RefreshHotKeyText(std::uint32_t moodId)
{
    SWindow* button = m_host ? m_host->FindChildByID(static_cast<int>(moodId)) : nullptr;
    if (!button || !button->GetParent()) return;
    // Every neighbour of the button receives the text. AddItem makes just one; a further child in
    // the cell would be overwritten as well.
    for (const auto& sibling : button->GetParent()->Children())
        if (sibling.get() != button) sibling->SetWindowText(ShownHotKeyText(moodId, App().m_moodConfig.GetHotKey(moodId)));
}

void CUIEventHandler::ChooseSoundFiles()
{
    std::vector<std::string> files = OpenFilesDialog(
        m_hHost, "添加声音", "声音文件 (*.wav *.flac *.ogg *.oga *.opus *.mp3);;所有文件 (*)", SoundChooserFolder());
    // The first file's folder is remembered for the next time. An empty choice leaves the old
    // folder and adds nothing.
    if (!files.empty()) RememberSoundFolder(std::filesystem::path(files.front()).parent_path().string());
    AddSoundFiles(files);
}

void CUIEventHandler::AddSoundFiles(const std::vector<std::string>& paths)
{
    if (paths.empty()) return;
    // The queue is made on first use and kept. Both of its callbacks capture this object, and each
    // change rebuilds the page so that pending files appear and vanish.
    if (!m_addQueue) {
        m_addQueue = std::make_unique<SoundAddQueue>(UserSounds(), ConverterPath(),
                                                     [this](const SoundAddReport& report) { SoundsAdded(report); });
        m_addQueue->SetOnChange([this] { BuildUserPage(); });
    }
    ShowUserPage();
    m_addQueue->Add(paths);
}

bool CUIEventHandler::AddingSounds() const { return m_addQueue && m_addQueue->Busy(); }

void CUIEventHandler::ShowUserPage()
{
    auto* tabs = m_moodWnd ? dynamic_cast<STabCtrl*>(m_moodWnd->FindChildByName("moodwndtab")) : nullptr;
    // The user's page comes right after the built-in ones, and tabs count from 0: with five
    // built-in pages its index is 5.
    if (tabs) tabs->SetCurSel(static_cast<int>(MoodCatalogue::Pages().size()));
}

void CUIEventHandler::SoundsAdded(const SoundAddReport& report)
{
    if (!report.added.empty()) {
        // The page is rebuilt before marking, because the new sounds have no buttons until then.
        BuildUserPage();
        ShowUserPage();
        for (const UserSound& sound : report.added)
            if (auto* button = m_host ? dynamic_cast<CPd7Button*>(m_host->FindChildByID(static_cast<int>(sound.id))) : nullptr) {
                button->SetCurrent(true);
                m_addedMarks.push_back(sound.id);
            }
        // A batch that arrives while earlier marks are showing joins their list and restarts the
        // time, so all go out together.
        if (m_host && !m_addedMarks.empty()) m_host->SetTimer(kAddedMarkTimer, kAddedMarkMs);
    }
    if (!report.refusals.empty()) {
        std::string text;
        // All refusals share one box, a line each, without a leading line break. It comes last
        // because it blocks, and by then the new sounds are already on show.
        for (const std::string& line : report.refusals) text += (text.empty() ? "" : "\n") + line;
        SMessageBox(m_hHost, text, "提示", MB_OK);
    }
}

void CUIEventHandler::UserSoundsChanged()
{
    UserSounds().Reload();
    // Has to precede the rebuild: it still reaches the old button to clear its mark.
    DropCurrentButton();
    BuildUserPage();
}

void CUIEventHandler::RenameUserSound(std::uint32_t id)
{
    const UserSound* sound = UserSounds().Find(id);
    if (!sound) return;
    // The list may be read again while the dialog runs: keep a copy.
    const std::string oldName = sound->name;
    SRenameDlg dialog(oldName);
    if (dialog.DoModal(m_hHost) != IDOK || dialog.Name() == oldName) return;
    // Goes by id, not through the sound pointer, which may be stale after the dialog. On an error
    // the page stays as it is.
    if (UserSoundError error = UserSounds().Rename(id, dialog.Name()); error != UserSoundError::None) {
        SMessageBox(m_hHost, UserSoundErrorText(error, dialog.Name()), "提示", MB_OK);
        return;
    }
    DropCurrentButton();
    BuildUserPage();
}

void CUIEventHandler::DeleteUserSound(std::uint32_t id)
{
    const UserSound* sound = UserSounds().Find(id);
    if (!sound) return;
    // Copied because the messages need the name after the question has run and after the sound has
    // been removed.
    const std::string name = sound->name;
    if (SMessageBox(m_hHost, WithName(kDeleteSoundText, name), "提示", MB_OKCANCEL) != IDOK) return;
    CMoodConfig& config = App().m_moodConfig;
    if (m_lastStartedMood == id) config.StopMood();
    // The hotkey goes first: a sound left without its hotkey is better
    // than a hotkey left without its sound.
    if (config.GetHotKey(id) != 0) {
        bool on = config.HotKeysEnabled();
        if (on) UnregisterAllHotKeys();
        config.SetHotKey(id, 0);
        if (on) RegisterAllHotKeys();
    }
    // A failed removal is reported, but the steps below run all the same, so the page shows what
    // the store really holds and the hotkey that is already gone.
    if (UserSoundError error = UserSounds().Remove(id); error != UserSoundError::None)
        SMessageBox(m_hHost, UserSoundErrorText(error, name), "提示", MB_OK);
    if (m_lastStartedMood == id) m_lastStartedMood = 0;
    DropCurrentButton();
    BuildUserPage();
}

void CUIEventHandler::ShowTipAtMood(std::uint32_t moodId, const std::string& text)
{
    if (text.empty()) return;
    // The pointer's position serves when the mood has no button to stand beside.
    Point pt = SHostWnd::CursorPos();
    if (SWindow* button = m_host ? m_host->FindChildByID(static_cast<int>(moodId)) : nullptr) {
        const Rect& r = button->GetWindowRect();
        // The middle of the button's top edge: left 100, right 180 and top 50 give (140, 50), then
        // turned into screen coordinates. The tip's tail stands there.
        pt = m_host->ClientToScreen({(r.left + r.right) / 2, r.top});
    }
    CTipWnd::ShowTip(pt.x, pt.y, text, 3000);
}

// Sees the loop's messages before they are dispatched; returning true ends a message here.
bool CUIEventHandler::PreTranslateMessage(MSG* msg)
{
    CMoodConfig& config = App().m_moodConfig;
    // Space stops playback in the main window only: in a dialog or a
    // message box it presses the button. A focused check box (the hotkey
    // switch) takes it, or Space could turn the hotkeys on but never off.
    SWindow* focus = m_host ? m_host->GetFocus() : nullptr;
    const bool boxTakesSpace = focus && focus->IsClass("check");
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_SPACE && msg->hwnd == m_hHost && config.HotKeysEnabled() &&
        !boxTakesSpace) {
        config.StopMood();
        if (m_playbackListener) m_playbackListener();
        return true;
    }
    if (msg->message == WM_HOTKEY) {
        // The id given at registration comes back in wParam. Ids that are not moods fall through,
        // so other code can handle them.
        auto id = static_cast<std::uint32_t>(msg->wParam & 0xFFFF);
        if (IsMoodId(id)) {
            TriggerMood(id);
            return true;
        }
    }
    if (msg->message == WM_HOTKEY_TRIGGER && IsMoodId(static_cast<std::uint32_t>(msg->wParam))) {
        RefreshHotKeyText(static_cast<std::uint32_t>(msg->wParam));
        if (m_host) TellIfHotKeysNeedTheFocus(*m_host);
        return true;
    }
    return false;
}

void CUIEventHandler::ClosePanel()
{
    if (m_moodWnd) {
        // Clearing the flag afterwards keeps the destructor from removing the filter a second
        // time.
        if (m_filterInstalled) SApplication::Get()->MessageLoop().RemoveMessageFilter(this);
        m_filterInstalled = false;
        // Only the registrations are given up; the user's setting is not changed here.
        if (App().m_moodConfig.HotKeysEnabled()) UnregisterAllHotKeys();
    }
    // The old callback holds this object, so a note arriving after the panel is gone would call
    // into freed memory.
    App().m_moodConfig.SetTipper({});
    CTipWnd::CloseTip();
    // Comes after the hotkeys are released, so that an instance started from now on finds the keys
    // free.
    App().m_singleInstance.Release();
}

} // namespace pd7
