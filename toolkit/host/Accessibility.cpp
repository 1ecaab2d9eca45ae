/*
 * Maps the toolkit's window tree to Qt accessible objects and reports changes to assistive tools.
 * Qt asks Factory for the application and for each host widget; from there the host object lists
 * the controls below its root, and InterfaceFor creates an object for a control on first request.
 * Parent, child and index queries walk the live tree again on every call. Ids is the shared state
 * linking a window to its Qt id, so Forget has to run before a window is destroyed. Actions go
 * through Later and reach the control after the request has returned.
 */
#include "toolkit/host/Accessibility.h"

#include "toolkit/controls/SProgress.h"
#include "toolkit/controls/SSliderBar.h"
#include "toolkit/controls/STabCtrl.h"
#include "toolkit/controls/SWindow.h"
#include "toolkit/core/Events.h"
#include "toolkit/core/Messages.h"
#include "toolkit/host/SHostDialog.h"
#include "toolkit/host/SHostWnd.h"

#include <QAccessible>
#include <QtGui/qaccessibleobject.h>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <unordered_map>

namespace pd7::accessibility {
namespace {

// The kinds of control a reader is told about; every other window of a
// tree (frames, scroll views, spacers) only holds them.
enum class Kind { None, Button, Check, Slider, Progress, TabList, Tab, Edit, Label };

// A mood's cell: its button and the caption under it that names its hotkey.
bool HasButtonSibling(const SWindow& w)
{
    const SWindow* parent = w.GetParent();
    if (!parent) return false;
    for (const auto& c : parent->Children())
        if (c.get() != &w && c->IsClass("pd7button")) return true;
    return false;
}

// Decides what a window is to a reader; role, children, actions and events all depend on this
// answer. It is worked out afresh on each call, so a window's kind can change with its text, its
// siblings or its parent's tab height.
Kind KindOf(const SWindow& w)
{
    if (w.IsClass("check")) return Kind::Check;
    if (w.IsClass("sliderbar")) return Kind::Slider;
    if (w.IsClass("progress")) return Kind::Progress;
    if (w.IsClass("button")) return Kind::Button;
    if (w.IsClass("hotkey") || w.IsClass("edit")) return Kind::Edit;
    // A tab control without a header strip counts as a mere container, and so do its pages below.
    // The controls of its visible page then appear directly under the next exposed ancestor.
    if (const auto* tabs = dynamic_cast<const STabCtrl*>(&w)) return tabs->TabHeight() > 0 ? Kind::TabList : Kind::None;
    if (const auto* page = dynamic_cast<const STabPage*>(&w)) {
        const auto* tabs = dynamic_cast<const STabCtrl*>(page->GetParent());
        return tabs && tabs->TabHeight() > 0 ? Kind::Tab : Kind::None;
    }
    // A text beside a button is that button's caption (a mood's hotkey):
    // it is read as the button's description.
    if (w.IsClass("text") && !w.GetWindowText().empty() && !HasButtonSibling(w)) return Kind::Label;
    return Kind::None;
}

// The controls a window holds, skipping the frames between. The pages of
// a tab strip are all there (hidden ones marked so); any other hidden part
// (the unused button rows of a message box) is left out.
void CollectExposed(const SWindow& w, std::vector<SWindow*>& out)
{
    // The walk stops at the first exposed window on each branch and does not enter it; that window
    // lists its own children when asked. For a frame holding a button and a tab strip, the result
    // is those two, without the pages.
    for (const auto& c : w.Children()) {
        const Kind kind = KindOf(*c);
        // The kind is tested before visibility because an unselected page is hidden yet still has
        // a header to offer.
        if (kind != Kind::Tab && !c->IsVisible()) continue;
        if (kind != Kind::None) out.push_back(c.get());
        else CollectExposed(*c, out);
    }
}

std::vector<SWindow*> ExposedChildren(const SWindow& w)
{
    std::vector<SWindow*> out;
    const Kind kind = KindOf(w);
    // Buttons, checks, sliders, progress bars, fields and labels are leaves: whatever windows they
    // hold inside are not reported.
    if (kind == Kind::None || kind == Kind::TabList || kind == Kind::Tab) CollectExposed(w, out);
    if (kind == Kind::TabList) {
        // Only the pages: what the strip holds besides them is not on it.
        std::vector<SWindow*> pages;
        for (SWindow* c : out)
            if (KindOf(*c) == Kind::Tab) pages.push_back(c);
        return pages;
    }
    return out;
}

// Skips the same containers as CollectExposed, so that going up from a control leads back to the
// object that lists it. A button in a frame on a tab page gets the page as its parent. Null means
// that no exposed window lies above and the host is the parent.
SWindow* ExposedParent(const SWindow& w)
{
    for (SWindow* p = w.GetParent(); p; p = p->GetParent())
        if (KindOf(*p) != Kind::None) return p;
    return nullptr;
}

// Qt's id for each window that has an accessible object. An entry also means that a tool has
// already met the window, which the change functions use to stay quiet about the others. Keys are
// bare addresses and may be reused by a later window, so the id is what tells two windows apart.
std::unordered_map<const SWindow*, QAccessible::Id>& Ids()
{
    static std::unordered_map<const SWindow*, QAccessible::Id> ids;
    return ids;
}

QAccessibleInterface* InterfaceFor(SWindow* w);

QAccessibleInterface* HostInterface(const SHostWnd* host)
{
    QWidget* widget = host ? host->NativeWidget() : nullptr;
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

// The chain of parents ends at the host's native widget, whose object Qt supplies through Factory.
// The result is null if the window has no host or the host has no native widget.
QAccessibleInterface* ParentInterface(SWindow& w)
{
    if (SWindow* p = ExposedParent(w)) return InterfaceFor(p);
    return HostInterface(w.GetHost());
}

// The mood's hotkey, or any other caption that sits beside a button.
std::string SiblingCaption(const SWindow& w)
{
    const SWindow* parent = w.GetParent();
    if (!parent) return {};
    for (const auto& c : parent->Children())
        if (c.get() != &w && c->IsClass("text") && !c->GetWindowText().empty()) return c->GetWindowText();
    return {};
}

// Work that may open a menu or a modal dialog runs from the event loop, so
// that the reader's request is answered first.
void Later(SWindow* w, std::function<void(SWindow&)> work)
{
    // An id of 0 stands for a window without an entry; the check below then drops the work, even
    // if the window is registered in the meantime.
    const QAccessible::Id id = Ids().count(w) ? Ids()[w] : 0;
    QTimer::singleShot(0, qApp, [w, id, work = std::move(work)] {
        // The pointer is only compared, not followed, until the map confirms it. The id must match
        // as well: a new window at the same address would have another one.
        auto it = Ids().find(w);
        if (it == Ids().end() || it->second != id) return; // gone meanwhile
        SHostWnd* host = w->GetHost();
        // Checked when the work runs and not when it was requested, because a modal dialog may
        // have opened or the control been disabled in between.
        if (!host || host->IsInputBlocked() || w->IsDisabled(true)) return;
        auto guard = host->BeginDispatch();
        work(*w);
    });
}

// The accessible object of one control. It keeps no copy of the control's data and reads name,
// state and position from the window at each call, so there is nothing to refresh after a change.
class WindowAccessible : public QAccessibleInterface,
                         public QAccessibleActionInterface,
                         public QAccessibleValueInterface,
                         public QAccessibleTextInterface {
public:
    explicit WindowAccessible(SWindow& w) : m_w(w) {}

    bool isValid() const override { return m_w.GetHost() != nullptr; }
    // Controls are not QObjects. Qt therefore cannot find this object through its QObject lookup,
    // which is why it is registered by hand in InterfaceFor.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        SHostWnd* host = m_w.GetHost();
        QWidget* widget = host ? host->NativeWidget() : nullptr;
        return widget ? widget->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Takes screen coordinates, as rect() returns them. The first match in tree order wins
        // when children overlap.
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
        return nullptr;
    }
    QAccessibleInterface* parent() const override { return ParentInterface(m_w); }
    QAccessibleInterface* child(int index) const override
    {
        auto children = ExposedChildren(m_w);
        if (index < 0 || index >= static_cast<int>(children.size())) return nullptr;
        return InterfaceFor(children[static_cast<std::size_t>(index)]);
    }
    int childCount() const override { return static_cast<int>(ExposedChildren(m_w).size()); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        auto children = ExposedChildren(m_w);
        // Comparing pointers works because InterfaceFor returns the same object for a window as
        // long as Qt's cache holds it.
        for (std::size_t i = 0; i < children.size(); ++i)
            if (InterfaceFor(children[i]) == child) return static_cast<int>(i);
        return -1;
    }

    QString text(QAccessible::Text t) const override
    {
        const Kind kind = KindOf(m_w);
        switch (t) {
        case QAccessible::Name:
            if (kind == Kind::Tab) return QString::fromStdString(static_cast<const STabPage&>(m_w).Title());
            // A field's text is its value, not its name; returning it here would make a reader
            // take the content for a label.
            if (kind == Kind::Edit) return {};
            if (!m_w.GetWindowText().empty()) return QString::fromStdString(m_w.GetWindowText());
            // A control without text, such as a button with only a picture, is named by its
            // tooltip.
            return QString::fromStdString(m_w.GetToolTipText());
        case QAccessible::Description:
            if (m_w.IsClass("pd7button"))
                if (std::string caption = SiblingCaption(m_w); !caption.empty()) return QString::fromStdString(caption);
            // The tooltip becomes the description only if the window text already serves as the
            // name and differs from it; otherwise the same words would be read twice.
            if (!m_w.GetWindowText().empty() && m_w.GetToolTipText() != m_w.GetWindowText())
                return QString::fromStdString(m_w.GetToolTipText());
            return {};
        case QAccessible::Value:
            if (kind == Kind::Edit) return QString::fromStdString(m_w.ShownText());
            if (const auto* p = dynamic_cast<const SProgress*>(&m_w)) return QString::number(p->GetValue());
            return {};
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        SHostWnd* host = m_w.GetHost();
        if (!host) return {};
        Rect r = m_w.GetWindowRect();
        // A tab is located by its header on the strip, not by the page area that its window
        // covers.
        if (KindOf(m_w) == Kind::Tab)
            if (const auto* tabs = dynamic_cast<const STabCtrl*>(m_w.GetParent())) r = tabs->HeaderRect(IndexInParent());
        const Point origin = host->ClientToScreen({r.left, r.top});
        return {origin.x, origin.y, r.Width(), r.Height()};
    }

    QAccessible::Role role() const override
    {
        switch (KindOf(m_w)) {
        case Kind::Button: return QAccessible::Button;
        case Kind::Check: return QAccessible::CheckBox;
        case Kind::Slider: return QAccessible::Slider;
        case Kind::Progress: return QAccessible::ProgressBar;
        case Kind::TabList: return QAccessible::PageTabList;
        case Kind::Tab: return QAccessible::PageTab;
        case Kind::Edit: return QAccessible::EditableText;
        case Kind::Label: return QAccessible::StaticText;
        case Kind::None: break;
        }
        // Reached if the window has stopped being an exposed kind since its object was made, for
        // example a label whose text was cleared.
        return QAccessible::Client;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        SHostWnd* host = m_w.GetHost();
        const Kind kind = KindOf(m_w);
        s.invisible = !m_w.IsVisible(true);
        s.offscreen = s.invisible;
        s.disabled = m_w.IsDisabled(true);
        s.focusable = m_w.IsFocusable();
        // Focus inside the host counts only while the native window is active, so a background
        // window does not claim the keyboard focus.
        s.focused = host && host->GetFocus() == &m_w && host->NativeWidget() && host->NativeWidget()->isActiveWindow();
        if (kind == Kind::Check) {
            s.checkable = true;
            s.checked = m_w.IsChecked();
        }
        if (kind == Kind::Button) {
            // The playing mood shows itself pressed.
            s.pressed = (m_w.GetState() & kStatePushed) != 0 || m_w.IsMarkedOn();
            s.checked = m_w.IsMarkedOn();
        }
        if (kind == Kind::Tab) {
            const auto* tabs = dynamic_cast<const STabCtrl*>(m_w.GetParent());
            s.selectable = true;
            s.selected = tabs && tabs->GetCurSel() == IndexInParent();
            // Must come after the general visibility lines above: the header of an unselected tab
            // can still be seen and chosen although its page is hidden.
            s.invisible = s.offscreen = false;
        }
        if (kind == Kind::Edit) s.editable = true;
        if (kind == Kind::Label) s.readOnly = true;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        // The value methods below cast to SProgress without a check, so this test is their
        // precondition.
        if (type == QAccessible::ValueInterface && dynamic_cast<SProgress*>(&m_w))
            return static_cast<QAccessibleValueInterface*>(this);
        if (type == QAccessible::TextInterface && (KindOf(m_w) == Kind::Edit || KindOf(m_w) == Kind::Label))
            return static_cast<QAccessibleTextInterface*>(this);
        return nullptr;
    }

    // --- actions ------------------------------------------------------------
    QStringList actionNames() const override
    {
        switch (KindOf(m_w)) {
        case Kind::Button:
            if (m_w.IsClass("pd7button")) return {pressAction(), showMenuAction()};
            return {pressAction()};
        case Kind::Check: return {toggleAction()};
        case Kind::Slider: return {increaseAction(), decreaseAction(), setFocusAction()};
        case Kind::Tab: return {pressAction()};
        case Kind::Edit: return {setFocusAction()};
        default: return {};
        }
    }
    void doAction(const QString& name) override
    {
        // Actions the control does not offer are ignored. The branches below can therefore go by
        // name alone, except for press, which tabs and buttons share.
        if (!actionNames().contains(name)) return;
        if (name == setFocusAction()) {
            Later(&m_w, [](SWindow& w) {
                if (SHostWnd* host = w.GetHost()) host->SetFocus(&w);
            });
        } else if (name == pressAction() && KindOf(m_w) == Kind::Tab) {
            // Using this in the delayed call relies on the id check in Later: Forget removes the
            // id together with this object, so the work does not run after either is gone.
            Later(&m_w, [this](SWindow& w) {
                if (auto* tabs = dynamic_cast<STabCtrl*>(w.GetParent())) tabs->SetCurSel(IndexInParent());
            });
        } else if (name == pressAction()) {
            Later(&m_w, [](SWindow& w) { w.FireCommand(); });
        } else if (name == toggleAction()) {
            // Sent as a key press so that the control reacts just as it does to the keyboard; the
            // slider steps below do the same.
            Later(&m_w, [](SWindow& w) { w.OnKeyDown(VK_SPACE); });
        } else if (name == increaseAction() || name == decreaseAction()) {
            const bool up = name == increaseAction();
            Later(&m_w, [up](SWindow& w) { w.OnKeyDown(up ? VK_RIGHT : VK_LEFT); });
        } else if (name == showMenuAction()) {
            Later(&m_w, [](SWindow& w) {
                const Rect& r = w.GetWindowRect();
                // The click lands in the middle of the control: a button from 10 to 50 across gets
                // x = 30.
                w.OnRButtonDown({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
            });
        }
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (name == showMenuAction()) return {QStringLiteral("Menu"), QStringLiteral("Shift+F10")};
        if (name == pressAction() && KindOf(m_w) == Kind::Button) return {QStringLiteral("Return")};
        if (name == toggleAction()) return {QStringLiteral("Space")};
        return {};
    }

    // --- value --------------------------------------------------------------
    QVariant currentValue() const override { return static_cast<const SProgress&>(m_w).GetValue(); }
    void setCurrentValue(const QVariant& value) override
    {
        // A plain progress bar also offers the value interface, but only a slider accepts a new
        // value.
        if (dynamic_cast<SSliderBar*>(&m_w)) {
            const int v = value.toInt();
            Later(&m_w, [v](SWindow& w) { static_cast<SSliderBar&>(w).SetValueByUser(v); });
        }
    }
    QVariant maximumValue() const override
    {
        int min = 0, max = 0;
        static_cast<const SProgress&>(m_w).GetRange(&min, &max);
        return max;
    }
    QVariant minimumValue() const override
    {
        int min = 0, max = 0;
        static_cast<const SProgress&>(m_w).GetRange(&min, &max);
        return min;
    }
    QVariant minimumStepSize() const override { return 1; }

    // --- text (fields and labels, read only) ----------------------------------
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return characterCount(); }
    void setCursorPosition(int) override {}
    // A negative end means up to the end of the text. For "Ctrl+A", text(0, 4) gives "Ctrl" and
    // text(5, -1) gives "A".
    QString text(int start, int end) const override { return Shown().mid(start, end < 0 ? -1 : end - start); }
    int characterCount() const override { return static_cast<int>(Shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QString Shown() const { return QString::fromStdString(m_w.ShownText()); }
    // Position among all children of the parent, -1 without a parent. The tab code above passes it
    // to the strip as the page index.
    int IndexInParent() const
    {
        const SWindow* parent = m_w.GetParent();
        if (!parent) return -1;
        const auto& children = parent->Children();
        for (std::size_t i = 0; i < children.size(); ++i)
            if (children[i].get() == &m_w) return static_cast<int>(i);
        return -1;
    }

    // A plain reference, so the window must outlive this object; Forget deletes the object first.
    SWindow& m_w;
};

QAccessibleInterface* InterfaceFor(SWindow* w)
{
    if (!w) return nullptr;
    auto& ids = Ids();
    // Qt may have dropped the object while the map still has its id. In that case a new object is
    // registered and its id replaces the old one.
    if (auto it = ids.find(w); it != ids.end())
        if (QAccessibleInterface* iface = QAccessible::accessibleInterface(it->second)) return iface;
    auto* iface = new WindowAccessible(*w); // owned by Qt's cache from here
    ids[w] = QAccessible::registerAccessibleInterface(iface);
    return iface;
}

// A host's native window: its controls are its children.
class HostAccessible : public QAccessibleWidget {
public:
    explicit HostAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Window) {}

    QAccessible::Role role() const override
    {
        SHostWnd* host = Host();
        // Asked before the dialog test, because a host may be both and an alert should be
        // announced as such.
        if (host && host->IsAlert()) return QAccessible::AlertMessage;
        if (dynamic_cast<SHostDialog*>(host)) return QAccessible::Dialog;
        return QAccessible::Window;
    }
    QString text(QAccessible::Text t) const override
    {
        SHostWnd* host = Host();
        if (t == QAccessible::Name && host) return QString::fromStdString(host->Title());
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return static_cast<int>(Children().size()); }
    QAccessibleInterface* child(int index) const override
    {
        auto children = Children();
        if (index < 0 || index >= static_cast<int>(children.size())) return nullptr;
        return InterfaceFor(children[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        auto children = Children();
        for (std::size_t i = 0; i < children.size(); ++i)
            if (InterfaceFor(children[i]) == child) return static_cast<int>(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        SHostWnd* host = Host();
        // Gives the focused window itself, however deep it lies, and not the direct child that
        // contains it.
        return host && host->GetFocus() ? InterfaceFor(host->GetFocus()) : nullptr;
    }

private:
    SHostWnd* Host() const { return SHostWnd::FromNativeWidget(widget()); }
    std::vector<SWindow*> Children() const
    {
        SHostWnd* host = Host();
        if (!host || !host->Root()) return {};
        std::vector<SWindow*> out;
        // A root that is itself a control becomes the only child; CollectExposed looks only below
        // the window it is given.
        if (KindOf(*host->Root()) != Kind::None) out.push_back(host->Root());
        else CollectExposed(*host->Root(), out);
        return out;
    }
};

// The application is named for people; its window class (the single
// instance finds the running program by it) stays as it is.
class ApplicationAccessible : public QAccessibleApplication {
public:
    // Open menus are top-level windows of their own (Qt lists none of its
    // pop-ups here): a reader finds them beside the program's windows.
    int childCount() const override { return static_cast<int>(Tops().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QObjectList tops = Tops();
        if (index < 0 || index >= tops.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(tops.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Found through the QObject behind the child. An object for a single control has none and
        // gives -1, since the list holds no null entries.
        return child ? static_cast<int>(Tops().indexOf(child->object())) : -1;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) return QString::fromLatin1(kApplicationName);
        return QAccessibleApplication::text(t);
    }

private:
    static QObjectList Tops()
    {
        QObjectList list;
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            // Only pop-ups are dropped while hidden; other hidden top-level windows stay in the
            // list.
            if (w->type() == Qt::Desktop || (w->type() == Qt::Popup && !w->isVisible())) continue;
            if (QAccessibleInterface* root = w->accessibleRoot(); root && root->object()) list.append(root->object());
        }
        return list;
    }
};

QAccessibleInterface* Factory(const QString&, QObject* object)
{
    // Qt calls this for objects that have no interface yet. Null leaves the object to Qt's own
    // handling, so ordinary widgets keep their standard interface.
    if (object == qApp) return new ApplicationAccessible;
    if (auto* widget = qobject_cast<QWidget*>(object); widget && SHostWnd::FromNativeWidget(widget))
        return new HostAccessible(widget);
    return nullptr;
}

// Common gate of the change functions: without an active assistive tool or a native window, no
// event is built and no object created.
bool Watched(SWindow* w) { return w && QAccessible::isActive() && w->GetHost() && w->GetHost()->NativeWidget(); }

} // namespace

void Install()
{
    // The static initialiser runs once, so calling Install again does not add the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

void FocusMoved(SWindow* w)
{
    if (!Watched(w) || KindOf(*w) == Kind::None) return;
    QAccessibleEvent event(InterfaceFor(w), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void StateChanged(SWindow* w, unsigned oldState, unsigned newState)
{
    if (!Watched(w)) return;
    // XOR leaves just the bits that differ. Changes in other bits, such as hovering, end here
    // without an event.
    const unsigned changed = oldState ^ newState;
    if (!(changed & (kStateChecked | kStateDisabled | kStateInvisible | kStatePushed))) return;
    // A container has no object of its own, but showing or hiding it changes what its parent
    // exposes. That one change is therefore reported on the nearest exposed ancestor or the host.
    if (KindOf(*w) == Kind::None && !(changed & kStateInvisible)) return;
    QAccessible::State states;
    // These flags say which states changed, not their new values; a tool reads the current values
    // from state().
    states.checked = (changed & kStateChecked) != 0;
    states.pressed = (changed & (kStatePushed | kStateChecked)) != 0;
    states.disabled = (changed & kStateDisabled) != 0;
    states.invisible = (changed & kStateInvisible) != 0;
    QAccessibleInterface* iface = KindOf(*w) != Kind::None ? InterfaceFor(w) : ParentInterface(*w);
    if (!iface) return;
    QAccessibleStateChangeEvent event(iface, states);
    QAccessible::updateAccessibility(&event);
}

void ValueChanged(SWindow* w)
{
    // A window without an entry has not been met by a tool, so there is no earlier value to
    // correct and no object is made just for the event.
    if (!Watched(w) || !Ids().count(w)) return;
    auto* progress = dynamic_cast<SProgress*>(w);
    if (!progress) return;
    QAccessibleValueChangeEvent event(InterfaceFor(w), progress->GetValue());
    QAccessible::updateAccessibility(&event);
}

void NameChanged(SWindow* w)
{
    if (!Watched(w)) return;
    // Containers have no name to announce; the one exception is a caption beside a button, handled
    // next.
    SWindow* target = KindOf(*w) != Kind::None ? w : nullptr;
    QAccessible::Event type = QAccessible::NameChanged;
    // A mood's hotkey caption is its button's description.
    if (!target && w->IsClass("text") && HasButtonSibling(*w))
        for (const auto& c : w->GetParent()->Children())
            if (c->IsClass("pd7button")) {
                target = c.get();
                type = QAccessible::DescriptionChanged;
            }
    if (!target || !Ids().count(target)) return;
    QAccessibleEvent event(InterfaceFor(target), type);
    QAccessible::updateAccessibility(&event);
}

void TextChanged(SWindow* w, const std::string& old)
{
    if (!Watched(w) || !Ids().count(w)) return;
    // Reported as a replacement of the whole text from position 0, without working out which part
    // differs.
    QAccessibleTextUpdateEvent event(InterfaceFor(w), 0, QString::fromStdString(old),
                                     QString::fromStdString(w->ShownText()));
    QAccessible::updateAccessibility(&event);
}

void Forget(SWindow* w)
{
    auto& ids = Ids();
    auto it = ids.find(w);
    if (it == ids.end()) return;
    const QAccessible::Id id = it->second;
    // The entry goes before the object is deleted, so a lookup made during the deletion cannot
    // find the dying id. The window pointer serves only as a key here and is not followed.
    ids.erase(it);
    if (QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
}

} // namespace pd7::accessibility
