/*
 * Starts Qt and holds the tables from which windows are built. Registration fills the maps of
 * window and skin creators; loading a UI definition then adds strings, colours, styles, per-type
 * defaults and skins. Skin kinds must be registered before a skin table is loaded, because its
 * entries are made through those creators. Building from markup looks up the tag, creates the
 * window, applies attributes in layers and recurses into the child elements. Tags, skin kinds and
 * per-type defaults are keyed in lower case, while strings, colours and styles are matched as
 * written.
 */
#include "toolkit/SApplication.h"

#include "platform/DebugOutput.h"
#include "toolkit/controls/SWindow.h"
#include "toolkit/host/Accessibility.h"
#include "toolkit/host/HotKeyRegistry.h"
#include "toolkit/host/NativeEventFilter.h"
#include "toolkit/host/SMessageLoop.h"
#include "toolkit/res/ResourceStore.h"
#include "toolkit/skins/SSkinPool.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <xcb/xcb.h>

namespace pd7 {
namespace {

// Set once the QApplication exists and cleared after it is gone, so Get() still answers while the
// destructor takes the parts down.
SApplication* g_app = nullptr;

// Copies names and values into strings, because the node's own text dies with the document, which
// LoadUiDef keeps only for the length of its call.
std::vector<std::pair<std::string, std::string>> AttributesOf(const pugi::xml_node& node)
{
    std::vector<std::pair<std::string, std::string>> attrs;
    for (const auto& a : node.attributes()) attrs.emplace_back(a.name(), a.value());
    return attrs;
}

} // namespace

// A missing resource fails silently and a parse error leaves a diagnostic line. After a failure
// the document may hold part of a tree, so callers must go by the result.
bool LoadXmlResource(std::string_view typeColonName, pugi::xml_document& doc)
{
    auto bytes = ResourceStore::Find(typeColonName);
    if (!bytes) return false;
    // load_buffer parses a copy of its own, so the document does not depend on the resource bytes
    // afterwards.
    auto result = doc.load_buffer(bytes->data(), bytes->size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        DebugOutput("xml resource %.*s: %s at offset %lld\n", static_cast<int>(typeColonName.size()),
                    typeColonName.data(), result.description(), static_cast<long long>(result.offset));
        return false;
    }
    return true;
}

bool SApplication::DisplayAvailable()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Compares the first nine characters only, so a value with options after "offscreen" passes
    // too. This platform needs no X server.
    if (platform && std::strncmp(platform, "offscreen", 9) == 0) return true;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    // DISPLAY may name a server that is not running, so only a real connection settles the
    // question.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool ok = connection && xcb_connection_has_error(connection) == 0;
    // xcb_connect returns an object even when connecting failed, and that object has to be
    // released as well.
    if (connection) xcb_disconnect(connection);
    return ok;
}

// argc and argv must stay valid as long as this object lives, because QApplication keeps referring
// to them.
SApplication::SApplication(int& argc, char** argv, std::string hostClassName)
    : m_loop(std::make_unique<SMessageLoop>()),
      m_skins(std::make_unique<SSkinPool>()),
      m_hostClassName(std::move(hostClassName))
{
    // The class part of WM_CLASS is the application name, and it must be set
    // before the first native window exists.
    QApplication::setApplicationName(QString::fromStdString(m_hostClassName));
    // Has to come before the QApplication is constructed.
    QApplication::setDesktopSettingsAware(false);
    // On a Wayland desktop the windows still go through its X server
    // (XWayland) unless the user chose otherwise: placing the window, the
    // top-most pulse, dragging by the caption and the second start's window
    // look-up need X11.
    const char* display = std::getenv("DISPLAY");
    // QApplication reads the variable when it is constructed, and changing the environment is not
    // thread-safe, so this stays ahead of both the construction and the threads below. A value
    // that is already set is kept.
    if (!std::getenv("QT_QPA_PLATFORM") && display && *display) setenv("QT_QPA_PLATFORM", "xcb", 1);
    m_qapp = std::make_unique<QApplication>(argc, argv);
    // Closing the last window does not end the program; quitting has to be asked for.
    m_qapp->setQuitOnLastWindowClosed(false);
    // Two things the window waits for need nothing the main thread builds:
    // the font list for the first text (fontconfig reading its configuration
    // and caches) and the session bus connection for the tray icon. Both
    // start here, beside the skins and the window; Qt guards both with its
    // own locks, so whoever needs one first waits for what is left of it.
    m_fontListReader = std::thread([] { QFontDatabase::families(); });
    // Only to a bus the session names: without an address libdbus would
    // fork to launch one, and a fork from this thread while the main thread
    // allocates can leave a child stuck in the allocator, holding every
    // descriptor of the program (its instance lock among them).
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS"); bus && *bus)
        m_busConnector = std::thread([] { QDBusConnection::sessionBus(); });
    g_app = this;
    NativeEventFilter::Install();
    accessibility::Install();
}

