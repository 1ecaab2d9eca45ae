/*
 * Serves reads and writes of one profile from a parsed copy held in m_document. The getters call
 * Refresh first, which loads and parses the file again, and then ask that copy. The writers all go
 * through Update, which edits a second copy, compares the serialized bytes and passes them to the
 * background writer or to an atomic replacement. The edited copy becomes current only once its
 * bytes were submitted or stored.
 */
#include "settings/ProfileFile.h"

#include "settings/AtomicFile.h"

namespace pd7 {

ProfileFile::ProfileFile(std::string path, WriteMode mode) : m_path(std::move(path))
{
    if (mode == WriteMode::Background) m_writer.emplace(m_path);
}

ProfileFile::~ProfileFile() = default;

ProfileFileState ProfileFile::Refresh()
{
    // Reading the disk here would bring back the text from before the submitted edits, and the
    // next Update would build on it and lose them.
    if (m_writer && m_writer->HasPending()) return m_state;
    FileReadResult read = ReadWholeFile(m_path);
    switch (read.status) {
    case FileReadStatus::Ok:
        m_state = ProfileFileState::Readable;
        m_document = ProfileDocument::Parse(read.bytes);
        break;
    case FileReadStatus::Missing:
        m_state = ProfileFileState::Missing;
        m_document = ProfileDocument{};
        break;
    case FileReadStatus::Unreadable:
        m_state = ProfileFileState::Unreadable;
        m_document = ProfileDocument{};
        break;
    }
    return m_state;
}

int ProfileFile::GetInt(std::string_view section, std::string_view key, int defaultValue)
{
    Refresh();
    return m_document.GetInt(section, key, defaultValue);
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue)
{
    Refresh();
    return m_document.GetString(section, key, defaultValue);
}

bool ProfileFile::GetStruct(std::string_view section, std::string_view key, std::span<std::uint8_t> out)
{
    Refresh();
    return m_document.GetStruct(section, key, out);
}

bool ProfileFile::Update(const std::function<void(ProfileDocument&)>& change)
{
    if (Refresh() == ProfileFileState::Unreadable) return false;
    ProfileDocument edited = m_document;
    change(edited);
    // Both sides are serialized documents, not the raw file, so a file is not rewritten just
    // because its encoding differs from what Serialize gives. A change without effect on a missing
    // file creates none.
    FileBytes before = m_document.Serialize();
    FileBytes after = edited.Serialize();
    if (before == after) return true; // the Windows functions skip such writes too
    if (m_writer) {
        m_writer->Submit(std::move(after));
    } else {
        if (!ReplaceFileAtomically(m_path, after)) return false;
        ++m_immediateWrites;
    }
    m_document = std::move(edited);
    m_state = ProfileFileState::Readable;
    return true;
}

bool ProfileFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    return Update([&](ProfileDocument& doc) { doc.WriteString(section, key, value); });
}

bool ProfileFile::WriteStruct(std::string_view section, std::string_view key, std::span<const std::uint8_t> data)
{
    return Update([&](ProfileDocument& doc) { doc.WriteStruct(section, key, data); });
}

bool ProfileFile::DeleteSection(std::string_view section)
{
    return Update([&](ProfileDocument& doc) { doc.DeleteSection(section); });
}

bool ProfileFile::Flush(std::uint32_t timeoutMs)
{
    return !m_writer || m_writer->Flush(timeoutMs);
}

bool ProfileFile::LastWriteLanded() const
{
    return !m_writer || m_writer->LastWriteSucceeded();
}

std::uint64_t ProfileFile::WritesMade() const
{
    // The mode is fixed at construction, so one of the two terms is zero.
    return m_immediateWrites + (m_writer ? m_writer->WritesMade() : 0);
}

} // namespace pd7
