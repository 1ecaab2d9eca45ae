#pragma once
// SWindow: a light window in a host's tree. It owns its children, lays them
// out from the layout syntax, draws its skin and text, takes mouse and key
// input from its host, and fires events to its subscribers and then to the
// host.
#include "toolkit/core/Attr.h"
#include "toolkit/core/Events.h"
#include "toolkit/core/Geometry.h"
#include "toolkit/layout/LayoutRule.h"
#include "toolkit/render/SRenderTarget.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pd7 {

class SHostWnd;
class SSkinObj;

constexpr unsigned kStateNormal = 0;
constexpr unsigned kStateHover = 1;
constexpr unsigned kStatePushed = 2;
constexpr unsigned kStateChecked = 4;
constexpr unsigned kStateInvisible = 8;
constexpr unsigned kStateDisabled = 16;

class SWindow {
public:
    using EventHandler = std::function<bool(EventArgs&)>;

    SWindow();
    SWindow(const SWindow&) = delete;
    SWindow& operator=(const SWindow&) = delete;
    virtual ~SWindow();

    // --- identity -------------------------------------------------------
    int GetID() const { return m_id; }
    void SetID(int id) { m_id = id; }
    const std::string& GetName() const { return m_name; }
    // The XML tag it was made for and its base kinds ("pd7button",
    // "imgbtn", "button", "window"); set by the factory.
    void SetClassChain(std::vector<std::string> chain) { m_classChain = std::move(chain); }
    bool IsClass(std::string_view kind) const;
    const std::string& Tag() const;

    // --- tree -----------------------------------------------------------
    SWindow* GetParent() const { return m_parent; }
    SHostWnd* GetHost() const;
    void SetHost(SHostWnd* host) { m_host = host; }
    SWindow* InsertChild(std::unique_ptr<SWindow> child);
    // Takes a child out of the tree. While any window of the host is
    // handling an event or message, the child is only detached and is freed
    // when that handling has returned.
    void DestroyChild(SWindow* child);
    void DestroyAllChildren();
    const std::vector<std::unique_ptr<SWindow>>& Children() const { return m_children; }
    SWindow* FindChildByName(std::string_view name, int depth = -1) const;
    SWindow* FindChildByID(int id, int depth = -1) const;
    template <class T> T* FindChildByName2(std::string_view name) const
    {
        return dynamic_cast<T*>(FindChildByName(name));
    }
    bool IsDescendantOf(const SWindow* ancestor) const;

    // --- attributes -------------------------------------------------------
    // False when the window does not know the attribute.
    virtual bool SetAttribute(std::string_view name, std::string_view value);
    // Called once all attributes and children of an XML element are set.
    virtual void OnInitFinished() {}

    // --- layout -----------------------------------------------------------
    LayoutRule& Layout() { return m_layout; }
    const Rect& GetWindowRect() const { return m_rect; }
    Rect GetClientRect() const;
    // Where the keyboard's focus mark goes: the window less its focusInset
    // (art with a glow around its body gets the mark round the body).
    Rect FocusRect() const { return m_rect.Deflate(m_focusInset.left, m_focusInset.top, m_focusInset.right, m_focusInset.bottom); }
    // The natural size: text, skin or children, plus insets.
    virtual Size GetDesiredSize();
    void Move(const Rect& rect);
    // Places every child from its layout description (recursively).
    virtual void UpdateChildrenLayout();
    void RequestRelayout();

    // --- state ------------------------------------------------------------
    unsigned GetState() const { return m_state; }
    // Fires the state-changed event when the state changes.
    void ModifyState(unsigned add, unsigned remove);
    bool IsVisible(bool checkParents = false) const;
    void SetVisible(bool visible);
    bool IsDisabled(bool checkParents = false) const;
    void EnableWindow(bool enable);
    bool IsChecked() const { return (m_state & kStateChecked) != 0; }
    void SetCheck(bool checked);
    virtual bool IsFocusable() const { return m_focusable; }
    // Whether the control shows itself as on, as assistive tools are told:
    // a checked box, or a button marked as the one playing.
    virtual bool IsMarkedOn() const { return IsChecked(); }