SApplication::~SApplication()
{
    // The hotkeys use the message loop and the X connection: they go first,
    // and no hotkey call made while the rest goes starts them again.
    m_ending = true;
    m_hotKeys.reset();
    // The bus thread is not joinable when no bus address was set. Destroying a joinable thread
    // would terminate the program, and both threads use Qt, so they are joined before the
    // QApplication goes.
    for (std::thread* t : {&m_fontListReader, &m_busConnector})
        if (t->joinable()) t->join();
    m_msgBoxTemplate.reset();
    m_skins.reset();
    m_loop.reset();
    m_qapp.reset();
    g_app = nullptr;
}

SApplication* SApplication::Get() { return g_app; }

HotKeyRegistry* SApplication::HotKeys()
{
    if (m_ending) return nullptr;
    if (!m_hotKeys) m_hotKeys = std::make_unique<HotKeyRegistry>();
    return m_hotKeys.get();
}

// Without an application, or on a platform other than X11, there is no X11 interface and the
// answer is false.
bool SApplication::DisplayLost()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 && x11->connection() && xcb_connection_has_error(x11->connection()) != 0;
}

// Registering a tag again replaces its entry. The base is stored as a name only and is not
// checked, so it may be registered later.
void SApplication::RegisterWindowClass(std::string tag, std::string base, WindowCreator create)
{
    m_windowKinds[ToLower(tag)] = {ToLower(base), std::move(create)};
}

void SApplication::RegisterSkinClass(std::string kind, std::string base, SkinCreator create)
{
    m_skinKinds[ToLower(kind)] = {ToLower(base), std::move(create)};
}

bool SApplication::HasWindowClass(std::string_view tag) const { return m_windowKinds.count(ToLower(tag)) != 0; }
bool SApplication::HasSkinClass(std::string_view kind) const { return m_skinKinds.count(ToLower(kind)) != 0; }

std::unique_ptr<SWindow> SApplication::CreateWindowByTag(std::string_view tag) const
{
    std::string key = ToLower(tag);
    auto it = m_windowKinds.find(key);
    if (it == m_windowKinds.end()) return nullptr;
    auto window = it->second.second();
    std::vector<std::string> chain;
    // Follows the base names from the tag upwards: "imgbtn" with base "button" and "button" with
    // base "window" give imgbtn, button, window. The walk ends at an empty base, at a name that is
    // not registered (which is still listed) or at a kind that names itself.
    for (std::string k = key; !k.empty();) {
        chain.push_back(k);
        auto base = m_windowKinds.find(k);
        if (base == m_windowKinds.end() || base->second.first == k) break;
        k = base->second.first;
    }
    // A chain that ended early still gets "window", so every window made here has it in its chain.
    if (std::find(chain.begin(), chain.end(), "window") == chain.end()) chain.push_back("window");
    window->SetClassChain(std::move(chain));
    return window;
}

