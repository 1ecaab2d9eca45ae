// The toolkit bootstrap: the application object over the embedded
// resources, the program's window and skin kinds, the system resources, the
// UI definition, the named ids, the translation and the message box.
#include "app/CAppContext.h"
#include "platform/DebugOutput.h"
#include "toolkit/SApplication.h"
#include "toolkit/ToolkitKinds.h"
#include "toolkit/controls/SHotKeyCtrl.h"
#include "ui/HotKeyText.h"
#include "ui/ProgramKinds.h"
#include "ui/SSkinLoader.h"

#include <unistd.h>
#include <utility>
#include <vector>

namespace pd7 {

std::string g_tooltipLayoutName;

namespace {

// Control names to ids, sorted by name in ordinal order.
std::vector<std::pair<std::string, int>> NamedIdTable()
{
    return {
        {"_name_start", 65535},  {"btnCancel", 65546},       {"btnOK", 1},
        {"btnSwitch", 65551},    {"btn_close", 65536},       {"btn_mood_stop", 5101},
        {"button1st", 65552},    {"button2nd", 65553},       {"button3rd", 65554},
        {"chk_enable_hotkey", 5102}, {"mood_animal", 65543}, {"mood_effect", 65557},
        {"mood_favorite", 65540}, {"mood_hotkey", 65539},    {"mood_human", 65542},
        {"mood_zonghe", 65541},  {"moodwnd", 65537},         {"moodwndtab", 65538},
        {"msgicon", 65549},      {"msgtext", 65550},         {"msgtitle", 65548},
        {"progress_mood_play", 65544}, {"slider_mood_volume", 3325}, {"txt_hotkey_input", 65556},
        {"txt_input", 65547},    {"txt_tip", 65555},         {"txt_title", 65545},
    };
}

} // namespace

bool CAppContext::InitUi(int& argc, char** argv)
{
    // 1. The decoder name is kept for the toolkit's life; Qt decodes PNGs.
    m_imgDecoderName = "imgdecoder-gdip";
    // 2. Relative paths resolve against the program folder.
    if (!m_programFolder.empty() && chdir(m_programFolder.c_str()) != 0)
        DebugOutput("cannot enter the program folder %s\n", m_programFolder.c_str());
    // 3-5. The renderer and image decoding are Qt's; the application object
    // needs a display, checked first so that no windowing library aborts.
    if (!SApplication::DisplayAvailable()) {
        DebugOutput("holvena-pd7: cannot open the X display \"%s\"; run it in an X11 session or set DISPLAY.\n",
                    getenv("DISPLAY") ? getenv("DISPLAY") : "");
        return false;
    }
    m_app = std::make_unique<SApplication>(argc, argv, kHostClassName);
    // 6. The window and skin kinds, the toolkit's and the program's.
    RegisterToolkitKinds(*m_app);
    RegisterProgramKinds(*m_app);
    SHotKeyCtrl::SetFormatter([](int value) { return FormatHotKey(value); },
                              [](int vk) { return HotKeyName(static_cast<std::uint16_t>(vk)); });
    // 7. System resources.
    m_app->LoadSystemResources();
    // 8-10. Named ids and the UI definition.
    m_app->SetNamedIds(NamedIdTable());
    if (!m_app->LoadUiDef("uidef:xml_init")) DebugOutput("UI definition missing\n");
    // 11-12. No notification centre is needed; the skin loader keeps a pool.
    m_skinLoader = std::make_unique<SSkinLoader>();
    // 13. The translation; missing is no error.
    m_app->LoadTranslator("translator:lang_cn");
    m_app->LoadQtTranslation("zh_CN");
    // 14. The program's message box.
    if (!m_app->SetMessageBoxTemplate("LAYOUT:XML_MSGBOX")) m_app->SetMessageBoxTemplate("XML:SYS_XML_MSGBOX");
    // 15.
    g_tooltipLayoutName = "LAYOUT:XML_TOOLTIP";
    return true;
}

} // namespace pd7
