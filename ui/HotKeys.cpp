#include "ui/HotKeys.h"

#include "app/CAppContext.h"
#include "platform/DebugOutput.h"
#include "toolkit/host/HotKeys.h"
#include "ui/CMainDlg.h"

namespace pd7 {
namespace {
HWND MainHandle() { return App().m_mainDlg ? App().m_mainDlg->Handle() : 0; }
} // namespace

void RegisterAllHotKeys()
{
    for (const auto& [moodId, value] : App().m_moodConfig.HotKeys()) {
        if (value == 0) continue;
        auto bits = static_cast<std::uint32_t>(value);
        if (!RegisterHotKey(MainHandle(), static_cast<int>(moodId), bits >> 16, bits & 0xFFFF))
            DebugOutput("RegisterHotKey failed. id=%d\n", static_cast<int>(moodId));
    }
}

void UnregisterAllHotKeys()
{
    for (const auto& [moodId, value] : App().m_moodConfig.HotKeys()) {
        if (value == 0) continue;
        if (!UnregisterHotKey(MainHandle(), static_cast<int>(moodId)))
            DebugOutput("UnregisterHotKey failed. id=%d\n", static_cast<int>(moodId));
    }
}

void EnableHotKey(bool enable)
{
    CMoodConfig& config = App().m_moodConfig;
    bool wasOn = config.HotKeysEnabled();
    if (wasOn && !enable) UnregisterAllHotKeys();
    config.WriteEnableHotKey(enable);
    if (!wasOn && enable) RegisterAllHotKeys();
}

} // namespace pd7
