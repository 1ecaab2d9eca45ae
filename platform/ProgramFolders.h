#pragma once
// Where the program and its per-user data live.
#include <string>

namespace pd7 {

// The folder of the running executable (links resolved), without a
// trailing slash.
std::string ProgramFolder();

// $XDG_DATA_HOME (else ~/.local/share, with the home folder from $HOME, then
// the password entry) + "/HolvenaPd7", created with missing parents. Empty
// when there is no such folder to be had.
std::string DataFolder();

// The same path, neither created nor checked. Empty when there is no home.
std::string DataFolderPath();

// $XDG_CACHE_HOME (else ~/.cache) + "/HolvenaPd7": what the program can
// compute again but keeps to start faster. Neither created nor checked;
// empty when there is no home.
std::string CacheFolderPath();

} // namespace pd7
