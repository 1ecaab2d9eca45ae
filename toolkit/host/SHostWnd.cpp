/*
 * Runs a top-level window whose controls the program draws itself: one native Qt widget passes
 * input and paint requests to the host, which finds the control concerned in its own tree.
 * Creation builds the tree, registers the handle and makes the widget before WM_INITDIALOG is
 * sent. Input and messages run under a dispatch guard, and controls released meanwhile are kept
 * until the outermost guard ends. Layout is lazy: a request sets a flag, which painting and input
 * settle before they use positions. A translucent window is cut to its outline by a mask when no
 * compositor runs.
 */
#include "toolkit/host/SHostWnd.h"

#include "platform/DebugOutput.h"
#include "toolkit/SApplication.h"
#include "toolkit/controls/SScrollView.h"
#include "toolkit/controls/STabCtrl.h"
#include "toolkit/host/Accessibility.h"
#include "toolkit/host/KeyMap.h"
#include "toolkit/host/OutlineFile.h"
#include "toolkit/host/SHostDialog.h"
#include "toolkit/host/WindowShape.h"
#include "toolkit/render/SImage.h"
#include "toolkit/res/ResourceStore.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <pugixml.hpp>

namespace pd7 {
namespace {

// Paints what makes a window's outline: its skins and fills, no text.
class OutlineTarget : public SRenderTarget {
public:
    using SRenderTarget::SRenderTarget;
    void DrawText(std::string_view, const Rect&, unsigned, const FontSpec&, Color) override {}
};

} // namespace

// The native side of a host: input and painting go straight to SHostWnd.
class HostWidget : public QWidget {
public:
    HostWidget(SHostWnd& host, QWidget* owner, Qt::WindowFlags flags) : QWidget(owner, flags), m_host(host)
    {
        // Without tracking, Qt reports moves only while a button is held, and hover and tips would
        // not follow the cursor.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        m_tipTimer.setSingleShot(true);
        m_tipTimer.setInterval(500);
        QObject::connect(&m_tipTimer, &QTimer::timeout, [this] { ShowTip(); });
        m_outlineCheck.setSingleShot(true);
        QObject::connect(&m_outlineCheck, &QTimer::timeout, [this] { m_host.CheckKeptOutline(); });
    }

    // The window object is going away before this widget (which is deleted
    // from the queue): from now on it takes no event that would reach it.
    void Detach()
    {
        m_detached = true;
        m_tipTimer.stop();
        m_outlineCheck.stop();
    }

    // Null once the window object is going away.
    SHostWnd* Host() const { return m_detached ? nullptr : &m_host; }