std::unique_ptr<SSkinObj> SApplication::CreateSkinByKind(std::string_view kind) const
{
    auto it = m_skinKinds.find(ToLower(kind));
    if (it == m_skinKinds.end()) return nullptr;
    return it->second.second();
}

SSkinPool& SApplication::Skins() { return *m_skins; }

SSkinObj* SApplication::GetSkin(std::string_view name) const { return m_skins->Find(Trim(name)); }

// The element's name selects the skin kind and its attributes configure the skin. An unknown kind
// skips the entry; an unknown attribute is only reported.
void SApplication::LoadSkinTable(const pugi::xml_node& table)
{
    bool system = std::strcmp(table.attribute("system").value(), "1") == 0;
    for (const auto& node : table.children()) {
        if (node.type() != pugi::node_element) continue;
        auto skin = CreateSkinByKind(node.name());
        if (!skin) {
            DebugOutput("skin table: unknown skin kind \"%s\"\n", node.name());
            continue;
        }
        for (const auto& a : node.attributes()) {
            if (!skin->SetAttribute(a.name(), a.value()))
                DebugOutput("skin %s: unknown attribute %s\n", node.attribute("name").value(), a.name());
        }
        // The name arrives through SetAttribute, so it can be checked only now. Skins are looked
        // up by name, and one without a name is dropped.
        if (skin->Name().empty()) continue;
        m_skins->Add(std::move(skin), system);
    }
}

// The element's name is the key and its "value" attribute the value. When a name repeats within
// one table, the last entry wins.
void SApplication::LoadValueTable(const pugi::xml_node& table, std::map<std::string, std::string>& into)
{
    for (const auto& node : table.children())
        if (node.type() == pugi::node_element) into[node.name()] = node.attribute("value").value();
}

bool SApplication::LoadSystemResources()
{
    pugi::xml_document doc;
    if (!LoadXmlResource("XML:SYS_XML_SKIN", doc)) return false;
    // The default parse options drop comments and the XML declaration, so the first child is the
    // root element.
    LoadSkinTable(doc.first_child());
    return true;
}

// Only a missing resource or UIDEF root makes this fail; a table that is absent or does not load
// is passed over. A second definition adds to the first.
bool SApplication::LoadUiDef(std::string_view typeColonName)
{
    pugi::xml_document doc;
    if (!LoadXmlResource(typeColonName, doc)) return false;
    pugi::xml_node root = doc.child("UIDEF");
    if (!root) return false;
    if (auto font = root.child("font")) {
        // A missing attribute keeps the current face or size.
        m_defaultFont.face = font.attribute("face").as_string(m_defaultFont.face.c_str());
        m_defaultFont.size = font.attribute("size").as_int(m_defaultFont.size);
    }
    auto loadTable = [](const char* src, pugi::xml_document& table) { return src && *src && LoadXmlResource(src, table); };
    if (pugi::xml_document table; loadTable(root.child("string").attribute("src").value(), table)) {
        std::map<std::string, std::string> values;
        LoadValueTable(table.first_child(), values);
        // insert does not overwrite: if "title" was loaded earlier, a later definition does not
        // change it. Styles and per-type defaults work the other way round, and the later one
        // replaces the earlier whole.
        m_strings.insert(values.begin(), values.end());
    }
    if (pugi::xml_document table; loadTable(root.child("color").attribute("src").value(), table)) {
        std::map<std::string, std::string> values;
        LoadValueTable(table.first_child(), values);
        m_colors.insert(values.begin(), values.end());
    }
    if (pugi::xml_document table; loadTable(root.child("skin").attribute("src").value(), table))
        LoadSkinTable(table.first_child());
    for (const auto& cls : root.child("style").children("class"))
        m_styles[cls.attribute("name").value()] = [&] {
            auto attrs = AttributesOf(cls);
            // "name" identifies the style. Left in, it would be set as the name of each window
            // that uses the style.
            attrs.erase(std::remove_if(attrs.begin(), attrs.end(), [](auto& a) { return a.first == "name"; }),
                        attrs.end());
            return attrs;
        }();
    for (const auto& type : root.child("objattr").children())
        if (type.type() == pugi::node_element) m_typeDefaults[ToLower(type.name())] = AttributesOf(type);
    return true;
}

