#include "usersounds/UserSoundStore.h"

#include "settings/AtomicFile.h"
#include "usersounds/ClipWave.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pd7 {

struct ListLine {
    std::string text;                // as in the file, without its line end
    std::optional<std::uint32_t> id; // set: the line of the sound with this id
};

struct ListContents {
    // False when the list exists but cannot be read, or is of a kind this
    // program does not know: it is then neither rewritten nor trusted for
    // cleaning up the clips.
    bool usable = false;
    // The list was there and read to its last line end: only then may the
    // clean-up take a clip no line names for one nobody wants. A missing
    // list (moved away, a link to a folder not mounted) or one cut short
    // says nothing about the clips.
    bool complete = false;
    std::vector<UserSound> sounds;
    std::vector<ListLine> lines;
    std::vector<std::string> keptClips; // named by lines kept as they are
    std::vector<std::uint32_t> keptIds;
};

namespace {

constexpr std::string_view kListHeader = "holvena-pd7 user sounds 1";
constexpr const char* kLockFileName = "usersounds.lock";
constexpr const char* kAddingLockFileName = "usersounds.adding.lock";
constexpr std::size_t kMaxListBytes = 1u << 20;
// A ten-minute clip is 57.6 MB.
constexpr std::size_t kMaxClipBytes = 64u << 20;
constexpr std::size_t kClipNameHexDigits = 16;
constexpr std::string_view kClipExtension = ".wav";

// The names the store gives clips: 16 lower-case hex digits and ".wav".
bool IsClipFileName(std::string_view name)
{
    if (name.size() != kClipNameHexDigits + kClipExtension.size() || !name.ends_with(kClipExtension)) return false;
    return std::all_of(name.begin(), name.begin() + kClipNameHexDigits,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string RandomClipFileName()
{
    std::uint8_t random[kClipNameHexDigits / 2];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    for (const std::uint8_t byte : random) {
        name += kHex[byte >> 4];
        name += kHex[byte & 15];
    }
    return name + std::string(kClipExtension);
}

// ---- The list file -----------------------------------------------------------
//
//   holvena-pd7 user sounds 1
//   <id> TAB <clip file name> TAB <name>      one line per sound, UTF-8
//
// A line this program cannot use (a name someone made too long by hand, a
// broken field, an id twice) is kept as it is: it stays in the file through
// every rewrite, its clip stays on disk and its id is not given out again,
// so that fixing the line by hand brings the sound back whole.

std::optional<UserSound> ParseLine(std::string_view line)
{
    const auto tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) return std::nullopt;
    const auto tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return std::nullopt;
    const std::string_view idText = line.substr(0, tab1);
    const std::string_view file = line.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string_view name = line.substr(tab2 + 1);
    UserSound sound;
    const auto [end, error] = std::from_chars(idText.data(), idText.data() + idText.size(), sound.id);
    if (error != std::errc() || end != idText.data() + idText.size() || idText.empty() || !IsUserSoundId(sound.id))
        return std::nullopt;
    if (!IsClipFileName(file) || name.empty() || CheckedSoundName(name) != name) return std::nullopt;
    sound.file = std::string(file);
    sound.name = std::string(name);
    return sound;
}

// What a line that is kept as it is still claims: every clip name in it,
// wherever it stands, and the id it starts with.
void KeepWhatLineNames(std::string_view line, ListContents& list)
{
    for (auto at = line.find(kClipExtension); at != std::string_view::npos; at = line.find(kClipExtension, at + 1)) {
        if (at < kClipNameHexDigits) continue;
        const std::string_view name = line.substr(at - kClipNameHexDigits, kClipNameHexDigits + kClipExtension.size());
        if (IsClipFileName(name)) list.keptClips.emplace_back(name);
    }
    std::uint32_t id = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), id);
    if (error == std::errc() && IsUserSoundId(id)) list.keptIds.push_back(id);
}