    void HoverChanged(const std::string& tip)
    {
        m_tip = tip;
        // A tip shown for the control just left goes at once, and start() on a running timer
        // begins the 500 ms again, so a tip appears only after the cursor has settled on one
        // control.
        QToolTip::hideText();
        if (tip.empty()) m_tipTimer.stop();
        else m_tipTimer.start();
    }

protected:
    bool event(QEvent* e) override
    {
        // A detached widget may outlive its host, so no handler that uses m_host may run any more.
        // The deferred delete has to get through, since deleteLater relies on it to free the
        // widget.
        if (m_detached && e->type() != QEvent::DeferredDelete) {
            e->ignore();
            return false;
        }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Source mode replaces the old pixels with transparent ones; painted the normal way, a
        // transparent fill would leave them as they were. Normal blending is set again before the
        // controls draw.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        SRenderTarget rt(painter);
        m_host.Paint(rt);
        // Once this frame is out (its skins are decoded now), the kept outline
        // is checked against them.
        if (m_host.m_outlineToCheck && !m_outlineCheck.isActive()) m_outlineCheck.start(0);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (m_host.m_inputBlocked) return;
        if (m_host.m_dragging) {
            // Screen coordinates, because positions within the widget shift as it moves. The
            // window keeps its distance from the cursor: started at x 200 with the press at 250, a
            // cursor at 260 puts it at 200 + 260 - 250 = 210.
            QPoint g = e->globalPosition().toPoint();
            move(m_host.m_windowOrigin.x + g.x() - m_host.m_dragOrigin.x,
                 m_host.m_windowOrigin.y + g.y() - m_host.m_dragOrigin.y);
            return;
        }
        m_host.MouseMove(Pt(e));
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (m_host.m_inputBlocked) return;
        if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) {
            QPoint g = e->globalPosition().toPoint();
            m_lastGlobal = {g.x(), g.y()};
            m_host.ButtonDown(Pt(e), e->button() == Qt::LeftButton);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (m_host.m_inputBlocked) return;
        // A press that began a drag reached no control, so its release must reach none either.
        if (e->button() == Qt::LeftButton && m_host.m_dragging) {
            m_host.m_dragging = false;
            return;
        }
        if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
            m_host.ButtonUp(Pt(e), e->button() == Qt::LeftButton);
    }
    void leaveEvent(QEvent*) override { m_host.MouseLeave(); }
    // The mask is settled as the window is shown, since the outline kept in a file may spare
    // painting it first.
    void showEvent(QShowEvent*) override { m_host.UpdateShape(); }
    void wheelEvent(QWheelEvent* e) override
    {
        if (m_host.m_inputBlocked) return;
        QPoint p = e->position().toPoint();
        m_host.Wheel({p.x(), p.y()}, e->angleDelta().y());
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (m_host.m_inputBlocked) return;
        int vk = VirtualKeyFromQt(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
        // With a layout whose letters are not Latin, Qt's key code has no match in the table; the
        // X keycode then still leads to a virtual key.
        if (!vk) vk = VirtualKeyFromNative(e->nativeScanCode());
        unsigned flags = ((e->modifiers() & Qt::AltModifier) ? 1u : 0u) | ((e->modifiers() & Qt::ControlModifier) ? 2u : 0u) |
                         ((e->modifiers() & Qt::ShiftModifier) ? 4u : 0u);
        // Lives until the end of this handler, so message filters and Navigate see the modifiers
        // of this event even if the keys were let go before it was handled.
        KeyEventModifiers marked(flags);
        if (vk) m_host.KeyDown(vk);
        // Typed text for a text field; shortcuts (Ctrl, Alt) type nothing.
        const QString text = e->text();
        // Keys such as Backspace or Return carry control characters as text; isPrint keeps them
        // out, as they were already handled by KeyDown.
        if (!text.isEmpty() && text.front().isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            m_host.TextInput(text.toStdString());
    }
    void inputMethodEvent(QInputMethodEvent* e) override
    {
        if (m_host.m_inputBlocked) return;
        // Only committed text goes in; the text still being composed is not passed on.
        if (!e->commitString().isEmpty()) m_host.TextInput(e->commitString().toStdString());
        e->accept();
    }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override
    {
        SWindow* focus = m_host.GetFocus();
        // Input methods are offered only while the focused control takes text. The cursor
        // rectangle is that of the whole control, not of the caret in it.
        const bool text = focus && focus->WantsTextInput();
        if (query == Qt::ImEnabled) return text;
        if (query == Qt::ImCursorRectangle && text) {
            const Rect& r = focus->GetWindowRect();
            return QRect(r.left, r.top, r.Width(), r.Height());
        }
        return QWidget::inputMethodQuery(query);
    }
    // Tab and Shift+Tab move between the controls the host draws, not
    // between native widgets (there are none inside).
    bool focusNextPrevChild(bool) override { return false; }
    // The window is the one native widget: its activation is the focus of
    // the control focused inside it.
    void changeEvent(QEvent* e) override
    {
        QWidget::changeEvent(e);
        if (e->type() == QEvent::ActivationChange && isActiveWindow() && !m_detached && m_host.m_focus)
            accessibility::FocusMoved(m_host.m_focus);
    }
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (!m_host.m_inputBlocked && !LocalFiles(e->mimeData()).empty()) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        // No second look at the files: Qt sends moves only for a drag that was accepted when it
        // entered.
        if (!m_host.m_inputBlocked) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override
    {
        if (m_host.m_inputBlocked) return;
        std::vector<std::string> files = LocalFiles(e->mimeData());
        if (files.empty()) return;
        e->acceptProposedAction();
        m_host.OnDropFiles(files);
    }
    void closeEvent(QCloseEvent* e) override
    {
        // A close request from the window manager goes through the program's
        // own close handling, which decides whether and how to close.
        e->ignore();
        m_host.PostMessage(WM_CLOSE);
    }

private:
    static std::vector<std::string> LocalFiles(const QMimeData* data)
    {
        std::vector<std::string> files;
        if (!data || !data->hasUrls()) return files;
        // Links to anything but local files are skipped, so a drag of web links alone gives an
        // empty list and is not accepted.
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
        return files;
    }
    static Point Pt(QMouseEvent* e)
    {
        QPoint p = e->position().toPoint();
        return {p.x(), p.y()};
    }
    void ShowTip()
    {
        // Checked again here, as the cursor may have left the window while the timer ran.
        if (!m_tip.empty() && underMouse()) QToolTip::showText(QCursor::pos(), QString::fromStdString(m_tip), this);
    }

    SHostWnd& m_host;
    bool m_detached = false;
    QTimer m_tipTimer;
    QTimer m_outlineCheck;
    std::string m_tip;
    Point m_lastGlobal;
};

SHostWnd::DispatchGuard::DispatchGuard(SHostWnd* h) : host(h) { ++host->m_dispatchDepth; }
// Guards nest, as when ButtonUp calls MouseMove: the depth goes 1, 2, 1, 0, and only the last step
// frees the released controls. Until then, code further up the stack may still be running in one
// of them.
SHostWnd::DispatchGuard::~DispatchGuard()
{
    if (!host) return;
    if (--host->m_dispatchDepth == 0) host->FlushReleased();
}

SHostWnd::SHostWnd(std::string layoutName) : m_layoutName(std::move(layoutName)) {}

// The order matters: timers go first so that none ticks into a host half taken apart, then the
// controls, while the widget they may still invalidate exists, then the widget itself. The handle
// is given up last.
SHostWnd::~SHostWnd()
{
    m_timers.clear();
    m_frameTimer.reset();
    m_released.clear();
    m_root.reset();
    m_widget.reset();
    if (m_hwnd && SApplication::Get()) SApplication::Get()->MessageLoop().Unregister(m_hwnd);
}

bool SHostWnd::CreateHost(HWND owner)
{
    std::string name = m_layoutName;
    // A bare name is looked up among the layouts: "main" becomes "LAYOUT:main". A name that has a
    // colon already is used as it stands.
    if (name.find(':') == std::string::npos) name = "LAYOUT:" + name;
    pugi::xml_document doc;
    if (!LoadXmlResource(name, doc)) {
        DebugOutput("layout %s not found\n", name.c_str());
        return false;
    }
    return CreateHostFromXml(doc.child("SOUI"), owner);
}

// Makes the tree, the handle and the native widget from a layout, in that order, and then sends
// WM_INITDIALOG. False without an application object, with an empty node or when the widget exists
// already. The attributes are read first, because the window flags and the size depend on them.
bool SHostWnd::CreateHostFromXml(const pugi::xml_node& soui, HWND owner)
{
    SApplication* app = SApplication::Get();
    if (!app || !soui || m_widget) return false;
    for (const auto& a : soui.attributes()) ApplyHostAttribute(a.name(), a.value());

    // A plain window stands in until the layout's root is built, and stays if there is none or
    // building it fails, so the code below can rely on m_root.
    m_root = std::make_unique<SWindow>();
    m_root->SetHost(this);
    if (auto root = soui.child("root")) {
        auto built = app->CreateWindowFromXml(root);
        if (built) {
            m_root = std::move(built);
            m_root->SetHost(this);
        }
    }
    m_hwnd = app->MessageLoop().Register(this);

    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (m_toolWindow) flags |= Qt::Tool;
    // An owner handle that leads to no host, or to one without a widget, makes this an ordinary
    // top-level window.
    SHostWnd* ownerHost = owner ? app->MessageLoop().FromHandle(owner) : nullptr;
    QWidget* ownerWidget = ownerHost ? ownerHost->m_widget.get() : nullptr;
    if (ownerWidget) flags |= Qt::Dialog;
    // Replaces the flags gathered above instead of adding to them: a tip is neither a tool window
    // nor a dialog.
    if (m_tipWindow) flags = Qt::ToolTip | Qt::FramelessWindowHint;
    m_widget = std::make_unique<HostWidget>(*this, ownerWidget, flags);
    m_widget->setAcceptDrops(m_acceptDrops);
    if (m_translucent) {
        m_widget->setAttribute(Qt::WA_TranslucentBackground, true);
        m_widget->setAttribute(Qt::WA_NoSystemBackground, true);
        // One listener for all hosts: a compositor that starts or quits
        // reshapes every translucent window there is then.
        static const bool watching = [] {
            WatchCompositor([] {
                if (SApplication* app = SApplication::Get())
                    for (SHostWnd* host : app->MessageLoop().Hosts()) host->UpdateShape();
            });
            return true;
        }();
        (void)watching;
    }
    m_widget->setWindowTitle(QString::fromStdString(m_title));
    m_widget->setWindowIconText(QString::fromStdString(m_title));
    m_widget->setWindowIcon(WindowIcon());
    Size size{m_width, m_height};
    // Both sides come from the content as soon as one is missing: width 400 without a height does
    // not keep the 400.
    if (size.cx <= 0 || size.cy <= 0) size = m_root->GetDesiredSize();
    m_widget->setFixedSize(std::max(1, size.cx), std::max(1, size.cy));
    m_root->Move({0, 0, size.cx, size.cy});

    auto guard = BeginDispatch();
    SendMessage(WM_INITDIALOG, 0, 0);
    return true;
}

QIcon SHostWnd::WindowIcon() const
{
    // Both sizes, each drawn for its size: the taskbar and the window
    // switcher take the big one, the title and small lists the small one.
    // A layout that names neither gets the program's logo.
    QIcon icon;
    auto add = [&icon](const std::string& nameColonSize) {
        // An icon that cannot be loaded is left out; the other size then has to serve for both.
        SImage image = SImage::FromIcon(nameColonSize);
        if (!image.IsNull()) icon.addPixmap(QPixmap::fromImage(*image.Native()));
    };
    if (m_smallIcon.empty() && m_bigIcon.empty()) {
        add("ICON_LOGO:16");
        add("ICON_LOGO:32");
    } else {
        if (!m_smallIcon.empty()) add(m_smallIcon);
        if (!m_bigIcon.empty()) add(m_bigIcon);
    }
    return icon;
}

// Stores one attribute for creation to use; a later call does not change a widget that exists. An
// unreadable width or height becomes 0, which makes creation take the content's size. The result
// is false for names it does not know, and creation goes on regardless.
bool SHostWnd::ApplyHostAttribute(std::string_view name, std::string_view value)
{
    SApplication* app = SApplication::Get();
    if (name == "title") m_title = app ? app->ResolveString(value) : std::string(value);
    else if (name == "name") m_name = std::string(value);
    else if (name == "width") m_width = ParseInt(value).value_or(0);
    else if (name == "height") m_height = ParseInt(value).value_or(0);
    else if (name == "wndType") m_appMain = value == "appMain";
    else if (name == "toolWindow") m_toolWindow = ParseIntPrefix(value) != 0;
    else if (name == "translucent") m_translucent = ParseIntPrefix(value) != 0;
    else if (name == "sendWheel2Hover") m_sendWheel2Hover = ParseIntPrefix(value) != 0;
    else if (name == "smallIcon") m_smallIcon = std::string(value);
    else if (name == "bigIcon") m_bigIcon = std::string(value);
    else return false; // margin, resizable, frameSize, minSize, trCtx: fixed-size windows need none
    return true;
}

// Asking Qt for the id creates the native window if there is none yet, so this is not a mere query
// on a widget not shown so far.
unsigned long SHostWnd::NativeId() const { return m_widget ? static_cast<unsigned long>(m_widget->winId()) : 0; }

SWindow* SHostWnd::FindChildByName(std::string_view name) const
{
    if (!m_root) return nullptr;
    if (m_root->GetName() == name) return m_root.get();
    return m_root->FindChildByName(name);
}

SWindow* SHostWnd::FindChildByID(int id) const { return m_root ? m_root->FindChildByID(id) : nullptr; }

// Runs the message at once and returns its result. ProcessWindowMessage sees it first; when that
// returns true, the default handling below is skipped, so a host that takes WM_CLOSE there gets no
// OnClose call.
LRESULT SHostWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto guard = BeginDispatch();
    LRESULT result = 0;
    if (ProcessWindowMessage(msg, wParam, lParam, result)) return result;
    switch (msg) {
    case WM_INITDIALOG: OnInitDialog(); break;
    case WM_CLOSE: OnClose(); break;
    case WM_ACTIVATE_REQUEST:
        ShowWindow(SW_SHOWNORMAL);
        SetForeground();
        break;
    default: break;
    }
    return 0;
}

// Queues the message by handle for the message loop instead of running it now. False before the
// host is registered or without an application object.
bool SHostWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    SApplication* app = SApplication::Get();
    return app && m_hwnd && app->MessageLoop().Post(m_hwnd, msg, wParam, lParam);
}

bool SHostWnd::ProcessWindowMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

bool SHostWnd::OnFireEvent(EventArgs&) { return false; }

void SHostWnd::SetTimer(UINT id, UINT elapseMs)
{
    // The connection is made only for a new id. Setting an id again restarts the same timer with
    // the new interval: SetTimer(5, 1000) followed by SetTimer(5, 200) leaves one timer that ticks
    // every 200 ms.
    auto& timer = m_timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, [this, id] {
            // Like WM_TIMER, the tick goes through the message filters.
            MSG msg{m_hwnd, WM_TIMER, id, 0};
            if (SApplication::Get() && SApplication::Get()->MessageLoop().PreTranslate(msg)) return;
            SendMessage(WM_TIMER, id, 0);
        });
    }
    timer->start(static_cast<int>(elapseMs));
}

