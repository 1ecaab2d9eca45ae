#pragma once
// SHostWnd: one native, frameless, translucent top-level window built from
// a layout resource, that hosts a tree of SWindows and draws it entirely
// itself. It speaks Win32-shaped messages with the program's numbers, has
// timers by id, and is moved by dragging its "caption" child.
#include "toolkit/controls/SWindow.h"
#include "toolkit/core/Messages.h"
#include "toolkit/host/SMessageLoop.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QIcon;
class QObject;
class QImage;
class QPainter;
class QRegion;
class QWidget;
namespace pugi {
class xml_node;
}
class QTimer;

namespace pd7 {

class OutlineFile;
using LRESULT = std::intptr_t;

enum ShowCommand {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_SHOWNA = 8,
    SW_RESTORE = 9
};

// SetWindowPos flags (Win32 values).
constexpr unsigned SWP_NOSIZE = 0x0001;
constexpr unsigned SWP_NOMOVE = 0x0002;
constexpr unsigned SWP_NOZORDER = 0x0004;
constexpr unsigned SWP_NOACTIVATE = 0x0010;
constexpr unsigned SWP_SHOWWINDOW = 0x0040;

// What WM_WINDOWPOSCHANGING carries: the handler may change it.
struct WINDOWPOS {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    unsigned flags = 0;
};

class HostWidget;

class SHostWnd {
public:
    explicit SHostWnd(std::string layoutName);
    SHostWnd(const SHostWnd&) = delete;
    SHostWnd& operator=(const SHostWnd&) = delete;
    virtual ~SHostWnd();

    // Builds the tree from the layout and makes the (hidden) native window.
    // owner: the window this one belongs to (kept above it), or 0.
    bool CreateHost(HWND owner = 0);
    // For hosts made from a template document rather than a resource.
    bool CreateHostFromXml(const pugi::xml_node& soui, HWND owner = 0);
    // Before the host is created: a bubble that only shows something. No
    // window manager handles it, so none can take its place on top, dim it,
    // hide it or give it the focus.
    void MakeTipWindow() { m_tipWindow = true; }
    HWND Handle() const { return m_hwnd; }
    bool IsWindow() const { return m_widget != nullptr; }
    bool IsAppMain() const { return m_appMain; }
    SWindow* Root() const { return m_root.get(); }
    SWindow* FindChildByName(std::string_view name) const;
    SWindow* FindChildByID(int id) const;
    template <class T> T* FindChildByName2(std::string_view name) const
    {
        return dynamic_cast<T*>(FindChildByName(name));
    }
    const std::string& Title() const { return m_title; }
    // The window's title as the desktop shows it (taskbar, window list).
    void SetTitle(std::string title);
    // The native window id (X11), 0 before one exists.
    unsigned long NativeId() const;
    // The Qt widget behind the window, for the desktop's own dialogs to
    // belong to; null before one exists.
    QWidget* NativeWidget() const;
    // The host behind a native window of the program, or null.
    static SHostWnd* FromNativeWidget(const QObject* widget);
    // Assistive tools present the window as an alert (message boxes).
    virtual bool IsAlert() const { return false; }

    // --- messages -----------------------------------------------------------
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // Override to handle messages first; return true when handled.
    virtual bool ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Events that windows of this host fire and their subscribers left.
    virtual bool OnFireEvent(EventArgs& args);

    void SetTimer(UINT id, UINT elapseMs);
    void KillTimer(UINT id);
    bool HasTimer(UINT id) const;

    // --- native window ------------------------------------------------------
    void ShowWindow(int command);
    bool IsVisible() const;
    bool IsIconic() const;
    void SetForeground();
    void SetTopMost(bool topMost);
    bool IsTopMost() const;
    void CenterOnWorkArea();
    void MoveTo(int x, int y);
    // Moves and sizes the native window (and the root). The host first
    // gets WM_WINDOWPOSCHANGING with the WINDOWPOS, which it may change.
    void SetWindowPos(int x, int y, int cx, int cy, unsigned flags);
    // Sizes the window to its root's natural size (hosts whose layout is
    // sized to content), through SetWindowPos without moving it.
    void FitToContent();
    // A window that takes no mouse or key input while a modal dialog it
    // owns is open; its messages, timers and the tray icon keep working.
    void BlockInput(bool blocked) { m_inputBlocked = blocked; }
    bool IsInputBlocked() const { return m_inputBlocked; }
    Rect ScreenRect() const;
    Point ClientToScreen(Point pt) const;
    static Point CursorPos();
    // Shrinks towards the centre and fades out over ms, then returns.
    void AnimateHide(int ms);
    // Destroys the native window (a wndType "appMain" host ends the loop).
    void DestroyWindow();

