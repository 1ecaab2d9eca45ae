#pragma once
// SIGTERM, SIGHUP and SIGINT become a readable file descriptor, so that the
// main loop can close the program the ordinary way (settings flushed, the
// card closed) instead of dying in the middle of a write.
namespace pd7 {

// Installs the handlers once; returns the descriptor that becomes readable
// when one of the signals arrives, or -1.
int TerminationSignalFd();
// Empties the descriptor after it became readable.
void DrainTerminationSignals();

} // namespace pd7
