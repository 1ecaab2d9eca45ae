/*
 * Looks at X events before Qt handles them. Activation requests are consumed and become a posted
 * task that brings a window forward; other events go to the installed handlers in the order they
 * were added, until one consumes them. Install needs the Qt application object and does nothing
 * without it, or when called again.
 */
#include "toolkit/host/NativeEventFilter.h"

#include "platform/X11Windows.h"
#include "toolkit/SApplication.h"
#include "toolkit/host/SHostWnd.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace pd7 {
namespace {

std::vector<NativeEventFilter::Handler>& Handlers()
{
    static std::vector<NativeEventFilter::Handler> handlers;
    return handlers;
}

class XcbFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit of response_type only marks events sent by another client: 161 & 0x7F = 33,
        // a client message.
        if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE && IsActivation(event)) return true;
        for (auto& handler : Handlers())
            if (handler(message)) return true;
        return false;
    }

private:
    bool IsActivation(xcb_generic_event_t* event)
    {
        auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (client->type != ActivateAtom()) return false;
        SApplication* app = SApplication::Get();
        if (!app) return true;
        // Posted, so that no window code runs inside the event filter. Only the window id is
        // captured, and the host is looked up on delivery, when it may be gone.
        app->MessageLoop().PostTask([window = client->window] { Deliver(window); });
        return true;
    }

    static void Deliver(xcb_window_t window)
    {
        SApplication* app = SApplication::Get();
        if (!app) return;
        // The request names the window the other start found; should that
        // be another window of ours, the main window still comes up.
        SHostWnd* host = app->MessageLoop().FindByNativeId(window);
        if (!host) host = app->MessageLoop().MainHost();
        if (host) host->SendMessage(WM_ACTIVATE_REQUEST);
    }

    xcb_atom_t ActivateAtom()
    {
        // Interned once, then served from the member; a failed attempt leaves NONE and is tried
        // again at the next client message.
        if (m_atom != XCB_ATOM_NONE) return m_atom;
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11) return XCB_ATOM_NONE;
        xcb_connection_t* c = x11->connection();
        auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(kActivateAtomName)), kActivateAtomName);
        if (auto* reply = xcb_intern_atom_reply(c, cookie, nullptr)) {
            m_atom = reply->atom;
            std::free(reply);
        }
        return m_atom;
    }

    xcb_atom_t m_atom = XCB_ATOM_NONE;
};

} // namespace

void NativeEventFilter::Install()
{
    static std::unique_ptr<XcbFilter> filter;
    if (filter || !qGuiApp) return;
    filter = std::make_unique<XcbFilter>();
    qGuiApp->installNativeEventFilter(filter.get());
}

void NativeEventFilter::AddHandler(Handler handler) { Handlers().push_back(std::move(handler)); }
void NativeEventFilter::ClearHandlers() { Handlers().clear(); }

} // namespace pd7