// The table is taken as it comes, not sorted here; NameToID relies on its order.
void SApplication::SetNamedIds(std::vector<std::pair<std::string, int>> sortedTable)
{
    m_namedIds = std::move(sortedTable);
}

int SApplication::NameToID(std::string_view name) const
{
    // The table is sorted by name in ordinal order, so a binary search holds.
    auto it = std::lower_bound(m_namedIds.begin(), m_namedIds.end(), name,
                               [](const auto& entry, std::string_view n) { return entry.first < n; });
    // lower_bound finds the first entry not less than the name, which may be a different one: with
    // "a" and "c" in the table, "b" lands on "c". The comparison turns that into 0, the answer for
    // an unknown name.
    if (it == m_namedIds.end() || it->first != name) return 0;
    return it->second;
}

// An unknown "@string/" name comes back unchanged, prefix included. The text found is not resolved
// a second time.
std::string SApplication::ResolveString(std::string_view value) const
{
    constexpr std::string_view prefix = "@string/";
    if (value.substr(0, prefix.size()) == prefix) {
        if (auto it = m_strings.find(value.substr(prefix.size())); it != m_strings.end()) return it->second;
    }
    return std::string(value);
}

std::optional<Color> SApplication::ResolveColor(std::string_view value) const
{
    constexpr std::string_view prefix = "@color/";
    if (value.substr(0, prefix.size()) == prefix) {
        if (auto it = m_colors.find(value.substr(prefix.size())); it != m_colors.end()) return ParseColor(it->second);
        // An unknown colour name gives no colour, whereas ResolveString hands its input back.
        return std::nullopt;
    }
    return ParseColor(value);
}

// Classes are applied from left to right, so in "a b" the attributes of b are set after those of
// a. An unknown class makes the result false but does not stop the others.
bool SApplication::ApplyStyleClass(SWindow& window, std::string_view names) const
{
    bool all = true;
    for (std::string_view name : Split(names, ' ', true)) {
        auto it = m_styles.find(name);
        if (it == m_styles.end()) {
            DebugOutput("unknown style class \"%.*s\"\n", static_cast<int>(name.size()), name.data());
            all = false;
            continue;
        }
        for (const auto& [key, value] : it->second) window.SetAttribute(key, value);
    }
    return all;
}