void SHostWnd::KillTimer(UINT id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    it->second->stop();
    // Not freed here: KillTimer is often called from the timer's own tick.
}

bool SHostWnd::HasTimer(UINT id) const
{
    auto it = m_timers.find(id);
    // A killed timer stays in the map, so finding the id is not enough; it must also be running.
    return it != m_timers.end() && it->second->isActive();
}

void SHostWnd::ShowWindow(int command)
{
    if (!m_widget) return;
    switch (command) {
    case SW_HIDE: m_widget->hide(); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED: m_widget->showMinimized(); break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        // Tips and bubbles: shown without taking the focus from the user.
        m_widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
        m_widget->show();
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        m_widget->showNormal();
        m_widget->raise();
        break;
    default: m_widget->show(); break;
    }
}

bool SHostWnd::IsVisible() const { return m_widget && m_widget->isVisible(); }
bool SHostWnd::IsIconic() const { return m_widget && m_widget->isMinimized(); }

void SHostWnd::SetForeground()
{
    if (!m_widget) return;
    // Owned dialogs stay in front of their owner: while one blocks this
    // window, it is the dialog that comes forward, or the user would face a
    // window that takes no input and no dialog to answer.
    if (m_inputBlocked)
        if (SHostDialog* dialog = SHostDialog::Current(); dialog && dialog != this && dialog->m_widget) {
            dialog->m_widget->raise();
            dialog->m_widget->activateWindow();
            return;
        }
    m_widget->raise();
    m_widget->activateWindow();
}

