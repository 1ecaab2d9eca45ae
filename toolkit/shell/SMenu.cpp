/*
 * Loads a menu from XML, shows it as a pop-up and blocks until the user chooses or leaves it.
 * TrackPopupMenu opens the top Popup and runs an event loop; a submenu is a further Popup owned by
 * the level above, and all levels share one MenuRun, whose first Finish ends the loop and sets the
 * id returned. The levels hold references to the SMenu's items and style, so neither may be
 * reloaded while the menu is open. Window size, hit testing and painting rest on the same row
 * heights in LevelSize and LevelItemRect.
 */
#include "toolkit/shell/SMenu.h"

#include "platform/DebugOutput.h"
#include "toolkit/SApplication.h"
#include "toolkit/host/SHostWnd.h"
#include "toolkit/host/WindowShape.h"
#include "toolkit/render/SRenderTarget.h"
#include "toolkit/skins/SSkinObj.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QRegion>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <pugixml.hpp>

namespace pd7 {
namespace {

// The menu being tracked, or null. TrackPopupMenu puts the former value back, so a menu run inside
// another's leaves the outer one current again.
SMenu* g_current = nullptr;

// The outcome of one TrackPopupMenu call. A result of 0 means no choice.
struct MenuRun {
    QEventLoop loop;
    int result = 0;
    bool done = false;
    void Finish(int id)
    {
        // The first call counts: after a choice the top level is hidden, and its hideEvent calls
        // Finish again.
        if (done) return;
        done = true;
        result = id;
        loop.quit();
    }
};

} // namespace

// One level of an open menu: a pop-up native window drawn with the menu's
// skins. A submenu is another Popup, owned by its parent level.
class SMenu::Popup : public QWidget {
public:
    Popup(const std::vector<MenuItem>& items, const MenuStyle& style, MenuRun& run, Popup* parentLevel)
        : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
          m_items(items), m_style(style), m_run(run), m_parentLevel(parentLevel)
    {
        setAttribute(Qt::WA_TranslucentBackground, true);
        setMouseTracking(true);
        static const bool accessible = [] {
            QAccessible::installFactory(&Popup::AccessibleFactory);
            return true;
        }();
        (void)accessible;
        const Size size = LevelSize(items, style);
        setFixedSize(size.cx, size.cy);
    }

    void Open(QPoint at)
    {
        // Keep the menu on the screen it opens on.
        if (QScreen* screen = QGuiApplication::screenAt(at)) {
            QRect area = screen->availableGeometry();
            // A level that would pass the right or lower edge moves to the other side of the point
            // by its own width or height, but not beyond the left or upper edge. With area.right()
            // at 1919 and a width of 120, x 1850 becomes 1730.
            if (at.x() + width() > area.right()) at.setX(std::max(area.left(), at.x() - width()));
            if (at.y() + height() > area.bottom()) at.setY(std::max(area.top(), at.y() - height()));
        }
        move(at);
        show();
    }

