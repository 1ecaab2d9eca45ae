/*
 * Carries the configured table of mood hotkeys into the system and back out, and composes the text
 * shown for each. EnableHotKey drives both directions and saves the switch; after an entry is
 * registered or unregistered, a message is posted to the main window so that the button text
 * catches up with the outcome. The mood id doubles as the hotkey id, which is how ShownHotKeyText
 * finds the trigger and state later.
 */
#include "ui/HotKeys.h"

#include "app/CAppContext.h"
#include "platform/DebugOutput.h"
#include "settings/Utf16Text.h"
#include "toolkit/SApplication.h"
#include "toolkit/host/HotKeys.h"
#include "ui/CMainDlg.h"
#include "ui/HotKeyText.h"
#include "ui/MoodCatalogue.h"

namespace pd7 {
namespace {
HWND MainHandle() { return App().m_mainDlg ? App().m_mainDlg->Handle() : 0; }

void TraceRefused(int moodId) { DebugOutput("RegisterHotKey failed. id=%d\n", moodId); }

// The text under each button follows what the registration came to.
void RefreshShownText(MoodId moodId)
{
    if (SApplication* app = SApplication::Get())
        app->MessageLoop().Post(MainHandle(), WM_HOTKEY_TRIGGER, static_cast<WPARAM>(moodId), 0);
}

// What a desktop shows beside the shortcut: "出场音效 (主持专用)".
std::string MoodDescription(MoodId moodId)
{
    // The user's own sounds are looked up before the catalogue; an id in neither is described by
    // its number.
    if (const UserSound* sound = App().m_userSounds.Find(moodId)) return sound->name + " (自定义)";
    auto mood = MoodCatalogue::FindMood(moodId);
    if (!mood) return std::to_string(moodId);
    return Utf16ToUtf8(mood->Item().name) + " (" + Utf16ToUtf8(mood->page->title) + ")";
}
} // namespace

void RegisterAllHotKeys()
{
    // Some desktops answer later, and may refuse then.
    SetHotKeyRefusedHandler(TraceRefused);
    for (const auto& [moodId, value] : App().m_moodConfig.HotKeys()) {
        if (value == 0) continue;
        auto bits = static_cast<std::uint32_t>(value);
        // The value splits as in FormatHotKey: 0x00020041 gives modifiers 2 and key 0x41, Ctrl+A.
        if (!RegisterHotKey(MainHandle(), static_cast<int>(moodId), bits >> 16, bits & 0xFFFF, MoodDescription(moodId)))
            TraceRefused(static_cast<int>(moodId));
        RefreshShownText(moodId);
    }
}

void UnregisterAllHotKeys()
{
    for (const auto& [moodId, value] : App().m_moodConfig.HotKeys()) {
        if (value == 0) continue;
        if (!UnregisterHotKey(MainHandle(), static_cast<int>(moodId)))
            DebugOutput("UnregisterHotKey failed. id=%d\n", static_cast<int>(moodId));
        RefreshShownText(moodId);
    }
}

std::string ShownHotKeyText(std::uint32_t moodId, std::int32_t value)
{
    if (value == 0) return {};
    std::string desktops = HotKeyTrigger(static_cast<int>(moodId));
    std::string text = desktops.empty() ? FormatHotKey(value) : desktops;
    if (HotKeyStateOf(static_cast<int>(moodId)) == HotKeyState::NotInForce) text += kNotInForceMark;
    return text;
}

void EnableHotKey(bool enable)
{
    CMoodConfig& config = App().m_moodConfig;
    // Read before the write below, so that only a real change registers or unregisters; repeating
    // the same setting does not register twice.
    bool wasOn = config.HotKeysEnabled();
    if (wasOn && !enable) UnregisterAllHotKeys();
    config.WriteEnableHotKey(enable);
    if (!wasOn && enable) RegisterAllHotKeys();
}

} // namespace pd7
