#pragma once
// "--add FILE...": converts each file into the stored sounds of the user's
// own, prints "id<TAB>name" for each that came in and one line on standard
// error for each that was refused, and tells a running program to show the
// new list. Works the same whether or not a program runs.
#include <string>
#include <vector>

namespace pd7 {

// dataFolder finds (and makes) the data folder. Returns kExitDone when
// every file came in, kExitRefused when any was refused.
int RunAddCommand(const std::vector<std::string>& files, std::string (*dataFolder)());

} // namespace pd7
