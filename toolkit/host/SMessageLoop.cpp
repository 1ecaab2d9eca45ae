/*
 * Carries posted messages and tasks through Qt's event queue to the host windows. Post and
 * PostTask wrap their argument in an event addressed to one dispatcher object, whose event handler
 * unwraps it on the thread that object lives on. A message then passes the filters and goes to the
 * host found under its handle in the registry; a task is simply called. The same queue carries
 * work held back during modal loops, which is released once the depth counter returns to zero.
 */
#include "toolkit/host/SMessageLoop.h"

#include "toolkit/host/SHostWnd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>

namespace pd7 {
namespace {

// The dispatcher picks its static_cast by these values alone, so the two must differ from each
// other and from other custom events sent to it.
const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::User + 77);
const QEvent::Type kPostedTask = static_cast<QEvent::Type>(QEvent::User + 78);

struct PostedMessageEvent : QEvent {
    explicit PostedMessageEvent(const MSG& m) : QEvent(kPostedMessage), msg(m) {}
    MSG msg;
};

struct PostedTaskEvent : QEvent {
    explicit PostedTaskEvent(std::function<void()> t) : QEvent(kPostedTask), task(std::move(t)) {}
    std::function<void()> task;
};

} // namespace

class MessageDispatcher : public QObject {
public:
    explicit MessageDispatcher(SMessageLoop& loop) : m_loop(loop) {}
    // Both kinds are handled here and reported as consumed; other events, such as Qt's own, must
    // still reach QObject.
    bool event(QEvent* e) override
    {
        if (e->type() == kPostedMessage) {
            m_loop.Deliver(static_cast<PostedMessageEvent*>(e)->msg);
            return true;
        }
        if (e->type() == kPostedTask) {
            static_cast<PostedTaskEvent*>(e)->task();
            return true;
        }
        return QObject::event(e);
    }

private:
    SMessageLoop& m_loop;
};

SMessageLoop::SMessageLoop() : m_dispatcher(std::make_unique<MessageDispatcher>(*this)) {}
// Defined here because the header only forward-declares QObject, which must be complete to be
// deleted. Qt discards events still queued for the dispatcher when it is destroyed, so those
// messages and tasks never run.
SMessageLoop::~SMessageLoop() = default;

// Filters are not owned, and adding one twice has no effect, so a single removal is enough.
void SMessageLoop::AddMessageFilter(IMessageFilter* filter)
{
    if (!HasMessageFilter(filter)) m_filters.push_back(filter);
}

void SMessageLoop::RemoveMessageFilter(IMessageFilter* filter)
{
    m_filters.erase(std::remove(m_filters.begin(), m_filters.end(), filter), m_filters.end());
}

bool SMessageLoop::HasMessageFilter(const IMessageFilter* filter) const
{
    return std::find(m_filters.begin(), m_filters.end(), filter) != m_filters.end();
}

bool SMessageLoop::PreTranslate(MSG& msg)
{
    // A filter may remove itself (or another) while it runs.
    auto filters = m_filters;
    // The loop walks the copy, but each filter is looked up again in the live list, so one removed
    // by an earlier filter is skipped. A filter added meanwhile first sees the next message.
    for (IMessageFilter* f : filters) {
        if (!HasMessageFilter(f)) continue;
        if (f->PreTranslateMessage(&msg)) return true;
    }
    return false;
}

bool SMessageLoop::Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Qt takes ownership of the event and deletes it after delivery. The handle is not checked
    // here, so true means queued, not delivered.
    QCoreApplication::postEvent(m_dispatcher.get(), new PostedMessageEvent(MSG{hwnd, msg, wParam, lParam}));
    return true;
}

void SMessageLoop::PostTask(std::function<void()> task)
{
    QCoreApplication::postEvent(m_dispatcher.get(), new PostedTaskEvent(std::move(task)));
}

void SMessageLoop::Deliver(const MSG& m)
{
    // Filters get a changeable copy, and the host is looked up only after they ran: a filter may
    // alter the message or its target, and a host it closes is no longer found.
    MSG msg = m;
    if (PreTranslate(msg)) return;
    if (SHostWnd* host = FromHandle(msg.hwnd)) host->SendMessage(msg.message, msg.wParam, msg.lParam);
}

