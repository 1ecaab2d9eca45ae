/*
 * Implements the tree that controls are built on: ownership, attributes, layout, painting, hit
 * testing and events. The host is looked up through the topmost window, and repaints and relayouts
 * are requested from it; without a host these requests do nothing. Layout runs from parent to
 * child in UpdateChildrenLayout, which asks GetDesiredSize for natural sizes on the way. State
 * changes pass through ModifyState, which tells the subclass, accessibility and the host before it
 * fires an event.
 */
#include "toolkit/controls/SWindow.h"

#include "toolkit/SApplication.h"
#include "toolkit/host/Accessibility.h"
#include "toolkit/host/SHostWnd.h"
#include "toolkit/skins/SSkinObj.h"

#include <algorithm>

namespace pd7 {

SWindow::SWindow() = default;

SWindow::~SWindow()
{
    accessibility::Forget(this);
    // InsertChild clears m_host, so this call is for windows that carry their own host pointer,
    // such as a root or one that DestroyChild has detached.
    if (m_host) m_host->OnWindowGone(this);
}

bool SWindow::IsClass(std::string_view kind) const
{
    // A window without a class chain counts as a plain "window". With a chain, "window" matches
    // only if it is listed.
    if (m_classChain.empty()) return kind == "window";
    return std::find(m_classChain.begin(), m_classChain.end(), kind) != m_classChain.end();
}

const std::string& SWindow::Tag() const
{
    static const std::string window = "window";
    return m_classChain.empty() ? window : m_classChain.front();
}

// Only the topmost window's m_host is read, so a whole subtree changes host when its root is
// attached elsewhere.
SHostWnd* SWindow::GetHost() const
{
    const SWindow* w = this;
    while (w->m_parent) w = w->m_parent;
    return w->m_host;
}

SWindow* SWindow::InsertChild(std::unique_ptr<SWindow> child)
{
    child->m_parent = this;
    // A pointer left from an earlier life as a root would make the destructor report to that host.
    child->m_host = nullptr;
    m_children.push_back(std::move(child));
    RequestRelayout();
    return m_children.back().get();
}

void SWindow::DestroyChild(SWindow* child)
{
    auto it = std::find_if(m_children.begin(), m_children.end(), [child](const auto& c) { return c.get() == child; });
    if (it == m_children.end()) return;
    // Ownership is moved out before the erase, which would otherwise destroy the window on the
    // spot.
    std::unique_ptr<SWindow> owned = std::move(*it);
    m_children.erase(it);
    SHostWnd* host = GetHost();
    owned->m_parent = nullptr;
    // The detached window remembers its host so that it can still fire
    // events while its handler unwinds.
    owned->m_host = host;
    // The host takes over ownership and decides when to free the window. Without a host, owned
    // frees it when this function returns, so callers must not use the child afterwards.
    if (host) host->ReleaseWindow(std::move(owned));
    RequestRelayout();
    Invalidate();
}

// Relies on DestroyChild erasing the entry it is given; taking the last one avoids shifting the
// rest.
void SWindow::DestroyAllChildren()
{
    while (!m_children.empty()) DestroyChild(m_children.back().get());
}

// Looks at all direct children before going deeper, then searches one child's whole subtree before
// the next child's. A depth of 1 stops at direct children, 2 includes grandchildren, and a
// negative depth has no limit. An empty name finds nothing, so unnamed windows are not matched.
SWindow* SWindow::FindChildByName(std::string_view name, int depth) const
{
    if (depth == 0 || name.empty()) return nullptr;
    for (const auto& c : m_children)
        if (c->m_name == name) return c.get();
    for (const auto& c : m_children)
        if (SWindow* found = c->FindChildByName(name, depth < 0 ? -1 : depth - 1)) return found;
    return nullptr;
}

// Same order and depth rule as FindChildByName. Id 0 is compared like any other, and windows start
// out with it.
SWindow* SWindow::FindChildByID(int id, int depth) const
{
    if (depth == 0) return nullptr;
    for (const auto& c : m_children)
        if (c->m_id == id) return c.get();
    for (const auto& c : m_children)
        if (SWindow* found = c->FindChildByID(id, depth < 0 ? -1 : depth - 1)) return found;
    return nullptr;
}

// The walk starts at the window itself, so a window counts as its own descendant. A null ancestor
// gives false.
bool SWindow::IsDescendantOf(const SWindow* ancestor) const
{
    for (const SWindow* w = this; w; w = w->m_parent)
        if (w == ancestor) return true;
    return false;
}

// Returns false for an unknown name and also for some malformed values, while others fall back to
// a default or to the current value. Subclasses handle their own names first and pass the rest
// here.
bool SWindow::SetAttribute(std::string_view name, std::string_view value)
{
    SApplication* app = SApplication::Get();
    if (name == "name") {
        m_name = std::string(value);
        // The name supplies an id only while none is set, so an explicit id wins whichever of the
        // two attributes comes first.
        if (m_id == 0 && app) m_id = app->NameToID(m_name);
    } else if (name == "id") {
        m_id = ParseInt(value).value_or(m_id);
    } else if (name == "class") {
        if (!app || !app->ApplyStyleClass(*this, value)) return false;
    } else if (name == "pos") {
        if (!m_layout.SetPos(value)) return false;
    } else if (name == "size") {
        if (!m_layout.SetSize(value)) return false;
    } else if (name == "width") {
        m_layout.SetWidth(ParseInt(value).value_or(kSizeContent));
    } else if (name == "height") {
        m_layout.SetHeight(ParseInt(value).value_or(kSizeContent));
    } else if (name == "skin" || name == "bkgndSkin") {
        SSkinObj* skin = app ? app->GetSkin(value) : nullptr;
        if (!skin) return false;
        (name == "skin" ? m_skin : m_bkgndSkin) = skin;
    } else if (name == "text") {
        SetWindowText(app ? app->ResolveString(value) : std::string(value));
    } else if (name == "tip") {
        m_tip = app ? app->ResolveString(value) : std::string(value);
    } else if (name == "inset" || name == "padding" || name == "focusInset") {
        auto v = ParseIntList(value);
        Rect r;
        // Four numbers are left, top, right and bottom; a single "4" sets all four sides to 4.
        // Other counts are refused before a field is touched.
        if (v.size() == 4) r = {v[0], v[1], v[2], v[3]};
        else if (v.size() == 1) r = {v[0], v[0], v[0], v[0]};
        else return false;
        (name == "inset" ? m_inset : name == "padding" ? m_padding : m_focusInset) = r;
    } else if (name == "colorText" || name == "colorTextHover" || name == "colorTextPush" ||
               name == "colorTextDisable" || name == "colorBkgnd") {
        // Without an application, only literal colours in the form ParseColor reads are accepted.
        auto color = app ? app->ResolveColor(value) : ParseColor(value);
        if (!color) return false;
        if (name == "colorText") m_colorText = color;
        else if (name == "colorTextHover") m_colorTextHover = color;
        else if (name == "colorTextPush") m_colorTextPush = color;
        else if (name == "colorTextDisable") m_colorTextDisable = color;
        else m_colorBkgnd = color;
    } else if (name == "font") {
        // Parts missing from the text come from the window's own font, else the parent's, else the
        // application default. The result is stored whole, so later changes to the parent's font
        // no longer reach this window.
        m_font = ParseFont(value, m_font ? *m_font : (m_parent ? m_parent->GetFont() : app ? app->DefaultFont() : FontSpec{}));
    } else if (name == "textMode") {
        auto mode = ParseInt(value);
        if (!mode) return false;
        m_textMode = static_cast<unsigned>(*mode);
    } else if (name == "align") {
        // Both horizontal flags are cleared first, because "left" is expressed by having neither.
        // The other text flags survive, and an unknown value returns before m_textMode is written.
        unsigned mode = m_textMode.value_or(kTextSingleLine | kTextVCenter) & ~(kTextCenter | kTextRight);
        if (value == "center") mode |= kTextCenter;
        else if (value == "right") mode |= kTextRight;
        else if (value != "left") return false;
        m_textMode = mode;
    } else if (name == "alpha") {
        // "300" becomes 255 and "-5" becomes 0; text that is no number means fully opaque.
        m_alpha = static_cast<std::uint8_t>(std::clamp(ParseInt(value).value_or(255), 0, 255));
    } else if (name == "visible" || name == "show") {
        // Text without a leading number reads as 0, so "true" hides the window; the other flags
        // read this way behave alike.
        SetVisible(ParseIntPrefix(value) != 0);
    } else if (name == "enable") {
        EnableWindow(ParseIntPrefix(value) != 0);
    } else if (name == "checked") {
        SetCheck(ParseIntPrefix(value) != 0);
    } else if (name == "focusable") {
        m_focusable = ParseIntPrefix(value) != 0;
    } else if (name == "maxWidth") {
        m_maxWidth = ParseInt(value).value_or(-1);
    } else if (name == "layout") {
        m_layoutVBox = value == "vbox";
    } else if (name == "interval") {
        m_interval = ParseInt(value).value_or(0);
    } else if (name == "cache" || name == "cursor" || name == "drawFocusRect" || name == "margin-x" ||
               name == "margin-y" || name == "margin" || name == "trCtx" || name == "fontHover" ||
               name == "dotted" || name == "multiLines" || name == "transParent" || name == "moodItemLayout") {
        // Accepted for the layouts' sake; drawing here needs nothing of them.
    } else {
        return false;
    }
    return true;
}

Rect SWindow::GetClientRect() const
{
    return m_rect.Deflate(m_padding.left, m_padding.top, m_padding.right, m_padding.bottom);
}

Rect SWindow::InsetRect() const
{
    return m_rect.Deflate(m_inset.left, m_inset.top, m_inset.right, m_inset.bottom);
}

Size SWindow::GetDesiredSize()
{
    Size size;
    if (!m_children.empty()) {
        // Lay the children out against a provisional origin and take their
        // bounding box.
        Rect saved = m_rect;
        // With the origin at 0,0, a child's right and bottom edges already include the left and
        // top padding, so only the opposite sides are added below. With padding 10, a child 50
        // wide at the client area's left edge ends at 60, giving a width of 70.
        m_rect = {0, 0, 100000, 100000};
        UpdateChildrenLayout();
        for (const auto& c : m_children) {
            if (!c->IsVisible()) continue;
            size.cx = std::max(size.cx, c->m_rect.right);
            size.cy = std::max(size.cy, c->m_rect.bottom);
        }
        // Only this window's rectangle is restored. The children keep their provisional places
        // until UpdateChildrenLayout runs again on the final rectangle.
        m_rect = saved;
        size.cx += m_padding.right;
        size.cy += m_padding.bottom;
    } else if (!m_text.empty()) {
        Size text = SRenderTarget::MeasureText(m_text, GetFont(), m_maxWidth);
        size = {text.cx + m_inset.left + m_inset.right, text.cy + m_inset.top + m_inset.bottom};
    }
    // The skin's size acts as a minimum. The m_maxWidth cap comes after it and so can make the
    // window narrower than its skin.
    if (m_skin) {
        Size s = m_skin->GetSkinSize();
        size.cx = std::max(size.cx, s.cx);
        size.cy = std::max(size.cy, s.cy);
    }
    if (m_maxWidth > 0) size.cx = std::min(size.cx, m_maxWidth);
    return size;
}

void SWindow::Move(const Rect& rect)
{
    // Invalidate uses m_rect, so it runs once for the area being left and again for the new one.
    // The children are laid out only after m_rect is set, since their places derive from it.
    Invalidate();
    m_rect = rect;
    UpdateChildrenLayout();
    Invalidate();
}

void SWindow::UpdateChildrenLayout()
{
    Rect area = GetClientRect();
    std::optional<Rect> prev;
    for (const auto& c : m_children) {
        // A hidden child takes no room and does not become prev, so the next visible one is placed
        // against the last visible one.
        if (!c->IsVisible()) continue;
        Rect r;
        if (m_layoutVBox) {
            // Children stacked top to bottom, each as wide as it wants.
            Size s = c->GetDesiredSize();
            // The interval goes between children, not before the first: with interval 5, top 0 and
            // heights of 20, the tops are 0, 25 and 50.
            int top = prev ? prev->bottom + m_interval : area.top;
            r = {area.left, top, area.left + s.cx, top + s.cy};
        } else {
            r = c->m_layout.Compute(area, prev, [&c] { return c->GetDesiredSize(); });
        }
        c->m_rect = r;
        // Needed even when the rectangle is unchanged, because measuring may have left the
        // grandchildren at provisional positions.
        c->UpdateChildrenLayout();
        prev = r;
    }
}

void SWindow::RequestRelayout()
{
    if (SHostWnd* host = GetHost()) host->RequestRelayout();
}

void SWindow::ModifyState(unsigned add, unsigned remove)
{
    unsigned old = m_state;
    // Removal comes before adding, so a bit named in both ends up set. If the result equals the
    // old state, nobody is notified.
    m_state = (m_state & ~remove) | add;
    if (old == m_state) return;
    OnStateChanged(old, m_state);
    accessibility::StateChanged(this, old, m_state);
    Invalidate();
    EventStateChanged args(this, old, m_state);
    // Fired last, with the new state already stored, because a handler may take this window out of
    // the tree.
    FireEvent(args);
}

bool SWindow::IsVisible(bool checkParents) const
{
    for (const SWindow* w = this; w; w = checkParents ? w->m_parent : nullptr)
        if (w->m_state & kStateInvisible) return false;
    return true;
}

void SWindow::SetVisible(bool visible)
{
    ModifyState(visible ? 0 : kStateInvisible, visible ? kStateInvisible : 0);
    // Hidden windows take part in no layout, so the siblings may have to move. The request is made
    // even if the visibility was already as asked.
    RequestRelayout();
}

bool SWindow::IsDisabled(bool checkParents) const
{
    for (const SWindow* w = this; w; w = checkParents ? w->m_parent : nullptr)
        if (w->m_state & kStateDisabled) return true;
    return false;
}

void SWindow::EnableWindow(bool enable)
{
    ModifyState(enable ? 0 : kStateDisabled, enable ? kStateDisabled : 0);
}

void SWindow::SetCheck(bool checked)
{
    ModifyState(checked ? kStateChecked : 0, checked ? 0 : kStateChecked);
}

void SWindow::SetWindowText(std::string_view text)
{
    // Compared before the text is overwritten, so accessibility hears of real changes only;
    // relayout and repaint are requested regardless.
    const bool changed = m_text != text;
    m_text = std::string(text);
    if (changed) accessibility::NameChanged(this);
    RequestRelayout();
    Invalidate();
}

void SWindow::SetSkin(SSkinObj* skin)
{
    m_skin = skin;
    Invalidate();
}

void SWindow::Invalidate()
{
    if (SHostWnd* host = GetHost()) host->InvalidateRect(m_rect);
}

int SWindow::SkinStateIndex() const
{
    // The first match wins: a disabled window under the mouse uses the disabled frame.
    if (m_state & kStateDisabled) return kSkinDisabled;
    if (m_state & kStatePushed) return kSkinPushed;
    if (m_state & kStateHover) return kSkinHover;
    return kSkinNormal;
}

void SWindow::PaintTree(SRenderTarget& rt)
{
    // Skips the whole subtree as well, so children of a window with an empty rectangle are not
    // painted.
    if (!IsVisible() || m_rect.IsEmpty()) return;
    bool faded = m_alpha != 255;
    if (faded) rt.PushOpacity(m_alpha);
    rt.PushClip(m_rect);
    OnPaint(rt);
    // Later children paint over earlier ones, inside this window's clip and opacity. The overlay
    // follows while both still apply, and they are popped in the reverse order of their pushes.
    for (const auto& c : m_children) c->PaintTree(rt);
    OnPaintOverlay(rt);
    rt.PopClip();
    if (faded) rt.PopOpacity();
}

FontSpec SWindow::GetFont() const
{
    if (m_font) return *m_font;
    if (m_parent) return m_parent->GetFont();
    SApplication* app = SApplication::Get();
    return app ? app->DefaultFont() : FontSpec{};
}

Color SWindow::TextColor() const
{
    // A state counts only if its colour is set: a disabled, hovered window without a disabled
    // colour takes the hover colour. The parent is not asked, and opaque black is the last resort.
    if ((m_state & kStateDisabled) && m_colorTextDisable) return *m_colorTextDisable;
    if ((m_state & kStatePushed) && m_colorTextPush) return *m_colorTextPush;
    if ((m_state & kStateHover) && m_colorTextHover) return *m_colorTextHover;
    if (m_colorText) return *m_colorText;
    return Color{0xFF000000u};
}

void SWindow::OnPaint(SRenderTarget& rt)
{
    // Painted from back to front: colour, background skin, skin, then text.
    if (m_colorBkgnd) rt.FillRect(m_rect, *m_colorBkgnd);
    if (m_bkgndSkin) m_bkgndSkin->Draw(rt, m_rect, SkinStateIndex());
    if (m_skin) m_skin->Draw(rt, m_rect, SkinStateIndex());
    PaintText(rt);
}

void SWindow::PaintText(SRenderTarget& rt) const
{
    if (!m_text.empty())
        rt.DrawText(m_text, InsetRect(), m_textMode.value_or(kTextLeft | kTextWordBreak), GetFont(), TextColor());
}

SWindow* SWindow::HitTest(Point pt)
{
    if (!IsVisible() || !m_rect.Contains(pt)) return nullptr;
    // Runs against the painting order, so the topmost of overlapping children gets the point.
    // Parts of a child outside this window are not hit, just as they are clipped when painted.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        if (SWindow* hit = (*it)->HitTest(pt)) return hit;
    return this;
}

void SWindow::Subscribe(int code, EventHandler handler)
{
    // Several handlers may share a code; the multimap keeps them in the order they subscribed.
    m_handlers.emplace(code, std::move(handler));
}

bool SWindow::FireEvent(EventArgs& args)
{
    args.idFrom = m_id;
    args.nameFrom = m_name;
    SHostWnd* host = GetHost();
    // Keeps this window alive if a handler destroys it.
    auto guard = host ? host->BeginDispatch() : SHostWnd::DispatchGuard{};
    auto range = m_handlers.equal_range(args.code);
    // Copying fixes the list for this event: a handler subscribed for the same code during the
    // loop is first called at the next one.
    std::vector<EventHandler> handlers;
    for (auto it = range.first; it != range.second; ++it) handlers.push_back(it->second);
    for (auto& handler : handlers) {
        // One handler's true does not stop the others; it only keeps the event from going on to
        // the host.
        if (handler(args)) args.handled = true;
    }
    if (host && !args.handled) args.handled = host->OnFireEvent(args);
    return args.handled;
}

bool SWindow::FireCommand()
{
    EventCmd args(this);
    return FireEvent(args);
}

} // namespace pd7