ListContents ReadList(const std::string& path)
{
    ListContents list;
    const FileReadResult read = ReadWholeFile(path, kMaxListBytes);
    if (read.status == FileReadStatus::Missing) {
        list.usable = true;
        return list;
    }
    if (read.status != FileReadStatus::Ok) return list;
    std::string_view text(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size());
    // An empty file is an empty list too (one cut off before its first
    // write), but no word on the clips.
    list.complete = !text.empty() && text.back() == '\n';
    bool first = true;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::string_view line = raw;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (first) {
            if (line != kListHeader) {
                list.complete = false;
                return list;
            }
            first = false;
            continue;
        }
        auto sound = ParseLine(line);
        const bool repeated = sound && std::any_of(list.sounds.begin(), list.sounds.end(), [&](const UserSound& other) {
            return other.id == sound->id || other.file == sound->file;
        });
        if (!sound || repeated || list.sounds.size() >= kMaxUserSounds) {
            list.lines.push_back({std::string(raw), std::nullopt});
            KeepWhatLineNames(line, list);
            continue;
        }
        list.lines.push_back({std::string(raw), sound->id});
        list.sounds.push_back(std::move(*sound));
    }
    list.usable = true;
    return list;
}

std::string SoundLine(const UserSound& sound)
{
    return std::to_string(sound.id) + '\t' + sound.file + '\t' + sound.name;
}