int SMessageLoop::Run() { return QCoreApplication::exec(); }

void SMessageLoop::Quit(int code) { QCoreApplication::exit(code); }

// Tasks are released only by the outermost loop: leaving from depth 2 to 1 keeps them waiting,
// leaving from 1 to 0 posts them in the order they were added.
void SMessageLoop::LeaveModal()
{
    if (m_modalDepth > 0) --m_modalDepth;
    if (m_modalDepth == 0 && !m_afterModal.empty()) {
        auto tasks = std::move(m_afterModal);
        m_afterModal.clear();
        // From the queue, so that the modal loop has fully unwound first.
        for (auto& t : tasks) PostTask(std::move(t));
    }
}

// With no modal loop open the task runs at once, inside this call; otherwise it runs later from
// the queue. Callers must cope with both.
void SMessageLoop::RunWhenNotModal(std::function<void()> task)
{
    if (m_modalDepth == 0) task();
    else m_afterModal.push_back(std::move(task));
}

HWND SMessageLoop::Register(SHostWnd* host)
{
    // Counting up before use makes the first handle 0x1001, and handles are not reused, so a late
    // message for a closed window cannot reach a newer one. The registry does not own the host,
    // which must be unregistered before it goes away.
    HWND h = ++m_nextHandle;
    m_hosts[h] = host;
    return h;
}

void SMessageLoop::Unregister(HWND hwnd) { m_hosts.erase(hwnd); }

SHostWnd* SMessageLoop::FromHandle(HWND hwnd) const
{
    auto it = m_hosts.find(hwnd);
    return it == m_hosts.end() ? nullptr : it->second;
}

namespace {
// A watch may be ended from inside its own callback (a finished job drops
// its watch): the notifier is switched off at once and freed once the event
// that called it is over.
class QtFdWatch : public SMessageLoop::FdWatch {
public:
    // The notifier has no parent, so the destructor below is what frees it. The descriptor stays
    // the caller's to close.
    QtFdWatch(int fd, std::function<void()> onReadable) : m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read))
    {
        QObject::connect(m_notifier, &QSocketNotifier::activated, [cb = std::move(onReadable)] { cb(); });
    }
    ~QtFdWatch() override
    {
        // Disabling and disconnecting come first because deleteLater leaves the notifier alive
        // until control returns to the event loop, and the callback must not run again by then.
        m_notifier->setEnabled(false);
        m_notifier->disconnect();
        // Without a running loop nothing would free it later.
        if (QThread::currentThread()->loopLevel() > 0) m_notifier->deleteLater();
        else delete m_notifier;
    }
    QtFdWatch(const QtFdWatch&) = delete;
    QtFdWatch& operator=(const QtFdWatch&) = delete;

private:
    QSocketNotifier* m_notifier;
};
} // namespace

std::unique_ptr<SMessageLoop::FdWatch> SMessageLoop::WatchReadable(int fd, std::function<void()> onReadable)
{
    // A negative descriptor gives null instead of a watch, so callers have to check the result.
    if (fd < 0) return nullptr;
    return std::make_unique<QtFdWatch>(fd, std::move(onReadable));
}

SHostWnd* SMessageLoop::MainHost() const
{
    // The map is ordered by handle, so the host registered first wins. Hosts without a native
    // window are passed over.
    for (const auto& [handle, host] : m_hosts)
        if (host->IsWindow() && host->IsAppMain()) return host;
    return nullptr;
}

std::vector<SHostWnd*> SMessageLoop::Hosts() const
{
    std::vector<SHostWnd*> hosts;
    for (const auto& [handle, host] : m_hosts) hosts.push_back(host);
    return hosts;
}

SHostWnd* SMessageLoop::FindByNativeId(unsigned long nativeId) const
{
    for (const auto& [handle, host] : m_hosts)
        if (host->IsWindow() && host->NativeId() == nativeId) return host;
    return nullptr;
}

} // namespace pd7
