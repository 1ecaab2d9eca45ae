#pragma once
// Where the program and its per-user data live. Every folder the program
// writes into for itself (cache, lock, control socket) is one that this user
// owns and no other user can write, so that nobody else can plant, replace
// or hold a file there; the data folder is the user's to place.
#include <string>
#include <vector>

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

// The same folder, made (mode 0700) when missing, when it is private (see
// IsPrivateFolder); empty otherwise.
std::string CacheFolder();

// $XDG_STATE_HOME (else ~/.local/state) + "/HolvenaPd7": what the program
// remembers between runs that is not a setting (the folder sounds were last
// added from). Neither created nor checked; empty when there is no home.
std::string StateFolderPath();

// True when path names a folder (not a link to one) that this user owns and
// that no other user can write. Checked on the opened folder, so a name
// swapped while it is looked at cannot pass.
bool IsPrivateFolder(const std::string& path);

// The folder of the single-instance lock and the control socket:
// $XDG_RUNTIME_DIR when it is private; else this user's folder under the
// temporary folder ($TMPDIR, else /tmp) + "/holvena-pd7-<uid>", made (mode
// 0700) when missing if create says so, and only when it is private: a name
// somebody else took first is passed over for the cache folder (made when
// missing if create says so). Without create nothing is made, and a missing
// folder is named as it would be made. Empty when there is none; the
// runtime folder itself is never made.
std::string RuntimeFolder(bool create);

// The same without $XDG_RUNTIME_DIR: where the lock goes when the runtime
// folder is private but takes no file (a read-only one, /proc).
std::string PrivateTemporaryFolder(bool create);

// The other private folders where an instance of this user's, started with
// another view of the environment, may hold its lock; those that exist.
std::vector<std::string> OtherRuntimeFolders(const std::string& chosen);

} // namespace pd7
