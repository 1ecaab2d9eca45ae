/*
 * Imports the given files one after the other into the user's sound store. Each file gets a new
 * clip path, is converted to it and is then committed, or discarded when the conversion fails. A
 * refused file does not stop the ones after it, but it decides the exit status. Once the loop is
 * done, a running program is told a single time if anything came in.
 */
#include "remote/AddCommand.h"

#include "remote/CommandLine.h"
#include "remote/ControlSocketPath.h"
#include "remote/RemoteClient.h"
#include "usersounds/ImportProcess.h"
#include "usersounds/UserSoundStore.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace pd7 {

int RunAddCommand(const std::vector<std::string>& files, std::string (*dataFolder)())
{
    const std::string folder = dataFolder();
    if (folder.empty()) {
        std::fputs("holvena-pd7: no data folder for the sounds\n", stderr);
        return kExitRefused;
    }
    UserSoundStore store(folder);
    store.Reload();
    const std::string converter = ConverterPath();
    int status = kExitDone;
    bool anyAdded = false;
    for (const std::string& file : files) {
        const std::string shown = std::filesystem::path(file).filename().string();
        // Asked anew for each file, as the one before may have taken the last place.
        UserSoundError error = store.Full() ? UserSoundError::TooMany : UserSoundError::None;
        UserSound sound;
        if (error == UserSoundError::None) {
            const std::string clip = store.NewClipPath();
            if (clip.empty()) {
                error = UserSoundError::WriteFailed;
            } else if (ImportOutcome outcome = RunImport(converter, file, clip); outcome.error != UserSoundError::None) {
                // The converter may have left something at the clip path, so the path is given
                // back before the next file.
                store.Discard(clip);
                error = outcome.error;
            } else {
                UserSoundStore::Added added = store.Commit(clip, file);
                error = added.error;
                sound = added.sound;
            }
        }
        if (error != UserSoundError::None) {
            std::fprintf(stderr, "holvena-pd7: %s\n", UserSoundErrorText(error, shown).c_str());
            // Never set back to kExitDone, so one refusal among many files still shows in the exit
            // status.
            status = kExitRefused;
            continue;
        }
        std::printf("%u\t%s\n", static_cast<unsigned>(sound.id), sound.name.c_str());
        // Into a pipe, stdout is buffered; the flush lets a reader see each sound as it comes in.
        std::fflush(stdout);
        anyAdded = true;
    }
    if (anyAdded) {
        // A running program shows the new sounds; without one they are on
        // the list for the next start.
        RemoteRequest changed;
        changed.verb = RemoteVerb::Sounds;
        // The result is ignored on purpose: the sounds are stored already, and no running program
        // is not an error. The deadline bounds the wait to 3 seconds.
        SendRemoteRequest(ControlSocketPath(), FormatRequest(changed),
                          std::chrono::steady_clock::now() + std::chrono::seconds(3));
    }
    return status;
}

} // namespace pd7