    ~Popup() override
    {
        // An id is 0 for an item no tool asked about, and Qt may have dropped an interface
        // already, so both are checked before deleting.
        for (QAccessible::Id id : m_itemIds)
            if (id && QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
    }

    const std::vector<MenuItem>& Items() const { return m_items; }
    Popup* Sub() const { return m_sub.get(); }
    int Hot() const { return m_hot; }
    QAccessibleInterface* ItemInterface(int index);
    static QAccessibleInterface* AccessibleFactory(const QString&, QObject* object);
    // An assistive tool pressed the item: as a click on it.
    void Press(int index)
    {
        // An item with a submenu opens it with its first choosable item hot; a separator or greyed
        // item becomes hot and nothing more happens.
        if (index < 0 || index >= static_cast<int>(m_items.size())) return;
        m_hot = index;
        update();
        if (HotHasSub()) OpenSubByKey();
        else if (Choosable(index)) m_run.Finish(m_items[static_cast<std::size_t>(index)].id);
    }
    QRect ItemScreenRect(int index) const
    {
        const Rect r = ItemRect(static_cast<std::size_t>(index));
        return {mapToGlobal(QPoint(r.left, r.top)), QSize(r.Width(), r.Height())};
    }

    void CloseSub()
    {
        // The deepest level goes first, each hidden before it is freed. m_subIndex keeps its old
        // value, which is why OpenSub checks m_sub as well.
        if (m_sub) {
            m_sub->CloseSub();
            m_sub->hide();
            m_sub.reset();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Source mode replaces the pixels with transparent ones; blending a transparent colour
        // over them would change nothing.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        SRenderTarget rt(painter);
        PaintLevel(rt, m_items, m_style, {width(), height()}, m_hot);
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        int hot = ItemAt(e->position().toPoint());
        if (hot == m_hot) return;
        m_hot = hot;
        update();
        HotChanged();
        if (hot >= 0 && !m_items[static_cast<std::size_t>(hot)].children.empty()
            && !m_items[static_cast<std::size_t>(hot)].disabled)
            OpenSub(hot);
        else CloseSub();
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        int index = ItemAt(e->position().toPoint());
        if (index < 0) return;
        const MenuItem& item = m_items[static_cast<std::size_t>(index)];
        // A greyed item stays as it is and the menu stays open.
        if (item.separator || item.disabled) return;
        if (!item.children.empty()) {
            OpenSub(index);
            return;
        }
        m_run.Finish(item.id);
    }

    // The keyboard, as in any desktop menu: Up and Down move the hot item
    // (over separators and greyed items), Right or Return open a submenu,
    // Left or Escape close one, Return chooses, Escape at the top ends the
    // menu without a choice.
    void keyPressEvent(QKeyEvent* e) override
    {
        switch (e->key()) {
        case Qt::Key_Down: MoveHot(1); break;
        case Qt::Key_Up: MoveHot(-1); break;
        // -1 and size() stand just outside the list, so the search begins with the first or the
        // last item itself.
        case Qt::Key_Home: SetHot(NextChoosable(-1, 1)); break;
        case Qt::Key_End: SetHot(NextChoosable(static_cast<int>(m_items.size()), -1)); break;
        case Qt::Key_Right:
            if (HotHasSub()) OpenSubByKey();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (m_hot < 0) break;
            if (HotHasSub()) OpenSubByKey();
            else if (Choosable(m_hot)) m_run.Finish(m_items[static_cast<std::size_t>(m_hot)].id);
            break;
        case Qt::Key_Left:
            if (m_parentLevel) CloseByKey();
            break;
        case Qt::Key_Escape:
            if (m_parentLevel) CloseByKey();
            else m_run.Finish(0);
            break;
        default: e->ignore(); return;
        }
        e->accept();
    }

    void showEvent(QShowEvent*) override
    {
        // Rounded corners without a compositor: cut away, not black.
        if (!CompositorActive()) setMask(VisibleRegion(grab().toImage()));
    }

    // A submenu may hide while the menu goes on. For the top level the result is still 0 unless a
    // choice was made, and then Finish ignores this call.
    void hideEvent(QHideEvent*) override
    {
        // The top level going away (a click elsewhere) ends the menu.
        if (!m_parentLevel) m_run.Finish(m_run.result);
    }

private:
    Rect ItemRect(std::size_t index) const { return LevelItemRect(m_items, m_style, width(), index); }

    bool Choosable(int index) const
    {
        if (index < 0 || index >= static_cast<int>(m_items.size())) return false;
        const MenuItem& item = m_items[static_cast<std::size_t>(index)];
        return !item.separator && !item.disabled;
    }
    int NextChoosable(int from, int step) const
    {
        for (int i = from + step; i >= 0 && i < static_cast<int>(m_items.size()); i += step)
            if (Choosable(i)) return i;
        return -1;
    }
    void MoveHot(int step)
    {
        // With an item, a separator and a hot item at 2, Down finds nothing further, starts again
        // from -1 and lands on 0. With nothing hot, Up starts again from size() and takes the last
        // choosable item.
        int next = NextChoosable(m_hot, step);
        // Round the end, as desktop menus do.
        if (next < 0) next = NextChoosable(step > 0 ? -1 : static_cast<int>(m_items.size()), step);
        SetHot(next);
    }
    void SetHot(int index)
    {
        // NextChoosable gives -1 when nothing can be chosen; the hot item then stays as it is.
        if (index < 0 || index == m_hot) return;
        m_hot = index;
        update();
        if (m_sub && m_subIndex != m_hot) CloseSub();
        HotChanged();
    }
    bool HotHasSub() const
    {
        return Choosable(m_hot) && !m_items[static_cast<std::size_t>(m_hot)].children.empty();
    }
    void OpenSubByKey()
    {
        OpenSub(m_hot);
        // This also serves a submenu that hovering has already opened: OpenSub leaves it alone,
        // and the keys go on from its first choosable item.
        if (m_sub) m_sub->SetHot(m_sub->NextChoosable(-1, 1));
    }
    void CloseByKey()
    {
        // The parent level owns this one: it is freed from the queue, not
        // inside its own key handling.
        hide();
        // The lambda holds the parent's pointer and not this, which is gone once CloseSub has run.
        // As the timer's context object, the parent also cancels the call if it is destroyed
        // first.
        Popup* parentLevel = m_parentLevel;
        QTimer::singleShot(0, parentLevel, [parentLevel] { parentLevel->CloseSub(); });
    }
    void HotChanged();

    // Separators and greyed items are hits too, so callers check for them; -1 means the margin or
    // outside.
    int ItemAt(QPoint p) const
    {
        for (std::size_t i = 0; i < m_items.size(); ++i)
            if (ItemRect(i).Contains({p.x(), p.y()})) return static_cast<int>(i);
        return -1;
    }

    void OpenSub(int index)
    {
        // Making the level anew would lose its hot item and any deeper level.
        if (m_subIndex == index && m_sub) return;
        CloseSub();
        m_subIndex = index;
        m_sub = std::make_unique<Popup>(m_items[static_cast<std::size_t>(index)].children, m_style, m_run, this);
        Rect r = ItemRect(static_cast<std::size_t>(index));
        // Raising the level by the margin lines its first item up with the parent's: with a margin
        // of 5 and an item top of 31 it opens at 26, and its first item lies at 31. Open may still
        // move it to fit the screen.
        m_sub->Open(mapToGlobal(QPoint(r.right, r.top - m_style.margin)));
    }

    const std::vector<MenuItem>& m_items;
    const MenuStyle& m_style;
    MenuRun& m_run;
    Popup* m_parentLevel;
    std::unique_ptr<Popup> m_sub;
    int m_subIndex = -1;
    int m_hot = -1;
    // By item index; 0 until ItemInterface registers one.
    std::vector<QAccessible::Id> m_itemIds;
};

namespace {

// One item of an open menu level, for assistive tools.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The item is known by its level and index alone. Item() needs a live level, so its callers
    // check m_popup first.
    MenuItemAccessible(SMenu::Popup* popup, int index) : m_popup(popup), m_index(index) {}
    bool isValid() const override { return !m_popup.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_popup ? m_popup->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_popup ? QAccessible::queryAccessibleInterface(m_popup.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !m_popup) return {};
        return QString::fromStdString(Item().text);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return m_popup ? m_popup->ItemScreenRect(m_index) : QRect(); }
    QAccessible::Role role() const override
    {
        return m_popup && Item().separator ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_popup) return s;
        s.disabled = Item().disabled;
        s.focusable = !Item().separator && !Item().disabled;
        s.focused = m_popup->Hot() == m_index;
        s.hasPopup = !Item().children.empty();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast picks the address of the action base, which a bare void pointer could not be
        // adjusted to later.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name != pressAction() || !m_popup) return;
        // Answered first; the menu ends from the event loop.
        QPointer<SMenu::Popup> popup = m_popup;
        // Copied, because this interface is deleted along with its level, perhaps before the timer
        // fires.
        const int index = m_index;
        QTimer::singleShot(0, popup.data(), [popup, index] {
            if (popup) popup->Press(index);
        });
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    const MenuItem& Item() const { return m_popup->Items()[static_cast<std::size_t>(m_index)]; }
    QPointer<SMenu::Popup> m_popup;
    int m_index;
};

// The items are drawn and are not widgets, so the children that QAccessibleWidget would list are
// replaced by one interface per item, in item order.
class MenuAccessible : public QAccessibleWidget {
public:
    explicit MenuAccessible(SMenu::Popup* popup) : QAccessibleWidget(popup, QAccessible::PopupMenu), m_popup(popup) {}
    int childCount() const override { return m_popup ? static_cast<int>(m_popup->Items().size()) : 0; }
    QAccessibleInterface* child(int index) const override { return m_popup ? m_popup->ItemInterface(index) : nullptr; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (m_popup->ItemInterface(i) == child) return i;
        return -1;
    }
    QAccessibleInterface* focusChild() const override
    {
        return m_popup && m_popup->Hot() >= 0 ? m_popup->ItemInterface(m_popup->Hot()) : nullptr;
    }

private:
    QPointer<SMenu::Popup> m_popup;
};

} // namespace

QAccessibleInterface* SMenu::Popup::ItemInterface(int index)
{
    if (index < 0 || index >= static_cast<int>(m_items.size())) return nullptr;
    m_itemIds.resize(m_items.size(), 0);
    QAccessible::Id& id = m_itemIds[static_cast<std::size_t>(index)];
    // Qt can drop an interface by itself; the old id then finds nothing and a new interface is
    // registered. Otherwise the same pointer comes back, which indexOfChild compares.
    if (id)
        if (QAccessibleInterface* iface = QAccessible::accessibleInterface(id)) return iface;
    auto* iface = new MenuItemAccessible(this, index); // owned by Qt's cache
    id = QAccessible::registerAccessibleInterface(iface);
    return iface;
}

QAccessibleInterface* SMenu::Popup::AccessibleFactory(const QString&, QObject* object)
{
    // Qt asks the factory about objects of other classes too; null leaves those to other
    // factories.
    auto* popup = dynamic_cast<Popup*>(object);
    return popup ? new MenuAccessible(popup) : nullptr;
}

void SMenu::Popup::HotChanged()
{
    // Without an active tool no item interfaces are made. Losing the hot item (-1) is not
    // announced.
    if (!QAccessible::isActive() || m_hot < 0) return;
    QAccessibleEvent event(ItemInterface(m_hot), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

// Turns one element and, by recursion, its child elements into an item. A choosable item needs an
// id other than 0, the value for no choice, and as_int() gives 0 when the attribute is absent.
// Greying is not read here; EnableMenuItem sets it.
MenuItem SMenu::ParseItem(const pugi::xml_node& node)
{
    MenuItem item;
    if (std::string_view(node.name()) == "sep") {
        item.separator = true;
        return item;
    }
    item.id = node.attribute("id").as_int();
    item.checked = node.attribute("check").as_bool();
    for (const auto& child : node.children()) {
        if (child.type() == pugi::node_pcdata) item.text += Trim(child.value());
        else if (child.type() == pugi::node_element) item.children.push_back(ParseItem(child));
    }
    // The attribute counts only when the element holds no text of its own.
    if (item.text.empty()) item.text = node.attribute("text").value();
    return item;
}

bool SMenu::LoadMenu(std::string_view typeColonName)
{
    pugi::xml_document doc;
    if (!LoadXmlResource(typeColonName, doc)) return false;
    return LoadMenu(doc.child("menu"));
}

bool SMenu::LoadMenu(const pugi::xml_node& menu)
{
    // A resource without a menu root ends here too, and the items loaded before stay in place.
    if (!menu) return false;
    SApplication* app = SApplication::Get();
    // Set before the attributes are read, because ParseFont is given this font along with the
    // value.
    m_style.font = app ? app->DefaultFont() : FontSpec{};
    for (const auto& a : menu.attributes()) {
        std::string_view name = a.name();
        std::string_view value = a.value();
        auto skin = [&] { return app ? app->GetSkin(value) : nullptr; };
        // A colour that cannot be resolved leaves the former one. Numbers fall back to the value
        // in their own line instead, so an unreadable itemHeight becomes 26.
        auto color = [&](Color& into) {
            if (auto c = app ? app->ResolveColor(value) : ParseColor(value)) into = *c;
        };
        if (name == "skin") m_style.frameSkin = skin();
        else if (name == "itemSkin") m_style.itemSkin = skin();
        else if (name == "arrowSkin") m_style.arrowSkin = skin();
        else if (name == "itemHeight") m_style.itemHeight = ParseInt(value).value_or(26);
        else if (name == "iconBarWidth") m_style.iconBarWidth = ParseInt(value).value_or(24);
        else if (name == "minWidth") m_style.minWidth = ParseInt(value).value_or(100);
        else if (name == "maxWidth") m_style.maxWidth = ParseInt(value).value_or(180);
        else if (name == "margin") m_style.margin = ParseInt(value).value_or(5);
        else if (name == "colorText") color(m_style.colorText);
        else if (name == "colorTextHover") color(m_style.colorTextHover);
        else if (name == "colorTextDisabled") color(m_style.colorTextDisabled);
        else if (name == "font") m_style.font = ParseFont(value, m_style.font);
    }
    m_items.clear();
    for (const auto& child : menu.children())
        if (child.type() == pugi::node_element) m_items.push_back(ParseItem(child));
    return true;
}

int SMenu::TrackPopupMenu(Point screenPt, HWND owner, int /*scalePercent*/)
{
    SApplication* app = SApplication::Get();
    // Returning before EnterModal keeps the enter and leave calls paired.
    if (!app || m_items.empty()) return 0;
    MenuRun run;
    Popup popup(m_items, m_style, run, nullptr);
    SMenu* outer = g_current;
    g_current = this;
    m_open = &popup;
    app->MessageLoop().EnterModal();
    popup.Open(QPoint(screenPt.x, screenPt.y));
    // quit() does nothing to a loop that is not yet running, so a run finished during Open must
    // not enter it.
    if (!run.done) run.loop.exec();
    popup.CloseSub();
    popup.hide();
    // Cleared before the owner handles the command, so that Dismiss and Current called from there
    // no longer see this menu.
    m_open = nullptr;
    g_current = outer;
    // The command goes to the owner before the pop-up returns, and before a
    // close request held back by the menu can run.
    if (run.result != 0)
        if (SHostWnd* host = app->MessageLoop().FromHandle(owner)) host->SendMessage(WM_COMMAND, static_cast<WPARAM>(run.result), 0);
    app->MessageLoop().LeaveModal();
    return run.result;
}

Size SMenu::LevelSize(const std::vector<MenuItem>& items, const MenuStyle& style)
{
    int textWidth = 0;
    for (const MenuItem& item : items)
        textWidth = std::max(textWidth, SRenderTarget::MeasureText(item.text, style.font, -1).cx);
    // A text of 60 with an icon bar of 24 and a margin of 5 needs 60 + 24 + 24 + 10 = 118, which
    // is then held between minWidth and maxWidth. std::clamp requires that minWidth does not
    // exceed maxWidth.
    int width = std::clamp(textWidth + style.iconBarWidth + 24 + 2 * style.margin, style.minWidth, style.maxWidth);
    int height = 2 * style.margin;
    // The row heights must match those in LevelItemRect. Two items of 26 and a separator with a
    // margin of 5 come to 10 + 52 + 5 = 67.
    for (const MenuItem& item : items) height += item.separator ? 5 : style.itemHeight;
    return {width, height};
}

Rect SMenu::LevelItemRect(const std::vector<MenuItem>& items, const MenuStyle& style, int width, std::size_t index)
{
    // Adds up the rows above, so index must be below items.size(). With a margin of 5 and rows of
    // 26 and 5 before it, a third row of 26 runs from 36 to 62.
    int top = style.margin;
    for (std::size_t i = 0; i < index; ++i) top += items[i].separator ? 5 : style.itemHeight;
    int h = items[index].separator ? 5 : style.itemHeight;
    return {style.margin, top, width - style.margin, top + h};
}

void SMenu::PaintLevel(SRenderTarget& rt, const std::vector<MenuItem>& items, const MenuStyle& style, Size size,
                       int hotIndex)
{
    Rect all{0, 0, size.cx, size.cy};
    // The skins are optional: without a frame the level is plain white, and without an item or
    // arrow skin that part is not drawn.
    if (style.frameSkin) style.frameSkin->Draw(rt, all, 0);
    else rt.FillRect(all, Color{0xFFFFFFFFu});
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        Rect r = LevelItemRect(items, style, size.cx, i);
        if (item.separator) {
            // A line one pixel high in the middle of the 5-pixel row, starting where the icon bar
            // ends.
            rt.FillRect({r.left + style.iconBarWidth, r.top + 2, r.right, r.top + 3}, Color{0x40000000u});
            continue;
        }
        // The mouse can make a greyed item hot, which is then not drawn as such.
        bool hot = static_cast<int>(i) == hotIndex && !item.disabled;
        if (style.itemSkin) style.itemSkin->Draw(rt, r, hot ? 1 : 0);
        Rect text = r;
        text.left += style.iconBarWidth;
        const Color color = item.disabled ? style.colorTextDisabled : hot ? style.colorTextHover : style.colorText;
        rt.DrawText(item.text, text, kTextSingleLine | kTextVCenter, style.font, color);
        if (item.checked)
            rt.DrawText("\u2713", {r.left, r.top, r.left + style.iconBarWidth, r.bottom},
                        kTextSingleLine | kTextVCenter | kTextCenter, style.font, color);
        if (!item.children.empty() && style.arrowSkin) {
            Size s = style.arrowSkin->GetSkinSize();
            // Centred in the row, 4 pixels from its right edge. Both halves round down, which
            // keeps the height: a 7-pixel arrow in a row of 26 runs from 9 to 16.
            Rect arrow{r.right - s.cx - 4, r.top + (r.Height() - s.cy) / 2, r.right - 4, r.top + (r.Height() + s.cy) / 2};
            style.arrowSkin->Draw(rt, arrow, hot ? 1 : 0);
        }
    }
}

SMenu* SMenu::Current() { return g_current; }

namespace {
// For the menu's items and for a constant view of them alike.
template <typename Items>
auto FindIn(Items& items, int id) -> decltype(&items.front())
{
    // Depth first in menu order: the first item with the id wins, and one that has a submenu can
    // match as well. The pointer is const when the list is.
    for (auto& item : items) {
        if (!item.separator && item.id == id) return &item;
        if (auto* found = FindIn(item.children, id)) return found;
    }
    return nullptr;
}
} // namespace

bool SMenu::EnableMenuItem(int id, bool enable)
{
    MenuItem* item = FindIn(m_items, id);
    if (!item) return false;
    // The flag lasts until LoadMenu builds the items anew; a level already on screen draws it at
    // its next repaint.
    item->disabled = !enable;
    return true;
}

const MenuItem* SMenu::FindItem(int id) const
{
    // LoadMenu clears the items, so the pointer must not be kept across it.
    return FindIn(m_items, id);
}

void SMenu::Dismiss()
{
    // Hiding the top level runs its hideEvent, which ends the run without a choice if none was
    // made; TrackPopupMenu then closes the submenus.
    if (m_open) m_open->hide();
}

} // namespace pd7