void SApplication::ApplyAttributes(SWindow& window, const pugi::xml_node& element) const
{
    // Type defaults, then the element's class, then its own attributes, so
    // that what the element says last wins.
    std::string tag = ToLower(element.name());
    // The element's tag is tried before the window's own, and only the first kind that has
    // defaults is used. The two can differ when an unknown tag was made a plain window.
    for (const std::string& kind : {tag, window.Tag()}) {
        if (auto it = m_typeDefaults.find(kind); it != m_typeDefaults.end()) {
            for (const auto& [key, value] : it->second) window.SetAttribute(key, value);
            break;
        }
    }
    // The class goes first wherever it stands in the element, so that the element's other
    // attributes are set after it. The loop below therefore skips it.
    if (auto cls = element.attribute("class")) window.SetAttribute("class", cls.value());
    for (const auto& a : element.attributes()) {
        if (std::strcmp(a.name(), "class") == 0) continue;
        if (!window.SetAttribute(a.name(), a.value()))
            DebugOutput("<%s name=\"%s\">: attribute %s=\"%s\" not taken\n", element.name(),
                        element.attribute("name").value(), a.name(), a.value());
    }
    std::string text;
    for (const auto& child : element.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    // Text pieces around child elements have been joined. Trimming comes before resolving, since a
    // line break ahead of "@string/" would hide the prefix. Blank text leaves the window's text
    // alone.
    if (!Trim(text).empty()) window.SetWindowText(ResolveString(Trim(text)));
}

// Never returns null: an unknown tag becomes a "window", or a bare SWindow if that kind is not
// registered either.
std::unique_ptr<SWindow> SApplication::CreateWindowFromXml(const pugi::xml_node& element) const
{
    auto window = CreateWindowByTag(element.name());
    if (!window) {
        DebugOutput("unknown window kind <%s>: made a plain window\n", element.name());
        window = CreateWindowByTag("window");
        if (!window) window = std::make_unique<SWindow>();
    }
    ApplyAttributes(*window, element);
    CreateChildren(*window, element);
    // CreateChildren has finished by now, so children get this call before their parent does.
    window->OnInitFinished();
    return window;
}

void SApplication::CreateChildren(SWindow& parent, const pugi::xml_node& element) const
{
    for (const auto& child : element.children()) {
        if (child.type() != pugi::node_element) continue;
        parent.InsertChild(CreateWindowFromXml(child));
    }
}

// Builds the first element only and ignores its siblings. Returns null when the markup does not
// parse or holds no element.
std::unique_ptr<SWindow> SApplication::CreateWindowFromMarkup(std::string_view markup) const
{
    pugi::xml_document doc;
    if (!doc.load_buffer(markup.data(), markup.size(), pugi::parse_default, pugi::encoding_utf8)) {
        DebugOutput("window markup does not parse\n");
        return nullptr;
    }
    pugi::xml_node root = doc.first_child();
    while (root && root.type() != pugi::node_element) root = root.next_sibling();
    if (!root) return nullptr;
    return CreateWindowFromXml(root);
}

// Messages add to those already loaded, and a repeated source text in the same context takes the
// later translation. The language name is replaced.
bool SApplication::LoadTranslator(std::string_view typeColonName)
{
    pugi::xml_document doc;
    if (!LoadXmlResource(typeColonName, doc)) return false;
    pugi::xml_node language = doc.child("language");
    if (!language) return false;
    m_language = language.attribute("name").value();
    for (const auto& context : language.children("context")) {
        auto& map = m_translations[context.attribute("name").value()];
        for (const auto& message : context.children("message"))
            map[message.child_value("source")] = message.child_value("translation");
    }
    return true;
}

// The new file is loaded before the old translator is touched, so a failure leaves the current
// texts in place. "zh_CN" looks for "qt_zh_CN".
bool SApplication::LoadQtTranslation(std::string_view language)
{
    auto translator = std::make_unique<QTranslator>();
    const QString name = "qt_" + QString::fromUtf8(language.data(), static_cast<qsizetype>(language.size()));
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        DebugOutput("Qt's own texts: no translation %s\n", name.toUtf8().constData());
        return false;
    }
    // Assigning the new translator destroys the old one, so Qt has to let go of it first.
    if (m_qtTranslation) QCoreApplication::removeTranslator(m_qtTranslation.get());
    m_qtTranslation = std::move(translator);
    QCoreApplication::installTranslator(m_qtTranslation.get());
    return true;
}

std::string SApplication::Translate(std::string_view context, std::string_view text) const
{
    if (auto ctx = m_translations.find(context); ctx != m_translations.end())
        if (auto it = ctx->second.find(text); it != ctx->second.end()) return it->second;
    return std::string(text);
}

// A document without a SOUI root is refused and the earlier template stays. Success destroys the
// earlier one, along with pointers obtained from MessageBoxTemplate().
bool SApplication::SetMessageBoxTemplate(std::string_view typeColonName)
{
    auto doc = std::make_unique<pugi::xml_document>();
    if (!LoadXmlResource(typeColonName, *doc) || !doc->child("SOUI")) return false;
    m_msgBoxTemplate = std::move(doc);
    return true;
}

} // namespace pd7
