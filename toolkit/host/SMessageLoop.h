#pragma once
// The message loop: messages posted to host windows (from any thread) are
// queued, every registered filter sees each one (and each key-down and
// hotkey) before it is dispatched, and modal loops nest on top of it.
#include "toolkit/core/Messages.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QObject;

namespace pd7 {

class SHostWnd;
using HWND = std::uintptr_t;

struct MSG {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class IMessageFilter {
public:
    virtual ~IMessageFilter() = default;
    // True when the filter consumed the message.
    virtual bool PreTranslateMessage(MSG* msg) = 0;
};

class SMessageLoop {
public:
    SMessageLoop();
    ~SMessageLoop();
    SMessageLoop(const SMessageLoop&) = delete;
    SMessageLoop& operator=(const SMessageLoop&) = delete;

    void AddMessageFilter(IMessageFilter* filter);
    void RemoveMessageFilter(IMessageFilter* filter);
    bool HasMessageFilter(const IMessageFilter* filter) const;
    // Runs the filters; true when one consumed the message.
    bool PreTranslate(MSG& msg);

    // Thread-safe. A message for a window that is gone by the time it is
    // delivered is dropped.
    bool Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // Runs a function on the UI thread from the queue.
    void PostTask(std::function<void()> task);

    // The outermost loop; returns the code given to Quit.
    int Run();
    void Quit(int code);

    // Modal loops: work that must not run under one (ending the program)
    // waits until the outermost modal loop has ended.
    int ModalDepth() const { return m_modalDepth; }
    void EnterModal() { ++m_modalDepth; }
    void LeaveModal();
    void RunWhenNotModal(std::function<void()> task);

    // Calls onReadable on the UI thread whenever fd has data; the watch ends
    // when the returned object is destroyed.
    class FdWatch {
    public:
        virtual ~FdWatch() = default;
    };
    std::unique_ptr<FdWatch> WatchReadable(int fd, std::function<void()> onReadable);

    // Host registry, for posted-message delivery.
    HWND Register(SHostWnd* host);
    void Unregister(HWND hwnd);
    SHostWnd* FromHandle(HWND hwnd) const;
    // The host whose native (X11) window id this is.
    SHostWnd* FindByNativeId(unsigned long nativeId) const;
    // The host whose destruction ends the loop (wndType "appMain"), if any.
    SHostWnd* MainHost() const;
    std::vector<SHostWnd*> Hosts() const;

private:
    void Deliver(const MSG& msg);
    friend class MessageDispatcher;

    std::unique_ptr<QObject> m_dispatcher;
    std::vector<IMessageFilter*> m_filters;
    std::map<HWND, SHostWnd*> m_hosts;
    HWND m_nextHandle = 0x1000;
    int m_modalDepth = 0;
    std::vector<std::function<void()>> m_afterModal;
};

} // namespace pd7
