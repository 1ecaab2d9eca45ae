#pragma once
// The toolkit's application object: the native application, the factories
// of window and skin kinds, the UI definition (fonts, strings, colours,
// skins, style classes, per-type defaults, named ids), the translator, the
// message box template and the message loop.
#include "toolkit/core/Attr.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace pugi {
class xml_node;
class xml_document;
} // namespace pugi

class QApplication;
class QTranslator;

namespace pd7 {

class SWindow;
class SSkinObj;
class SMessageLoop;
class SSkinPool;
struct HotKeyRegistry;

class SApplication {
public:
    using WindowCreator = std::function<std::unique_ptr<SWindow>()>;
    using SkinCreator = std::function<std::unique_ptr<SSkinObj>()>;

    // hostClassName names every host window of the program (WM_CLASS on X11),
    // which is how a second start finds the first.
    SApplication(int& argc, char** argv, std::string hostClassName);
    SApplication(const SApplication&) = delete;
    SApplication& operator=(const SApplication&) = delete;
    ~SApplication();

    static SApplication* Get();
    // An X11 display to connect to (checked before anything native starts).
    static bool DisplayAvailable();

    // --- factories --------------------------------------------------------
    // base is the XML name of the kind it derives from ("" for the root).
    void RegisterWindowClass(std::string tag, std::string base, WindowCreator create);
    void RegisterSkinClass(std::string kind, std::string base, SkinCreator create);
    bool HasWindowClass(std::string_view tag) const;
    bool HasSkinClass(std::string_view kind) const;
    std::unique_ptr<SWindow> CreateWindowByTag(std::string_view tag) const;
    std::unique_ptr<SSkinObj> CreateSkinByKind(std::string_view kind) const;

    // --- UI definition ----------------------------------------------------
    bool LoadSystemResources();
    bool LoadUiDef(std::string_view typeColonName);
    void SetNamedIds(std::vector<std::pair<std::string, int>> sortedTable);
    int NameToID(std::string_view name) const;
    SSkinObj* GetSkin(std::string_view name) const;
    SSkinPool& Skins();
    // "@string/title" and "@color/red" resolve through the value tables;
    // anything else stands as written.
    std::string ResolveString(std::string_view value) const;
    std::optional<Color> ResolveColor(std::string_view value) const;
    const FontSpec& DefaultFont() const { return m_defaultFont; }
    // Applies a style class's attributes ("a" or several, "a b").
    bool ApplyStyleClass(SWindow& window, std::string_view names) const;

    // --- windows from markup ------------------------------------------------
    // Type defaults, the class, then the element's own attributes; then the
    // children. Unknown tags become plain windows (one diagnostic line).
    std::unique_ptr<SWindow> CreateWindowFromXml(const pugi::xml_node& element) const;
    void CreateChildren(SWindow& parent, const pugi::xml_node& element) const;
    // Windows from markup text, e.g. the mood items the panel generates.
    std::unique_ptr<SWindow> CreateWindowFromMarkup(std::string_view markup) const;

    // --- translator ---------------------------------------------------------
    bool LoadTranslator(std::string_view typeColonName);
    // Qt's own texts (its file chooser's buttons and labels) in a language
    // ("zh_CN"), from the system's Qt translations; false when not installed.
    bool LoadQtTranslation(std::string_view language);
    std::string Translate(std::string_view context, std::string_view text) const;
    const std::string& Language() const { return m_language; }

    // --- message box template -----------------------------------------------
    bool SetMessageBoxTemplate(std::string_view typeColonName);
    const pugi::xml_document* MessageBoxTemplate() const { return m_msgBoxTemplate.get(); }

    SMessageLoop& MessageLoop() { return *m_loop; }
    // The program's hotkeys (toolkit/host/HotKeys.h): made on first use, gone
    // first when the application object ends; none from then on.
    HotKeyRegistry* HotKeys();
    // The X connection broke (the X server, or the compositor that ran
    // XWayland, went away).
    static bool DisplayLost();
    const std::string& HostClassName() const { return m_hostClassName; }

private:
    void LoadSkinTable(const pugi::xml_node& table);
    void LoadValueTable(const pugi::xml_node& table, std::map<std::string, std::string>& into);
    void ApplyAttributes(SWindow& window, const pugi::xml_node& element) const;

    std::unique_ptr<QApplication> m_qapp;
    std::unique_ptr<QTranslator> m_qtTranslation;
    std::unique_ptr<SMessageLoop> m_loop;
    std::unique_ptr<HotKeyRegistry> m_hotKeys;
    bool m_ending = false;
    std::unique_ptr<SSkinPool> m_skins;
    std::string m_hostClassName;
    std::map<std::string, std::pair<std::string, WindowCreator>, std::less<>> m_windowKinds;
    std::map<std::string, std::pair<std::string, SkinCreator>, std::less<>> m_skinKinds;
    std::vector<std::pair<std::string, int>> m_namedIds;
    std::map<std::string, std::string, std::less<>> m_strings;
    std::map<std::string, std::string, std::less<>> m_colors;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>, std::less<>> m_styles;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>, std::less<>> m_typeDefaults;
    FontSpec m_defaultFont{"宋体", 12};
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> m_translations;
    std::string m_language;
    std::unique_ptr<pugi::xml_document> m_msgBoxTemplate;
    // Read the system's font list and connect to the session bus while the
    // main thread builds the window (see the constructor).
    std::thread m_fontListReader;
    std::thread m_busConnector;
};

// Loads an XML resource ("LAYOUT:XML_MAINWND") into a document.
bool LoadXmlResource(std::string_view typeColonName, pugi::xml_document& doc);

} // namespace pd7