    // --- for the windows of the tree ----------------------------------------
    struct DispatchGuard {
        DispatchGuard() = default;
        explicit DispatchGuard(SHostWnd* h);
        DispatchGuard(DispatchGuard&& o) noexcept : host(o.host) { o.host = nullptr; }
        DispatchGuard& operator=(DispatchGuard&&) = delete;
        ~DispatchGuard();
        SHostWnd* host = nullptr;
    };
    DispatchGuard BeginDispatch() { return DispatchGuard(this); }
    void ReleaseWindow(std::unique_ptr<SWindow> window);
    void OnWindowGone(SWindow* window);
    void InvalidateRect(const Rect& rect);
    void RequestRelayout();
    void UpdateLayoutNow();
    void SetFocus(SWindow* window);
    // Whether the focus came from the keyboard (Tab, the arrows): only then
    // the focused control carries the focus mark.
    bool FocusShown() const { return m_focusShown; }
    // Text typed or committed by an input method, for the focused text field.
    void TextInput(const std::string& text);
    // Lets files from a file manager be dropped on the window; they reach
    // OnDropFiles.
    void AcceptFileDrops(bool accept);
    SWindow* GetFocus() const { return m_focus; }
    SWindow* GetCapture() const { return m_capture; }
    void SetCapture(SWindow* window) { m_capture = window; }
    void StartFrames(SWindow* window);
    void StopFrames(SWindow* window);
    // Paints the whole tree into an image file (tests and screenshots).
    bool SaveSnapshot(const std::string& pngPath);
    // Paints the whole tree into an image of the window's size, through a
    // render target the caller may supply (tests that look at what each
    // text was drawn on pass their own).
    using TargetFactory = std::function<std::unique_ptr<SRenderTarget>(QPainter&)>;
    QImage Snapshot(const TargetFactory& makeTarget = {});
    // A translucent host without a compositor is cut to its visible area
    // (see WindowShape.h); with one it keeps its whole rectangle.
    void UpdateShape();
    bool IsShaped() const;
    // Keeps the window's outline in file between runs: a later start shapes
    // the window with it before mapping it, and checks it against the skins
    // once the first frame is painted (rewriting the file when it differs).
    void KeepOutlineIn(std::string file);
    bool KeptOutlineUnchecked() const { return m_outlineToCheck; }

protected:
    virtual void OnInitDialog() {}
    // Default close: destroy the window.
    virtual void OnClose() { DestroyWindow(); }
    // Local files dropped on the window (see AcceptFileDrops).
    virtual void OnDropFiles(const std::vector<std::string>& /*paths*/) {}
    // A key that neither the focused control nor the window took.
    virtual void OnKeyNotTaken(int /*vk*/) {}

private:
    friend class HostWidget;
    bool ApplyHostAttribute(std::string_view name, std::string_view value);
    QIcon WindowIcon() const;
    void Paint(SRenderTarget& rt);
    void MouseMove(Point pt);
    void MouseLeave();
    void ButtonDown(Point pt, bool left);
    void ButtonUp(Point pt, bool left);
    void Wheel(Point pt, int delta);
    void KeyDown(int vk);
    bool Navigate(int vk);
    void MoveFocus(bool forward);
    void MoveInGroup(int vk);
    void FocusByKey(SWindow* window);
    void PaintFocusMark(SRenderTarget& rt);
    void FlushReleased();
    void SetHover(SWindow* w);
    void FrameTick();
    QRegion ComputeOutline();
    std::string OutlineKey() const;
    void CheckKeptOutline();
    void KeepOutline(const std::string& key, const QRegion& outline);

    std::string m_layoutName;
    std::string m_title;
    std::string m_name;
    HWND m_hwnd = 0;
    std::unique_ptr<SWindow> m_root;
    std::unique_ptr<HostWidget> m_widget;
    std::map<UINT, std::unique_ptr<QTimer>> m_timers;
    std::unique_ptr<QTimer> m_frameTimer;
    std::vector<SWindow*> m_frameClients;
    std::vector<std::unique_ptr<SWindow>> m_released;
    int m_dispatchDepth = 0;
    SWindow* m_hover = nullptr;
    SWindow* m_capture = nullptr;
    SWindow* m_focus = nullptr;
    bool m_focusShown = false;
    // The control last focused in each group of controls (a mood page), so
    // that Tab comes back to it.
    std::map<const SWindow*, SWindow*> m_groupFocus;
    bool m_relayout = true;
    bool m_appMain = false;
    bool m_toolWindow = false;
    bool m_tipWindow = false;
    bool m_translucent = false;
    bool m_sendWheel2Hover = false;
    bool m_topMost = false;
    int m_width = 0;
    int m_height = 0;
    std::string m_smallIcon;
    std::string m_bigIcon;
    bool m_dragging = false;
    bool m_acceptDrops = false;
    bool m_inputBlocked = false;
    std::unique_ptr<OutlineFile> m_outlineFile;
    bool m_outlineChecked = false;
    bool m_outlineToCheck = false;
    Point m_dragOrigin;
    Point m_windowOrigin;
};

} // namespace pd7
