/*
 * Builds shown host windows from markup and turns test calls into Qt events. Input looks up the
 * host's widget once, in its constructor, and each of its methods sends events straight to that
 * widget. Sending is synchronous: the handlers have run by the time a call returns, so a test can
 * check the result at once. The widget pointer is not owned, so the host must outlive the Input
 * made for it.
 */
#include "ControlsHarness.h"

#include "app/CAppContext.h"
#include "tests/support/AppUi.h"
#include "toolkit/SApplication.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>

namespace pd7::test {
namespace {

// The cast is valid because the Input constructor stores a QWidget pointer in the untyped member.
QWidget* WidgetOf(void* w) { return static_cast<QWidget*>(w); }

} // namespace

void Ui::SetUpTestSuite() { ASSERT_TRUE(StartAppUi("controls_test")); }

std::string Ui::Artifact(const std::string& file) { return ArtifactPath(file); }

std::unique_ptr<SHostWnd> MakeHost(const std::string& children, int width, int height)
{
    // The children text goes in as it is and must be well-formed XML. Window and root get the same
    // size.
    std::string text = "<SOUI name=\"testhost\" width=\"" + std::to_string(width) + "\" height=\"" +
                       std::to_string(height) + "\" toolWindow=\"1\"><root size=\"" + std::to_string(width) + "," +
                       std::to_string(height) + "\" colorBkgnd=\"#203040\">" + children + "</root></SOUI>";
    pugi::xml_document doc;
    // GoogleTest's fatal assertions need a function returning void, so a failure here is recorded
    // and the host is still returned.
    EXPECT_TRUE(doc.load_string(text.c_str())) << text;
    auto host = std::make_unique<SHostWnd>("");
    EXPECT_TRUE(host->CreateHostFromXml(doc.child("SOUI")));
    host->MoveTo(200, 150);
    host->ShowWindow(SW_SHOWNOACTIVATE);
    host->UpdateLayoutNow();
    return host;
}

Input::Input(SHostWnd& host) : m_widget(QWidget::find(static_cast<WId>(host.NativeId())))
{
    EXPECT_NE(m_widget, nullptr);
}

namespace {
// Here pt is relative to the widget. Following Qt, button is the one that changed and buttons are
// those still held after the event, which is why Release passes none.
void SendMouse(QWidget* w, QEvent::Type type, Point pt, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QPointF local(pt.x, pt.y);
    QPointF global = w->mapToGlobal(local);
    QMouseEvent e(type, local, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
} // namespace

// Reports no held button, even between Press and Release.
void Input::Move(Point pt) { SendMouse(WidgetOf(m_widget), QEvent::MouseMove, pt, Qt::NoButton, Qt::NoButton); }

void Input::Press(Point pt, bool left)
{
    auto b = left ? Qt::LeftButton : Qt::RightButton;
    SendMouse(WidgetOf(m_widget), QEvent::MouseButtonPress, pt, b, b);
}

void Input::Release(Point pt, bool left)
{
    SendMouse(WidgetOf(m_widget), QEvent::MouseButtonRelease, pt, left ? Qt::LeftButton : Qt::RightButton, Qt::NoButton);
}

void Input::Wheel(Point pt, int delta)
{
    QWidget* w = WidgetOf(m_widget);
    QPointF local(pt.x, pt.y);
    // The delta goes into the vertical angle, which Qt counts in eighths of a degree; 120 is one
    // notch of a common wheel. The pixel delta stays empty.
    QWheelEvent e(local, w->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Sends a press without text and no release; Type is for keys that enter characters.
void Input::Key(int qtKey)
{
    QKeyEvent e(QEvent::KeyPress, qtKey, Qt::NoModifier);
    QApplication::sendEvent(WidgetOf(m_widget), &e);
}

void Input::Type(int qtKey, const std::string& text, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent e(QEvent::KeyPress, qtKey, modifiers, QString::fromStdString(text));
    QApplication::sendEvent(WidgetOf(m_widget), &e);
}

void Input::Commit(const std::string& text)
{
    QInputMethodEvent e;
    e.setCommitString(QString::fromStdString(text));
    QApplication::sendEvent(WidgetOf(m_widget), &e);
}

bool Input::Drop(Point pt, const std::vector<std::string>& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    data.setUrls(urls);
    QWidget* w = WidgetOf(m_widget);
    QDragEnterEvent enter(QPoint(pt.x, pt.y), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    // A window that refuses the drag gets no drop, as in a real one. Otherwise the result is
    // whether the drop itself was accepted.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(pt.x, pt.y), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
    return drop.isAccepted();
}

void Input::Leave()
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(WidgetOf(m_widget), &e);
}

} // namespace pd7::test