    // --- text and look ----------------------------------------------------
    const std::string& GetWindowText() const { return m_text; }
    // The text it shows, as assistive tools read it: a field that draws a
    // value (a hotkey) shows more than its window text.
    virtual std::string ShownText() const { return m_text; }
    virtual void SetWindowText(std::string_view text);
    const std::string& GetToolTipText() const { return m_tip; }
    SSkinObj* GetSkin() const { return m_skin; }
    void SetSkin(SSkinObj* skin);
    std::uint8_t GetAlpha() const { return m_alpha; }

    // --- painting ---------------------------------------------------------
    void Invalidate();
    void PaintTree(SRenderTarget& rt);
    virtual void OnPaint(SRenderTarget& rt);
    // Drawn after the children (scroll bars, focus marks).
    virtual void OnPaintOverlay(SRenderTarget&) {}
    // Skin frame for the current state.
    virtual int SkinStateIndex() const;

    // --- input (points in host client coordinates) ------------------------
    virtual SWindow* HitTest(Point pt);
    virtual void OnMouseEnter() { ModifyState(kStateHover, 0); }
    virtual void OnMouseLeave() { ModifyState(0, kStateHover | kStatePushed); }
    virtual void OnMouseMove(Point) {}
    virtual void OnLButtonDown(Point) {}
    virtual void OnLButtonUp(Point) {}
    virtual void OnRButtonDown(Point) {}
    // True when the wheel was used; false lets the parent try.
    virtual bool OnMouseWheel(Point, int /*delta*/) { return false; }
    virtual bool OnKeyDown(int /*vk*/) { return false; }
    // Text fields: typed and input-method text reaches the focused window
    // through OnTextInput, and its keys come before any message filter.
    virtual bool WantsTextInput() const { return false; }
    virtual void OnTextInput(std::string_view /*text*/) {}
    virtual void OnSetFocus() {}
    virtual void OnKillFocus() {}
    // Animation frames (about 60 a second) for windows that asked for them.
    virtual void OnNextFrame() {}

    // --- events -----------------------------------------------------------
    void Subscribe(int code, EventHandler handler);
    // Subscribers first, then the host's event handler. True when handled.
    bool FireEvent(EventArgs& args);
    bool FireCommand();

    // Font and text colours, resolved through the parent when not set.
    FontSpec GetFont() const;
    Color TextColor() const;

protected:
    virtual void OnStateChanged(unsigned /*oldState*/, unsigned /*newState*/) {}
    Rect InsetRect() const;
    // The window's text as OnPaint draws it, for those who draw their own
    // ground under it.
    void PaintText(SRenderTarget& rt) const;

    SWindow* m_parent = nullptr;
    SHostWnd* m_host = nullptr;
    std::vector<std::unique_ptr<SWindow>> m_children;
    std::vector<std::string> m_classChain;
    std::string m_name;
    int m_id = 0;

    LayoutRule m_layout;
    Rect m_rect;
    Rect m_inset;
    Rect m_padding;
    Rect m_focusInset;

    unsigned m_state = kStateNormal;
    bool m_focusable = false;
    std::string m_text;
    std::string m_tip;
    SSkinObj* m_skin = nullptr;
    SSkinObj* m_bkgndSkin = nullptr;
    std::uint8_t m_alpha = 255;
    std::optional<Color> m_colorText;
    std::optional<Color> m_colorTextHover;
    std::optional<Color> m_colorTextPush;
    std::optional<Color> m_colorTextDisable;
    std::optional<Color> m_colorBkgnd;
    std::optional<FontSpec> m_font;
    std::optional<unsigned> m_textMode;
    int m_maxWidth = -1;
    bool m_layoutVBox = false;
    int m_interval = 0;

private:
    std::multimap<int, EventHandler> m_handlers;
};

} // namespace pd7
