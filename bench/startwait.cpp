// Starts a program and reports how long it took until a top-level window
// with a given title was mapped, as an X client that waits for the
// MapNotify (no polling).
//
//   pd7-startwait [--keep] [--timeout-ms N] TITLE -- PROGRAM [ARGS...]
//
// Prints "<milliseconds> <pid>". Without --keep the program is then ended
// with SIGTERM (SIGKILL after 5 s) and waited for; with --keep it is left
// running for the caller, who ends it by its pid. The program's own output
// goes to stderr.
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::string Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property)
{
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    std::string value;
    if (reply) value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                            static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return value;
}

bool EndChild(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    bool keep = false;
    int timeoutMs = 30000;
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0) keep = true;
        else if (std::strcmp(argv[i], "--timeout-ms") == 0 && i + 1 < argc) timeoutMs = std::atoi(argv[++i]);
        else break;
    }
    if (i + 2 >= argc || std::strcmp(argv[i + 1], "--") != 0) {
        std::fprintf(stderr, "usage: %s [--keep] [--timeout-ms N] TITLE -- PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[i];
    char** command = argv + i + 2;

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_void_cookie_t cookie = xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask);
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
        std::fprintf(stderr, "cannot watch the root window (error %d)\n", error->error_code);
        return 2;
    }
    const xcb_atom_t netName = Atom(c, "_NET_WM_NAME");

    const double start = NowMs();
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        close(xcb_get_file_descriptor(c));
        // Our stdout carries the result; a caller reading it to its end must
        // not wait for a program that is kept running.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execvp(command[0], command);
        std::fprintf(stderr, "cannot start %s: %s\n", command[0], std::strerror(errno));
        _exit(127);
    }

    std::optional<double> mapped;
    const int fd = xcb_get_file_descriptor(c);
    while (!mapped) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                const double at = NowMs();
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (Property(c, map->window, netName) == title || Property(c, map->window, XCB_ATOM_WM_NAME) == title)
                    mapped = at;
            }
            std::free(event);
            if (mapped) break;
        }
        if (mapped) break;
        if (xcb_connection_has_error(c)) break;
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "%s ended before its window was mapped\n", command[0]);
            return 1;
        }
        if (NowMs() - start > timeoutMs) {
            std::fprintf(stderr, "no window \"%s\" within %d ms\n", title.c_str(), timeoutMs);
            EndChild(pid);
            return 1;
        }
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 20);
    }
    xcb_disconnect(c);
    if (!mapped) {
        EndChild(pid);
        return 1;
    }
    std::printf("%.2f %d\n", *mapped - start, static_cast<int>(pid));
    std::fflush(stdout);
    if (!keep) EndChild(pid);
    return 0;
}
