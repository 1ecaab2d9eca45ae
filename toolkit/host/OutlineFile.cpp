#include "toolkit/host/OutlineFile.h"

#include "platform/ProgramFolders.h"
#include "settings/AtomicFile.h"

#include <charconv>
#include <filesystem>
#include <system_error>

namespace pd7 {
namespace {

constexpr std::string_view kFirstLine = "holvena-pd7 window outline 1";
// A window's outline is a few dozen rectangles, a few hundred at most; a
// file this big is not one.
constexpr std::size_t kMaxFileBytes = 64u << 10;

// Reads "int int int int\n" from text at pos.
bool ReadRect(std::string_view text, std::size_t& pos, QRect& rect)
{
    int values[4];
    for (int i = 0; i < 4; ++i) {
        const char* first = text.data() + pos;
        const char* last = text.data() + text.size();
        auto [end, ec] = std::from_chars(first, last, values[i]);
        if (ec != std::errc() || end == first || end == last) return false;
        pos += static_cast<std::size_t>(end - first);
        if (text[pos++] != (i < 3 ? ' ' : '\n')) return false;
    }
    rect = QRect(values[0], values[1], values[2], values[3]);
    return true;
}

// The file's folder: a cache is kept only where nobody else can put or
// replace a file.
bool InPrivateFolder(const std::string& path)
{
    return IsPrivateFolder(std::filesystem::path(path).parent_path().string());
}

} // namespace

std::optional<QRegion> OutlineFile::Load(std::string_view key, int width, int height) const
{
    if (!InPrivateFolder(m_path)) return std::nullopt;
    const FileReadResult file = ReadWholeFile(m_path, kMaxFileBytes);
    if (file.status != FileReadStatus::Ok) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
    const std::string head = std::string(kFirstLine) + "\nkey " + std::string(key) + "\n";
    if (!text.starts_with(head)) return std::nullopt;
    const QRect window(0, 0, width, height);
    QRegion outline;
    QRect previous;
    for (std::size_t pos = head.size(); pos < text.size();) {
        QRect rect;
        if (!ReadRect(text, pos, rect) || rect.isEmpty() || !window.contains(rect)) return std::nullopt;
        // In the order a region lists them (top to bottom, then left to
        // right), as Save writes them; each then joins the region at its end
        // instead of being merged into the middle.
        if (!previous.isNull() && (rect.top() < previous.top() ||
                                   (rect.top() == previous.top() && rect.left() <= previous.right())))
            return std::nullopt;
        previous = rect;
        outline += rect;
    }
    if (outline.isEmpty()) return std::nullopt;
    return outline;
}

bool OutlineFile::Save(std::string_view key, const QRegion& outline) const
{
    std::string text = std::string(kFirstLine) + "\nkey " + std::string(key) + "\n";
    for (const QRect& rect : outline)
        text += std::to_string(rect.x()) + ' ' + std::to_string(rect.y()) + ' ' + std::to_string(rect.width()) + ' ' +
                std::to_string(rect.height()) + '\n';
    const std::filesystem::path folder = std::filesystem::path(m_path).parent_path();
    std::error_code error;
    if (std::filesystem::create_directories(folder, error))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    if (error || !InPrivateFolder(m_path)) return false;
    // A link in the file's place is replaced, never written through: what
    // it points to is not the program's.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return ReplaceFileAtomically(m_path, {bytes, text.size()}, LinkAtPath::Replace);
}

} // namespace pd7
