#pragma once
// Runs a program to its end (fork and exec, no shell) and returns its exit
// status, or -1 when it did not exit normally.
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pd7::test {

inline int RunProgram(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace pd7::test