void SHostWnd::SetTopMost(bool topMost)
{
    if (!m_widget || topMost == m_topMost) return;
    m_topMost = topMost;
    // On the native window itself: changing the widget's flags would unmap
    // and map it again, raising it above the program's own dialogs.
    // The widget's own idea of its flags follows without a new native
    // window, so that showing it again later does not make one either.
    Qt::WindowFlags flags = m_widget->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, topMost);
    m_widget->overrideWindowFlags(flags);
    if (QWindow* window = m_widget->windowHandle()) window->setFlags(flags);
}

bool SHostWnd::IsTopMost() const { return m_topMost; }

void SHostWnd::CenterOnWorkArea()
{
    if (!m_widget) return;
    QScreen* screen = m_widget->screen() ? m_widget->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    // The work area leaves out desktop panels, and its origin counts when there are several
    // screens: an area from x 1920, 1920 wide, puts a window 400 wide at 1920 + 760 = 2680.
    m_widget->move(area.x() + (area.width() - m_widget->width()) / 2, area.y() + (area.height() - m_widget->height()) / 2);
}

void SHostWnd::MoveTo(int x, int y)
{
    if (m_widget) m_widget->move(x, y);
}

// Lets the host adjust the request before it is applied: the handler of WM_WINDOWPOSCHANGING gets
// a pointer to pos and may change position, size and flags, which are read only after it returns.
// The pointer is good for that call alone, as pos lives on this stack frame.
void SHostWnd::SetWindowPos(int x, int y, int cx, int cy, unsigned flags)
{
    if (!m_widget) return;
    WINDOWPOS pos{x, y, cx, cy, flags};
    SendMessage(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!(pos.flags & SWP_NOSIZE)) {
        m_widget->setFixedSize(std::max(1, pos.cx), std::max(1, pos.cy));
        if (m_root) m_root->Move({0, 0, pos.cx, pos.cy});
        // The old mask was cut for the old size and would clip the resized window wrongly.
        UpdateShape();
    }
    if (!(pos.flags & SWP_NOMOVE)) m_widget->move(pos.x, pos.y);
    if (pos.flags & SWP_SHOWWINDOW) ShowWindow(pos.flags & SWP_NOACTIVATE ? SW_SHOWNOACTIVATE : SW_SHOW);
    m_widget->update();
}

void SHostWnd::SetTitle(std::string title)
{
    m_title = std::move(title);
    if (!m_widget) return;
    m_widget->setWindowTitle(QString::fromStdString(m_title));
    m_widget->setWindowIconText(QString::fromStdString(m_title));
}

