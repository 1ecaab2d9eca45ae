/*
 * Turns termination signals into bytes in a pipe: the handler writes one, the main loop sees the
 * read end become readable, and DrainTerminationSignals empties it.
 */
#include "platform/TerminationSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace pd7 {
namespace {

int g_pipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    // The handler can interrupt code about to read errno, so write must not change it.
    int saved = errno;
    char byte = 1;
    ssize_t ignored = ::write(g_pipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

} // namespace

int TerminationSignalFd()
{
    if (g_pipe[0] >= 0) return g_pipe[0];
    // Non-blocking at both ends: a full pipe cannot stall the handler, and draining ends once the
    // pipe is empty.
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    struct sigaction action{};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &action, nullptr);
    return g_pipe[0];
}

void DrainTerminationSignals()
{
    char buffer[64];
    while (g_pipe[0] >= 0 && ::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

} // namespace pd7