// The lines as read, each sound's line as the sound is now (gone when the
// sound is), then the sounds that are new.
bool WriteList(const std::string& path, const ListContents& list)
{
    std::string text(kListHeader);
    text += '\n';
    std::vector<bool> written(list.sounds.size(), false);
    for (const ListLine& line : list.lines) {
        if (!line.id) {
            text += line.text;
            text += '\n';
            continue;
        }
        const auto found = std::find_if(list.sounds.begin(), list.sounds.end(),
                                        [&](const UserSound& sound) { return sound.id == *line.id; });
        if (found == list.sounds.end()) continue;
        written[static_cast<std::size_t>(found - list.sounds.begin())] = true;
        text += SoundLine(*found);
        text += '\n';
    }
    for (std::size_t i = 0; i < list.sounds.size(); ++i) {
        if (written[i]) continue;
        text += SoundLine(list.sounds[i]);
        text += '\n';
    }
    return ReplaceFileAtomically(
        path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::uint32_t LowestFreeId(const ListContents& list)
{
    for (std::uint32_t id = kUserSoundIdFirst; id <= kUserSoundIdLast; ++id)
        if (std::none_of(list.sounds.begin(), list.sounds.end(), [id](const UserSound& s) { return s.id == id; }) &&
            std::find(list.keptIds.begin(), list.keptIds.end(), id) == list.keptIds.end())
            return id;
    return 0;
}

// ---- Locks -------------------------------------------------------------------

FileDescriptor OpenLockFile(const std::string& path)
{
    return FileDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
}

bool Lock(int fd, int operation)
{
    while (::flock(fd, operation) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Held while a process reads, changes and writes the list (released with
// the descriptor).
class ListLock {
public:
    explicit ListLock(const std::string& path) : m_fd(OpenLockFile(path))
    {
        m_held = m_fd.Get() >= 0 && Lock(m_fd.Get(), LOCK_EX);
    }
    bool Held() const { return m_held; }

private:
    FileDescriptor m_fd;
    bool m_held = false;
};

} // namespace

UserSoundStore::UserSoundStore(std::string dataFolder)
    : m_dataFolder(std::move(dataFolder)),
      m_listPath(m_dataFolder + "/" + kListFileName),
      m_clipFolder(m_dataFolder + "/" + kClipFolderName),
      m_lockPath(m_dataFolder + "/" + kLockFileName),
      m_addingLockPath(m_dataFolder + "/" + kAddingLockFileName)
{
}

void UserSoundStore::Load()
{
    // Without a data folder (no home) there is nothing stored and nowhere
    // to store: the paths would point at the file system's root.
    if (m_dataFolder.empty()) return;
    ListContents list = ReadList(m_listPath);
    m_sounds = std::move(list.sounds);
    RemoveStaleTemporaries(m_listPath);
    // No clips folder: nothing to clean, and no lock file to make (a user
    // who never added a sound finds nothing new in the data folder).
    struct stat folder{};
    if (list.complete && ::stat(m_clipFolder.c_str(), &folder) == 0) RemoveOrphanClips();
}

void UserSoundStore::Reload()
{
    if (!m_dataFolder.empty()) m_sounds = ReadList(m_listPath).sounds;
}

void UserSoundStore::RemoveOrphanClips()
{
    // Under the list's lock no other process commits a clip between reading
    // the list and looking at the folder.
    ListLock lock(m_lockPath);
    if (!lock.Held()) return;
    ListContents list = ReadList(m_listPath);
    if (!list.usable) return;
    m_sounds = list.sounds;
    if (!list.complete) return;
    // Someone (this program, the command line) is between NewClipPath and
    // Commit: their clip is on no list yet. The next Load cleans up.
    FileDescriptor adding(OpenLockFile(m_addingLockPath));
    const bool nobodyAdding = adding.Get() >= 0 && ::flock(adding.Get(), LOCK_EX | LOCK_NB) == 0;

    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(m_clipFolder.c_str()), ::closedir);
    if (!dir) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) names.emplace_back(entry->d_name);
    for (const std::string& name : names) {
        const auto temporary = name.find(".tmp-");
        if (name.starts_with('.') && temporary != std::string::npos) {
            // The converter's unfinished output: gone once its process is.
            RemoveStaleTemporaries(m_clipFolder + "/" + name.substr(1, temporary - 1));
            continue;
        }
        // Only files named the way the store names clips: anything else in
        // the folder is not ours to delete.
        if (!nobodyAdding || !IsClipFileName(name)) continue;
        const bool listed =
            std::any_of(m_sounds.begin(), m_sounds.end(), [&](const UserSound& sound) { return sound.file == name; }) ||
            std::find(list.keptClips.begin(), list.keptClips.end(), name) != list.keptClips.end();
        if (!listed) ::unlink((m_clipFolder + "/" + name).c_str());
    }
}

const UserSound* UserSoundStore::Find(std::uint32_t id) const
{
    const auto found = std::find_if(m_sounds.begin(), m_sounds.end(), [id](const UserSound& s) { return s.id == id; });
    return found == m_sounds.end() ? nullptr : &*found;
}

std::string UserSoundStore::NewClipPath()
{
    if (m_dataFolder.empty()) return {};
    if (::mkdir(m_clipFolder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (!m_addingLock) {
        m_addingLock.emplace(::open(m_addingLockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (m_addingLock->Get() < 0 || !Lock(m_addingLock->Get(), LOCK_SH)) {
            m_addingLock.reset();
            return {};
        }
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = RandomClipFileName();
        if (name.empty()) break;
        const std::string path = m_clipFolder + "/" + name;
        // The empty file reserves the name; the converter replaces it.
        FileDescriptor placeholder(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (placeholder.Get() >= 0) {
            m_pendingClips.push_back(path);
            return path;
        }
        if (errno != EEXIST) break;
    }
    if (m_pendingClips.empty()) m_addingLock.reset();
    return {};
}

std::optional<std::string> UserSoundStore::OwnClipName(const std::string& clipPath) const
{
    const std::string prefix = m_clipFolder + "/";
    if (!clipPath.starts_with(prefix)) return std::nullopt;
    std::string name = clipPath.substr(prefix.size());
    if (!IsClipFileName(name)) return std::nullopt;
    return name;
}

void UserSoundStore::ForgetPending(const std::string& clipPath)
{
    std::erase(m_pendingClips, clipPath);
    if (m_pendingClips.empty()) m_addingLock.reset();
}

UserSoundStore::Added UserSoundStore::Commit(const std::string& clipPath, const std::string& originalPath)
{
    Added added;
    const auto file = OwnClipName(clipPath);
    if (!file) {
        // Not a path this store handed out: nothing of it to remove either.
        added.error = UserSoundError::ImportFailed;
        return added;
    }
    const auto frames = ClipWaveFileFrames(clipPath);
    bool listedAlready = false;
    if (!frames || *frames == 0) {
        added.error = UserSoundError::ImportFailed;
    } else {
        // The same original may be added again: each add is a sound of its
        // own with a clip of its own, as the user asked for it twice.
        added.error = ChangeList([&](ListContents& list) {
            listedAlready =
                std::any_of(list.sounds.begin(), list.sounds.end(), [&](const UserSound& s) { return s.file == *file; }) ||
                std::find(list.keptClips.begin(), list.keptClips.end(), *file) != list.keptClips.end();
            if (listedAlready) return UserSoundError::ImportFailed;
            const std::uint32_t id = LowestFreeId(list);
            if (list.sounds.size() >= kMaxUserSounds || id == 0) return UserSoundError::TooMany;
            added.sound = UserSound{id, SoundNameFromPath(originalPath), *file};
            list.sounds.push_back(added.sound);
            return UserSoundError::None;
        });
    }
    if (added.error != UserSoundError::None) {
        if (!listedAlready) ::unlink(clipPath.c_str());
        added.sound = {};
    }
    ForgetPending(clipPath);
    return added;
}

void UserSoundStore::Discard(const std::string& clipPath)
{
    if (!OwnClipName(clipPath)) return;
    if (std::none_of(m_sounds.begin(), m_sounds.end(),
                     [&](const UserSound& s) { return ClipPath(s) == clipPath; }))
        ::unlink(clipPath.c_str());
    ForgetPending(clipPath);
}

UserSoundError UserSoundStore::ChangeList(const std::function<UserSoundError(ListContents&)>& change)
{
    if (m_dataFolder.empty()) return UserSoundError::WriteFailed;
    ListLock lock(m_lockPath);
    if (!lock.Held()) return UserSoundError::WriteFailed;
    ListContents list = ReadList(m_listPath);
    if (!list.usable) return UserSoundError::WriteFailed;
    // What other processes wrote since our last look counts from here on,
    // whatever becomes of this change.
    m_sounds = list.sounds;
    const UserSoundError error = change(list);
    if (error != UserSoundError::None) return error;
    if (!WriteList(m_listPath, list)) return UserSoundError::WriteFailed;
    m_sounds = std::move(list.sounds);
    return UserSoundError::None;
}

UserSoundError UserSoundStore::Rename(std::uint32_t id, std::string_view name)
{
    const std::string checked = CheckedSoundName(name);
    if (checked.empty()) return UserSoundError::BadName;
    const UserSoundError error = ChangeList([&](ListContents& list) {
        const auto found =
            std::find_if(list.sounds.begin(), list.sounds.end(), [id](const UserSound& s) { return s.id == id; });
        if (found == list.sounds.end()) return UserSoundError::NoSuchSound;
        found->name = checked;
        return UserSoundError::None;
    });
    // The list as it was stays: the sound keeps its old name.
    return error == UserSoundError::WriteFailed ? UserSoundError::RenameFailed : error;
}

UserSoundError UserSoundStore::Remove(std::uint32_t id)
{
    std::string file;
    bool namedElsewhere = false;
    const UserSoundError error = ChangeList([&](ListContents& list) {
        const auto found =
            std::find_if(list.sounds.begin(), list.sounds.end(), [id](const UserSound& s) { return s.id == id; });
        if (found == list.sounds.end()) return UserSoundError::NoSuchSound;
        file = found->file;
        list.sounds.erase(found);
        namedElsewhere = std::find(list.keptClips.begin(), list.keptClips.end(), file) != list.keptClips.end();
        return UserSoundError::None;
    });
    // The clip goes after the list no longer names it: a crash in between
    // leaves an orphan that the next Load removes, never an entry without
    // its file.
    if (error == UserSoundError::None && !namedElsewhere) ::unlink((m_clipFolder + "/" + file).c_str());
    return error == UserSoundError::WriteFailed ? UserSoundError::RemoveFailed : error;
}

std::string UserSoundStore::ClipPath(const UserSound& sound) const { return m_clipFolder + "/" + sound.file; }

std::vector<std::uint8_t> UserSoundStore::ReadClip(std::uint32_t id) const
{
    const UserSound* sound = Find(id);
    if (!sound) return {};
    FileReadResult read = ReadWholeFile(ClipPath(*sound), kMaxClipBytes);
    return read.status == FileReadStatus::Ok ? std::move(read.bytes) : std::vector<std::uint8_t>{};
}

} // namespace pd7