void SHostWnd::FitToContent()
{
    if (!m_widget || !m_root) return;
    Size size = m_root->GetDesiredSize();
    // SetWindowPos moves the root to its new size, which lays it out just as UpdateLayoutNow
    // would; the pending request is settled by that.
    m_relayout = false;
    // Always through SetWindowPos, so that the host can place itself for
    // the size even when the size stays the same.
    SetWindowPos(0, 0, std::max(1, size.cx), std::max(1, size.cy), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Rect SHostWnd::ScreenRect() const
{
    if (!m_widget) return {};
    QRect g = m_widget->geometry();
    // Right and bottom lie one past the last pixel, so they are not taken from QRect, whose
    // right() is one less: x 10 and width 100 give 110 here, 109 there.
    return {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

Point SHostWnd::ClientToScreen(Point pt) const
{
    if (!m_widget) return pt;
    QPoint g = m_widget->mapToGlobal(QPoint(pt.x, pt.y));
    return {g.x(), g.y()};
}

Point SHostWnd::CursorPos()
{
    QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

// Shrinks and fades the window towards its centre and returns only when it is hidden, running a
// nested loop meanwhile. Halfway (t = 0.5) a window 400 wide is 200 wide at half opacity. Does
// nothing for a window that is not visible or for a duration of 0 or less.
void SHostWnd::AnimateHide(int ms)
{
    if (!m_widget || !m_widget->isVisible() || ms <= 0) return;
    QRect start = m_widget->geometry();
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        double t = std::min(1.0, static_cast<double>(clock.elapsed()) / ms);
        int w = std::max(1, static_cast<int>(start.width() * (1.0 - t)));
        int h = std::max(1, static_cast<int>(start.height() * (1.0 - t)));
        m_widget->setWindowOpacity(1.0 - t);
        m_widget->setGeometry(start.center().x() - w / 2, start.center().y() - h / 2, w, h);
        if (t >= 1.0) loop.quit();
    });
    // The window normally has a fixed size, and Qt would hold setGeometry to it; the limits are
    // loosened so that it can shrink.
    m_widget->setMinimumSize(1, 1);
    m_widget->setMaximumSize(start.size());
    tick.start(15);
    // Timers and painting go on, but user input waits, so no click reaches a window on its way
    // out.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_widget->hide();
}

// Ends only the native side; the host object, its controls and its handle remain. With m_widget
// empty, IsVisible is false, methods that need the widget do nothing, and a second call returns at
// once. Destroying the main window also ends the message loop.
void SHostWnd::DestroyWindow()
{
    if (!m_widget) return;
    m_timers.clear();
    m_widget->hide();
    // Deleted from the queue: DestroyWindow usually runs inside the
    // widget's own event handling.
    HostWidget* widget = m_widget.release();
    widget->Detach();
    widget->deleteLater();
    if (m_appMain && SApplication::Get()) SApplication::Get()->MessageLoop().Quit(0);
}

// Takes over a subtree detached from the tree and frees it when no dispatch is under way. A
// control can thus be removed from within its own handler, whose code still needs the object until
// it returns.
void SHostWnd::ReleaseWindow(std::unique_ptr<SWindow> window)
{
    // Pointers into the detached subtree must not outlive it.
    for (SWindow** p : {&m_hover, &m_capture, &m_focus})
        if (*p && (*p)->IsDescendantOf(window.get())) *p = nullptr;
    m_frameClients.erase(std::remove_if(m_frameClients.begin(), m_frameClients.end(),
                                        [&](SWindow* w) { return w->IsDescendantOf(window.get()); }),
                         m_frameClients.end());
    m_released.push_back(std::move(window));
    if (m_dispatchDepth == 0) FlushReleased();
}

// Only compares addresses and calls nothing on the window, which may be partly destroyed when it
// reports this.
void SHostWnd::OnWindowGone(SWindow* window)
{
    for (SWindow** p : {&m_hover, &m_capture, &m_focus})
        if (*p == window) *p = nullptr;
    m_frameClients.erase(std::remove(m_frameClients.begin(), m_frameClients.end(), window), m_frameClients.end());
}

void SHostWnd::FlushReleased()
{
    // Moved to a local list first: destroying a control may release further ones, which must not
    // be added to the list being emptied.
    auto released = std::move(m_released);
    m_released.clear();
    released.clear();
}

void SHostWnd::InvalidateRect(const Rect& rect)
{
    if (m_widget && !rect.IsEmpty()) m_widget->update(rect.left, rect.top, rect.Width(), rect.Height());
}

// Many requests before the next frame cost one layout: the first sets the flag and asks for a
// repaint, the others return at once.
void SHostWnd::RequestRelayout()
{
    if (m_relayout) return;
    m_relayout = true;
    if (m_widget) m_widget->update();
}

void SHostWnd::UpdateLayoutNow()
{
    if (!m_root) return;
    // Cleared before the layout runs, so that a request made during it stays pending for the next
    // one.
    m_relayout = false;
    m_root->Move(m_root->GetWindowRect());
}

void SHostWnd::Paint(SRenderTarget& rt)
{
    if (m_relayout) UpdateLayoutNow();
    if (m_root) m_root->PaintTree(rt);
    // Drawn last, over the controls. Snapshot paints the tree without it, so the mark gets into
    // neither pictures nor the outline.
    PaintFocusMark(rt);
}

// Paints the controls into an image of the root's size, at least 1 x 1, with nothing drawn left
// transparent. makeTarget may supply another kind of target, as ComputeOutline does to leave out
// text; without it everything is drawn.
QImage SHostWnd::Snapshot(const TargetFactory& makeTarget)
{
    if (!m_root) return {};
    if (m_relayout) UpdateLayoutNow();
    Rect r = m_root->GetWindowRect();
    QImage image(std::max(1, r.Width()), std::max(1, r.Height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is handed out; a QPainter must not be
        // active on it any longer.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        std::unique_ptr<SRenderTarget> rt =
            makeTarget ? makeTarget(painter) : std::make_unique<SRenderTarget>(painter);
        m_root->PaintTree(*rt);
    }
    return image;
}

bool SHostWnd::SaveSnapshot(const std::string& pngPath)
{
    if (!m_root) return false;
    return Snapshot().save(QString::fromStdString(pngPath), "PNG");
}

// Settles the mask of a translucent window. With a compositor real transparency works and a mask
// left from before is removed. Without one the mask comes from the outline: freshly painted, or on
// the first time read from the kept file, if there is one for this key.
void SHostWnd::UpdateShape()
{
    if (!m_widget || !m_root || !m_translucent) return;
    if (CompositorActive()) {
        if (!m_widget->mask().isEmpty()) m_widget->clearMask();
        return;
    }
    // After the first check the skins are decoded, so painting the outline anew, for a new size
    // say, no longer holds up the start.
    if (!m_outlineFile || m_outlineChecked) {
        m_widget->setMask(ComputeOutline());
        return;
    }
    // Painting the outline before the first frame would decode every skin of
    // it before the window could be mapped; the kept one is used instead and
    // checked after that frame.
    const std::string key = OutlineKey();
    if (auto kept = m_outlineFile->Load(key, m_widget->width(), m_widget->height())) {
        m_widget->setMask(*kept);
        m_outlineToCheck = true;
        return;
    }
    const QRegion outline = ComputeOutline();
    m_widget->setMask(outline);
    // This outline was painted just now, so it needs no check after the frame.
    m_outlineChecked = true;
    KeepOutline(key, outline);
}

void SHostWnd::KeepOutline(const std::string& key, const QRegion& outline)
{
    if (!m_outlineFile->Save(key, outline))
        DebugOutput("cannot keep the window's outline in %s\n", m_outlineFile->Path().c_str());
}

// Has its effect from the next UpdateShape on, so it belongs before the window is first shown;
// later the outline would already have been painted.
void SHostWnd::KeepOutlineIn(std::string file)
{
    m_outlineFile = std::make_unique<OutlineFile>(std::move(file));
    m_outlineChecked = false;
}

QRegion SHostWnd::ComputeOutline()
{
    // The outline comes from the skins of the window's frame, which do not
    // change while the window keeps its size. The text drawn over them is
    // left out: it does not make the outline, and drawing it here, before
    // the window is mapped, would load and render the fonts a second time.
    return VisibleRegion(Snapshot([](QPainter& painter) { return std::make_unique<OutlineTarget>(painter); }));
}

// Names all the kept outline depends on: the resources' digest, the layout and the size, which
// ends the key as in "400x300". When one of them changes, Load no longer finds its key and the
// outline is painted again.
std::string SHostWnd::OutlineKey() const
{
    return std::string(ResourceStore::Digest()) + " " + m_layoutName + " " + std::to_string(m_widget->width()) + "x" +
           std::to_string(m_widget->height());
}

// Runs from a timer after the first frame drawn with a kept outline. It paints the true one and
// corrects the mask and the file, each only where it differs, so the usual start neither reshapes
// the window nor writes to disk.
void SHostWnd::CheckKeptOutline()
{
    // Cleared before the early return too, or every later frame would start the check again.
    m_outlineToCheck = false;
    if (!m_widget || !m_root || !m_outlineFile || !m_translucent || CompositorActive()) return;
    m_outlineChecked = true;
    const QRegion outline = ComputeOutline();
    if (!SameArea(m_widget->mask(), outline)) m_widget->setMask(outline);
    const std::string key = OutlineKey();
    // The file is read again instead of relying on the mask: the window may have another size by
    // now, and its key then names another outline.
    const std::optional<QRegion> kept = m_outlineFile->Load(key, m_widget->width(), m_widget->height());
    if (!kept || !SameArea(*kept, outline)) KeepOutline(key, outline);
}

bool SHostWnd::IsShaped() const { return m_widget && !m_widget->mask().isEmpty(); }

void SHostWnd::SetHover(SWindow* w)
{
    if (w == m_hover) return;
    SWindow* old = m_hover;
    m_hover = w;
    // m_hover is changed before the callbacks and read again after this one: OnMouseLeave may
    // release the new control, and ReleaseWindow then sets m_hover to null.
    if (old) old->OnMouseLeave();
    if (m_hover) m_hover->OnMouseEnter();
    if (m_widget) m_widget->HoverChanged(m_hover ? m_hover->GetToolTipText() : std::string());
}

void SHostWnd::MouseMove(Point pt)
{
    auto guard = BeginDispatch();
    if (m_relayout) UpdateLayoutNow();
    // While a button is held, the control pressed gets all moves, even outside its bounds, and the
    // hover stays as it is.
    if (m_capture) {
        m_capture->OnMouseMove(pt);
        return;
    }
    // Over a disabled control the hover goes to the nearest ancestor that is not disabled, or to
    // nothing.
    SWindow* hit = m_root ? m_root->HitTest(pt) : nullptr;
    while (hit && hit->IsDisabled(true)) hit = hit->GetParent();
    SetHover(hit);
    // Still valid if the hover callbacks released the control, because the guard above keeps it
    // alive until this call ends.
    if (hit) hit->OnMouseMove(pt);
}

void SHostWnd::MouseLeave()
{
    auto guard = BeginDispatch();
    // During a capture the hover stays; ButtonUp works it out again at the point of release.
    if (!m_capture) SetHover(nullptr);
}

void SHostWnd::ButtonDown(Point pt, bool left)
{
    auto guard = BeginDispatch();
    if (m_relayout) UpdateLayoutNow();
    SWindow* hit = m_root ? m_root->HitTest(pt) : nullptr;
    // A press on a disabled control is swallowed. It does not go to the parent, as the hover does.
    if (hit && hit->IsDisabled(true)) return;
    // The caption strip (and plain windows on it) moves the window.
    if (left && hit && m_widget) {
        SWindow* caption = FindChildByName("caption");
        if (caption && (hit == caption || (hit->GetParent() == caption && hit->Tag() == "window"))) {
            m_dragging = true;
            QPoint g = QCursor::pos();
            m_dragOrigin = {g.x(), g.y()};
            m_windowOrigin = {m_widget->x(), m_widget->y()};
            return;
        }
    }
    SetHover(hit);
    if (!hit) return;
    if (hit->IsFocusable()) {
        SetFocus(hit);
        // The mark belongs to keyboard use: a click on a focusable control hides it, and
        // FocusByKey shows it again.
        if (m_focusShown) {
            m_focusShown = false;
            m_widget->update();
        }
    }
    if (left) {
        // Set before the callback, so that a control released by its own press handler is also
        // cleared from the capture.
        m_capture = hit;
        hit->OnLButtonDown(pt);
    } else {
        hit->OnRButtonDown(pt);
    }
}

void SHostWnd::ButtonUp(Point pt, bool left)
{
    auto guard = BeginDispatch();
    if (!left) return;
    SWindow* target = m_capture;
    // Given up before the callback: a click may open a dialog with a loop of its own, and moves
    // during it must not go on to this control.
    m_capture = nullptr;
    if (target) target->OnLButtonUp(pt);
    // The cursor may be over another control after a captured drag, so hover and move are worked
    // out afresh.
    MouseMove(pt);
}

void SHostWnd::Wheel(Point pt, int delta)
{
    auto guard = BeginDispatch();
    // With sendWheel2Hover the wheel goes to what is under the cursor, not
    // to the focused control.
    SWindow* target = m_sendWheel2Hover || !m_focus ? (m_root ? m_root->HitTest(pt) : nullptr) : m_focus;
    // From the target upwards until a control takes it: a button inside a scroll view that ignores
    // the wheel lets the view scroll.
    for (SWindow* w = target; w; w = w->GetParent())
        if (!w->IsDisabled() && w->OnMouseWheel(pt, delta)) return;
}

// Offers the key in a fixed order and stops at the first taker: a focused text field, the message
// filters, the focused control and its ancestors, the keyboard navigation, the host's message
// handler, and last OnKeyNotTaken, where a dialog treats Enter and Escape.
void SHostWnd::KeyDown(int vk)
{
    auto guard = BeginDispatch();
    // A text field takes its keys before any message filter sees them.
    if (m_focus && m_focus->WantsTextInput() && m_focus->OnKeyDown(vk)) return;
    MSG msg{m_hwnd, WM_KEYDOWN, static_cast<WPARAM>(vk), 0};
    if (SApplication::Get() && SApplication::Get()->MessageLoop().PreTranslate(msg)) return;
    // A text field that declined the key above is asked again here, so OnKeyDown must have no
    // effect when it returns false.
    for (SWindow* w = m_focus; w; w = w->GetParent())
        if (w->OnKeyDown(vk)) return;
    if (Navigate(vk)) return;
    LRESULT ignored = 0;
    if (!ProcessWindowMessage(WM_KEYDOWN, static_cast<WPARAM>(vk), 0, ignored)) OnKeyNotTaken(vk);
}

namespace {

constexpr int kVkApps = 0x5D;
constexpr int kVkF10 = 0x79;
constexpr unsigned kShift = 4;
constexpr unsigned kCtrl = 2;

// Controls the keyboard can reach, in the order of the tree.
void CollectFocusable(SWindow& w, std::vector<SWindow*>& out)
{
    // A hidden or disabled control takes its whole subtree out of the ring. Parents come before
    // their children, which makes the order of the layout the Tab order.
    if (!w.IsVisible() || w.IsDisabled()) return;
    if (w.IsFocusable()) out.push_back(&w);
    for (const auto& c : w.Children()) CollectFocusable(*c, out);
}

// A scroll view's controls (a page of moods) are one stop for Tab; the
// arrows move between them.
const SWindow* GroupOf(const SWindow& w)
{
    // The innermost scroll view counts when they are nested. The search starts at the parent, so a
    // scroll view is not a member of its own group.
    for (const SWindow* p = w.GetParent(); p; p = p->GetParent())
        if (p->IsClass("scrollview")) return p;
    return nullptr;
}

Point Centre(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

} // namespace

// The keys that work in every host once no filter or control took them; true means the key is used
// up. Other combinations return false and go on to the host's own handling.
bool SHostWnd::Navigate(int vk)
{
    const unsigned mods = CurrentHotKeyModifiers();
    if (vk == VK_TAB && (mods & kCtrl)) {
        // Ctrl+Tab turns the pages of the window's tab strip.
        std::vector<SWindow*> all;
        if (m_root) CollectFocusable(*m_root, all);
        for (SWindow* w : all)
            if (auto* tabs = dynamic_cast<STabCtrl*>(w); tabs && tabs->GetItemCount() > 0) {
                const int n = tabs->GetItemCount();
                // Going back adds n - 1 instead of subtracting 1, which avoids a negative
                // remainder: from page 0 of 4, (0 + 3) % 4 = 3. The first strip in the ring that
                // has pages is the one turned.
                tabs->SetCurSel((tabs->GetCurSel() + ((mods & kShift) ? n - 1 : 1)) % n);
                return true;
            }
        return false;
    }
    // Tab alone or with Shift; with Alt held it is not ours.
    if (vk == VK_TAB && !(mods & ~kShift)) {
        MoveFocus(!(mods & kShift));
        return true;
    }
    if ((vk == kVkApps && !mods) || (vk == kVkF10 && mods == kShift)) {
        if (!m_focus) return false;
        // The menu key has no cursor position of its own, so the control gets its right press at
        // its centre.
        const Point centre = Centre(m_focus->GetWindowRect());
        m_focus->OnRButtonDown(centre);
        return true;
    }
    if ((vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN) && !mods && m_focus && GroupOf(*m_focus)) {
        MoveInGroup(vk);
        return true;
    }
    return false;
}

// Gives a control the focus on behalf of the keyboard: notes it as its group's last one, scrolls
// it into view and turns the focus mark on. Null is ignored.
void SHostWnd::FocusByKey(SWindow* window)
{
    if (!window) return;
    if (const SWindow* group = GroupOf(*window)) {
        m_groupFocus[group] = window;
        // Scrolled into view: the focus mark is never out of sight.
        if (auto* view = dynamic_cast<SScrollView*>(const_cast<SWindow*>(group))) {
            const Rect& r = window->GetWindowRect();
            const Rect& v = view->GetWindowRect();
            // Moves by just the part out of view: a control whose top is at 80 in a view that
            // starts at 100 scrolls back by 20.
            if (r.top < v.top) view->SetScrollPos(view->ScrollPos() - (v.top - r.top));
            else if (r.bottom > v.bottom) view->SetScrollPos(view->ScrollPos() + (r.bottom - v.bottom));
        }
    }
    SetFocus(window);
    m_focusShown = true;
    if (m_widget) m_widget->update();
}

// Tab and Shift+Tab: walks the ring of focusable controls, wrapping at its ends, and treats the
// controls of one scroll view as a single stop. With nothing focusable, or only the current group,
// the focus stays.
void SHostWnd::MoveFocus(bool forward)
{
    if (m_relayout) UpdateLayoutNow();
    std::vector<SWindow*> ring;
    if (m_root) CollectFocusable(*m_root, ring);
    if (ring.empty()) return;
    const auto n = static_cast<std::ptrdiff_t>(ring.size());
    std::ptrdiff_t at = std::find(ring.begin(), ring.end(), m_focus) - ring.begin();
    const SWindow* group = m_focus ? GroupOf(*m_focus) : nullptr;
    // Without a focus in the ring the start lies just outside it, so that the first step lands on
    // the first control going forward and on the last one going back.
    if (at == n) at = forward ? -1 : n;
    for (std::ptrdiff_t step = 1; step <= n; ++step) {
        // The remainder is taken twice because C++ gives a negative one for negative numbers: back
        // from 0 in a ring of 5, -1 % 5 is -1, and (-1 + 5) % 5 = 4.
        std::ptrdiff_t i = ((at + (forward ? step : -step)) % n + n) % n;
        SWindow* w = ring[static_cast<std::size_t>(i)];
        const SWindow* g = GroupOf(*w);
        // Still in the group being left; Tab goes past all of it.
        if (g && g == group) continue;
        if (g) {
            // Into a group: to the control last focused there, else the
            // first.
            auto remembered = m_groupFocus.find(g);
            // The remembered control may be gone, hidden or disabled. Its address is only searched
            // for in the ring, never followed before it is found there. The fallback always finds
            // one, since w itself belongs to the group.
            SWindow* target = nullptr;
            if (remembered != m_groupFocus.end() &&
                std::find(ring.begin(), ring.end(), remembered->second) != ring.end())
                target = remembered->second;
            if (!target)
                for (SWindow* c : ring)
                    if (GroupOf(*c) == g) {
                        target = c;
                        break;
                    }
            w = target;
        }
        FocusByKey(w);
        return;
    }
}

// Moves the focus by arrow key within one scroll view; Navigate has made sure that a control
// inside one has the focus. Left and Right follow the order of the tree, so they run on from row
// to row, and they stop at both ends.
void SHostWnd::MoveInGroup(int vk)
{
    if (m_relayout) UpdateLayoutNow();
    std::vector<SWindow*> ring;
    if (m_root) CollectFocusable(*m_root, ring);
    const SWindow* group = GroupOf(*m_focus);
    std::vector<SWindow*> members;
    for (SWindow* w : ring)
        if (GroupOf(*w) == group) members.push_back(w);
    auto at = std::find(members.begin(), members.end(), m_focus);
    if (at == members.end()) return;
    SWindow* target = nullptr;
    if (vk == VK_LEFT && at != members.begin()) target = *(at - 1);
    if (vk == VK_RIGHT && at + 1 != members.end()) target = *(at + 1);
    if (vk == VK_UP || vk == VK_DOWN) {
        // The nearest row in that direction, and in it the nearest column.
        const Point from = Centre(m_focus->GetWindowRect());
        long best = -1;
        for (SWindow* w : members) {
            const Point c = Centre(w->GetWindowRect());
            const int dy = vk == VK_DOWN ? c.y - from.y : from.y - c.y;
            if (dy <= 0) continue;
            // The weight makes the row decide before the column. From (100, 50) downwards, a
            // control at (300, 90) scores 40 * 100000 + 200 = 4000200 and beats one straight below
            // at (100, 150) with 10000000. The control itself and its row fall out above, as their
            // dy is 0.
            const long score = static_cast<long>(dy) * 100000 + std::abs(c.x - from.x);
            if (best < 0 || score < best) {
                best = score;
                target = w;
            }
        }
    }
    if (target) FocusByKey(target);
}

void SHostWnd::PaintFocusMark(SRenderTarget& rt)
{
    if (!m_focus || !m_focusShown || !m_focus->IsVisible(true)) return;
    Rect r = m_focus->FocusRect();
    // A tab strip is marked at the header of its current page, since a ring around the control
    // would enclose the page as well.
    if (auto* tabs = dynamic_cast<STabCtrl*>(m_focus); tabs && tabs->TabHeight() > 0) r = tabs->HeaderRect(tabs->GetCurSel());
    // Inside a scroll view only what is in view of it is marked.
    Rect clip = m_root ? m_root->GetWindowRect() : r;
    // Each scroll view on the way up narrows the clip further; nothing is left when the control is
    // scrolled out of view.
    for (SWindow* p = m_focus->GetParent(); p; p = p->GetParent())
        if (p->IsClass("scrollview")) {
            const Rect& v = p->GetWindowRect();
            clip = {std::max(clip.left, v.left), std::max(clip.top, v.top), std::min(clip.right, v.right),
                    std::min(clip.bottom, v.bottom)};
        }
    if (clip.IsEmpty()) return;
    rt.PushClip(clip);
    // A gold ring with a dark edge shows on the dark panel and on the light
    // dialogs alike.
    rt.FrameRect({r.left, r.top, r.right, r.bottom}, Color{0xC0000000u});
    rt.FrameRect({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, Color{0xFFFFC83Du});
    rt.FrameRect({r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, Color{0xFFFFC83Du});
    rt.PopClip();
}

// Changes the focus and tells both controls. m_focus is set before the callbacks and read again
// after them, because either may move the focus on or release a control. Setting the same control
// again does nothing.
void SHostWnd::SetFocus(SWindow* window)
{
    if (window == m_focus) return;
    SWindow* old = m_focus;
    m_focus = window;
    if (old) old->OnKillFocus();
    if (m_focus) m_focus->OnSetFocus();
    if (!m_focus) m_focusShown = false;
    // In an inactive window the move is not announced yet; the widget's changeEvent does so when
    // the window becomes active.
    if (m_focus && m_widget && m_widget->isActiveWindow()) accessibility::FocusMoved(m_focus);
    if (m_widget) {
        m_widget->setAttribute(Qt::WA_InputMethodEnabled, m_focus && m_focus->WantsTextInput());
        // Makes the input method ask the widget again whether text is wanted, which
        // inputMethodQuery answers from the new focus.
        if (QGuiApplication::inputMethod()) QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    }
}

QWidget* SHostWnd::NativeWidget() const { return m_widget.get(); }

// Null for a widget that belongs to no host, and for one whose host has already let go of it.
SHostWnd* SHostWnd::FromNativeWidget(const QObject* widget)
{
    const auto* host = dynamic_cast<const HostWidget*>(widget);
    return host ? host->Host() : nullptr;
}

void SHostWnd::TextInput(const std::string& text)
{
    auto guard = BeginDispatch();
    // The focus is looked at now, not when the key went down: KeyDown runs first and may have
    // moved it.
    if (m_focus && m_focus->WantsTextInput() && !m_focus->IsDisabled(true)) m_focus->OnTextInput(text);
}

void SHostWnd::AcceptFileDrops(bool accept)
{
    // Kept as well as applied, so that a call before creation takes effect when the widget is
    // made.
    m_acceptDrops = accept;
    if (m_widget) m_widget->setAcceptDrops(accept);
}

// Asks for OnNextFrame calls about 60 times a second. All controls share one timer, and a control
// that asks twice is still listed and called once.
void SHostWnd::StartFrames(SWindow* window)
{
    if (std::find(m_frameClients.begin(), m_frameClients.end(), window) == m_frameClients.end())
        m_frameClients.push_back(window);
    if (!m_frameTimer) {
        m_frameTimer = std::make_unique<QTimer>();
        QObject::connect(m_frameTimer.get(), &QTimer::timeout, [this] { FrameTick(); });
    }
    if (!m_frameTimer->isActive()) m_frameTimer->start(16);
}

void SHostWnd::StopFrames(SWindow* window)
{
    m_frameClients.erase(std::remove(m_frameClients.begin(), m_frameClients.end(), window), m_frameClients.end());
    // With no control left to animate, the timer stops, so an idle window causes no wakeups.
    if (m_frameClients.empty() && m_frameTimer) m_frameTimer->stop();
}

void SHostWnd::FrameTick()
{
    auto guard = BeginDispatch();
    // Walks a copy, since OnNextFrame may start or stop frames and so change the list. Each
    // control is looked up again before its call, which passes over those stopped or released
    // earlier in the same tick.
    auto clients = m_frameClients;
    for (SWindow* w : clients)
        if (std::find(m_frameClients.begin(), m_frameClients.end(), w) != m_frameClients.end()) w->OnNextFrame();
}

} // namespace pd7
