#pragma once
// Writes a snapshot as an ELF core file, the form gdb reads together with
// the program binary:
//
//   ELF header (ET_CORE)
//   program headers: one PT_NOTE, one PT_LOAD per mapping
//   notes: per thread NT_PRSTATUS (+ NT_PRFPREG), the crashing thread first,
//          and after it NT_PRPSINFO, NT_SIGINFO, NT_AUXV, NT_FILE
//   the memory of each mapping, page aligned; pages of zeros stay holes
#include "tools/dumpwriter/ProcessSnapshot.h"

#include <csignal>

namespace pd7 {

struct CrashFacts {
    int signalNumber = 0;
    bool haveSignalInfo = false;
    siginfo_t signalInfo{};
};

// Writes into fd (a fresh regular file). False with a diagnostic line when
// the file could not be written; memory that cannot be read is left as
// zeros.
bool WriteCoreFile(int fd, const ProcessSnapshot& snapshot, const CrashFacts& crash);

} // namespace pd7
