#pragma once
// The client end of the control socket: sends one request line to the
// running program and reads its whole answer, all within a deadline. Only a
// program of this user's is asked, and what it answers is handed on as
// printable text only.
#include <chrono>
#include <string>

namespace pd7 {

struct ClientReply {
    enum class Status {
        NoInstance, // nobody of this user's listens on the socket
        Answered,   // ok and text hold the answer
        NoAnswer,   // connected, but no whole answer before the deadline
        Busy,       // the program serves as many clients as it takes
    } status = Status::NoInstance;
    bool ok = false;
    std::string text;    // ok: the answer's body; else the program's reason (PrintableText)
    bool failed = false; // not ok: the request could not be carried out, rather than refused
};

ClientReply SendRemoteRequest(const std::string& socketPath, const std::string& line,
                              std::chrono::steady_clock::time_point deadline);

} // namespace pd7
