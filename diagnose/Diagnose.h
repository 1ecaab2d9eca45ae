#pragma once
// "holvena-pd7 --diagnose": a short report of what the program finds on this
// machine, for the user and for bug reports. Starts no second program and
// touches no file.

namespace pd7 {

constexpr const char* kDiagnoseOption = "--diagnose";

// True when the command line asks for the report.
bool WantsDiagnosis(int argc, const char* const* argv);

// Prints the report to standard output; the exit status (0).
int RunDiagnosis(int argc, char** argv);

} // namespace pd7
