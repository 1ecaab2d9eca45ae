#pragma once
// One INI file on disk, read and written with the Windows private-profile
// semantics of ProfileDocument. Every change replaces the whole file
// atomically (see AtomicFile.h), and a change made of several edits (delete a
// section, write a dozen keys) is committed as one replacement.
//
// A file that exists but cannot be read is never replaced: it reads as an
// empty document and the user's file is left alone.
#include "settings/BackgroundFileWriter.h"
#include "settings/ProfileDocument.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pd7 {

enum class ProfileFileState { Missing, Readable, Unreadable };

class ProfileFile {
public:
    enum class WriteMode {
        Immediate,  // the caller's thread writes and waits for the disk
        Background, // a writer thread does (see BackgroundFileWriter)
    };

    explicit ProfileFile(std::string path, WriteMode mode = WriteMode::Immediate);
    ~ProfileFile(); // background writes still pending are finished first
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    const std::string& Path() const { return m_path; }

    // Brings Document() up to date with the file. While our own writes are
    // still on their way to the disk, our latest content is the current one.
    ProfileFileState Refresh();
    const ProfileDocument& Document() const { return m_document; }

    // Reads as the Windows functions do: from the file as it is now.
    int GetInt(std::string_view section, std::string_view key, int defaultValue);
    std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue);
    bool GetStruct(std::string_view section, std::string_view key, std::span<std::uint8_t> out);

    // Applies change to the current content and replaces the file once when
    // the text changed. False when the file is unreadable, or (immediate
    // mode) when the replacement failed; in background mode true means
    // handed to the writer.
    [[nodiscard]] bool Update(const std::function<void(ProfileDocument&)>& change);
    [[nodiscard]] bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    [[nodiscard]] bool WriteStruct(std::string_view section, std::string_view key, std::span<const std::uint8_t> data);
    [[nodiscard]] bool DeleteSection(std::string_view section);

    // Waits until background writes have landed. True at once in immediate
    // mode.
    bool Flush(std::uint32_t timeoutMs);
    // Whether the latest background write reached the file (immediate
    // writes say so from Update itself).
    bool LastWriteLanded() const;
    // Physical replacements made so far (coalesced background writes once).
    std::uint64_t WritesMade() const;

private:
    const std::string m_path;
    ProfileDocument m_document;
    ProfileFileState m_state = ProfileFileState::Missing;
    std::uint64_t m_immediateWrites = 0;
    std::optional<BackgroundFileWriter> m_writer;
};

} // namespace pd7
