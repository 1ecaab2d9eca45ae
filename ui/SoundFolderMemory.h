#pragma once
// Where the chooser for the user's sounds starts: the folder sounds were
// added from last time, else the music folder when there is one, else home.
#include <string>

namespace pd7 {

std::string SoundChooserFolder();

// Kept in the state folder for the next time, this run's included.
void RememberSoundFolder(const std::string& folder);

} // namespace pd7
