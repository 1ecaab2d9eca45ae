#pragma once
// A window's outline kept in a file between runs, so that a later start can
// shape the window before mapping it without painting it first. The file
// names what the outline was computed from (its key); a file with another
// key, or one that does not read back whole and inside the window, counts as
// missing. It is a cache: losing it costs one computation, never more. It is
// read and written only in a folder that this user owns and no other user
// can write, and a link in its place is replaced, not written through.
#include <QRegion>
#include <optional>
#include <string>
#include <string_view>

namespace pd7 {

class OutlineFile {
public:
    explicit OutlineFile(std::string path) : m_path(std::move(path)) {}

    const std::string& Path() const { return m_path; }
    // The outline stored for key, if it lies within a window of the size.
    std::optional<QRegion> Load(std::string_view key, int width, int height) const;
    // Replaces the file (its folder is made, mode 0700, when missing); false
    // when it could not be written, which the window can live with.
    bool Save(std::string_view key, const QRegion& outline) const;

private:
    std::string m_path;
};

} // namespace pd7
