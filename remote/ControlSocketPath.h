#pragma once
// Where the running program listens for remote-control requests: a local
// socket beside the single-instance lock, in a folder that this user owns
// and no other user can write (RuntimeFolder).
#include <string>

namespace pd7 {

// Nothing is made. Empty when there is no private folder to be had or the
// path would not fit a socket address.
std::string ControlSocketPath();

} // namespace pd7
