#pragma once
// The user's sounds as stored in the data folder: their converted WAVE files
// in "sounds/" under names the store chooses, and the list of sounds (id,
// name, file) in a file of its own, replaced atomically like the settings
// file. Every change reads the list again under a lock on it, so the
// command line may add to it while no program runs.
//
// An add is two steps: the converter writes the clip to NewClipPath(), then
// Commit() puts it on the list. A clip whose add was cut off is on no list
// and is removed by the next Load().
#include "platform/FileDescriptor.h"
#include "usersounds/UserSounds.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pd7 {

// The list file as read (UserSoundStore.cpp).
struct ListContents;

class UserSoundStore {
public:
    // The list file's name inside the data folder, and the clips' folder.
    static constexpr const char* kListFileName = "usersounds.txt";
    static constexpr const char* kClipFolderName = "sounds";

    explicit UserSoundStore(std::string dataFolder);
    UserSoundStore(const UserSoundStore&) = delete;
    UserSoundStore& operator=(const UserSoundStore&) = delete;

    // Reads the list and removes clips no line names. A missing list is an
    // empty one but removes nothing, as does a list cut short; a line that
    // cannot be used shows no sound but keeps its clip and stays in the file.
    void Load();
    // Reads the list again and touches no file: for another process's view
    // and after another process changed the list.
    void Reload();

    std::span<const UserSound> Sounds() const { return m_sounds; }
    const UserSound* Find(std::uint32_t id) const;
    bool Full() const { return m_sounds.size() >= kMaxUserSounds; }

    // A new file path in the clips' folder (created when missing) for the
    // converter to write; empty when the folder cannot be had.
    std::string NewClipPath();

    struct Added {
        UserSoundError error = UserSoundError::None;
        UserSound sound;
    };
    // Adds the converted clip under the name SoundNameFromPath(originalPath)
    // and the lowest free id. On any error the clip file is removed.
    Added Commit(const std::string& clipPath, const std::string& originalPath);
    // Drops a clip that will not be committed.
    void Discard(const std::string& clipPath);

    // RenameFailed when the list cannot be saved (a full disk): nothing changed.
    UserSoundError Rename(std::uint32_t id, std::string_view name);
    // Removes the entry and its clip file; RemoveFailed when the list cannot
    // be saved: the sound and its clip stay.
    UserSoundError Remove(std::uint32_t id);

    std::string ClipPath(const UserSound& sound) const;
    // The whole stored WAVE file; empty when it is missing or unreadable.
    std::vector<std::uint8_t> ReadClip(std::uint32_t id) const;

    const std::string& ListPath() const { return m_listPath; }
    const std::string& ClipFolder() const { return m_clipFolder; }

private:
    // Reads the list under its lock, lets change edit it and writes it back
    // when change says None.
    UserSoundError ChangeList(const std::function<UserSoundError(ListContents&)>& change);
    // The clip's file name when clipPath is a clip path of this store.
    std::optional<std::string> OwnClipName(const std::string& clipPath) const;
    void ForgetPending(const std::string& clipPath);
    void RemoveOrphanClips();

    std::string m_dataFolder;
    std::string m_listPath;
    std::string m_clipFolder;
    std::string m_lockPath;
    std::string m_addingLockPath;
    std::vector<UserSound> m_sounds;
    // Clips handed out by NewClipPath and not yet committed or discarded;
    // while there are any, a shared lock tells every Load (in any process)
    // to leave the clips' folder alone.
    std::vector<std::string> m_pendingClips;
    std::optional<FileDescriptor> m_addingLock;
};

// The shown name of a file: its name without folder and extension, invalid
// UTF-8 replaced, control characters turned into spaces, trimmed and cut to
// kMaxUserSoundName characters; "声音" when nothing is left.
std::string SoundNameFromPath(const std::string& path);

// A name the user typed, trimmed; empty when it breaks the name rules.
std::string CheckedSoundName(std::string_view typed);

} // namespace pd7
