#include "usersounds/SourceLayout.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace pd7 {

namespace {

// What writers that cannot seek back leave in a 32-bit size: "up to the end
// of the file". 0x7FFFF000 is what sox writes to a pipe.
bool IsOpenSize32(std::uint64_t size) { return size == 0xFFFFFFFFu || size == 0x7FFFF000u; }

class FileBytes {
public:
    FileBytes(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}

    std::uint64_t Size() const { return m_size; }

    bool Read(std::uint64_t at, void* out, std::size_t count) const
    {
        if (at > m_size || count > m_size - at) return false;
        auto* bytes = static_cast<std::uint8_t*>(out);
        while (count > 0) {
            const ssize_t n = ::pread(m_fd, bytes, count, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes += n, at += static_cast<std::uint64_t>(n), count -= static_cast<std::size_t>(n);
        }
        return true;
    }

    bool Is(std::uint64_t at, std::string_view magic) const
    {
        std::array<char, 16> bytes{};
        return magic.size() <= bytes.size() && Read(at, bytes.data(), magic.size()) &&
               std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
    }

private:
    int m_fd;
    std::uint64_t m_size;
};

std::uint64_t Unsigned(const std::uint8_t* bytes, std::size_t count, bool bigEndian)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value |= std::uint64_t{bytes[bigEndian ? i : count - 1 - i]} << (8 * (count - 1 - i));
    return value;
}

// ---- Chunked containers ----------------------------------------------------------

struct ChunkKind {
    std::size_t idBytes;
    std::size_t sizeBytes;
    bool bigEndian;
    bool sizeCountsHeader; // W64: the size includes the chunk's id and size
    std::uint64_t align;   // chunks start at multiples of this from the first
};

constexpr ChunkKind kRiff{4, 4, false, false, 2};
constexpr ChunkKind kRifx{4, 4, true, false, 2};
constexpr ChunkKind kIff{4, 4, true, false, 2};
constexpr ChunkKind kW64{16, 8, false, true, 8};
constexpr ChunkKind kCaf{4, 8, true, false, 1};

constexpr std::string_view kW64Riff{"riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00", 16};
constexpr std::string_view kW64Wave{"wave\xF3\xAC\xD3\x11\x8C\xD1\x00\xC0\x4F\x8E\xDB\x8A", 16};
constexpr std::string_view kW64Data{"data\xF3\xAC\xD3\x11\x8C\xD1\x00\xC0\x4F\x8E\xDB\x8A", 16};

struct Chunk {
    std::uint64_t at;   // its id
    std::uint64_t body; // its first byte after the size
    std::uint64_t size; // of the body, as announced
};

// The first chunk with this id (any chunk: an empty id) from first on. A handful of chunks come
// before the samples; a file with more is not looked into.
std::optional<Chunk> FindChunk(const FileBytes& bytes, std::uint64_t first, const ChunkKind& kind, std::string_view id)
{
    const std::size_t headBytes = kind.idBytes + kind.sizeBytes;
    std::uint64_t at = first;
    for (int chunk = 0; chunk < 256; ++chunk) {
        std::array<std::uint8_t, 24> head{};
        if (!bytes.Read(at, head.data(), headBytes)) return std::nullopt;
        std::uint64_t size = Unsigned(head.data() + kind.idBytes, kind.sizeBytes, kind.bigEndian);
        if (kind.sizeCountsHeader) {
            if (size < headBytes) return std::nullopt;
            size -= headBytes;
        }
        // An empty id takes the next chunk, whatever it is.
        if (id.empty() || std::memcmp(head.data(), id.data(), id.size()) == 0) return Chunk{at, at + headBytes, size};
        if (size > bytes.Size()) return std::nullopt;
        const std::uint64_t length = headBytes + size;
        at += (length + kind.align - 1) / kind.align * kind.align;
    }
    return std::nullopt;
}

bool BeyondEnd(const FileBytes& bytes, std::uint64_t from, std::uint64_t count)
{
    return from > bytes.Size() || count > bytes.Size() - from;
}

void ReadWave(const FileBytes& bytes, std::uint64_t begin, const ChunkKind& kind, SourceLayout& layout)
{
    const auto data = FindChunk(bytes, begin + 12, kind, "data");
    if (!data) return;
    if (data->size == 0) {
        // Samples follow, not a chunk that ends the file exactly (an empty
        // sound with its tags after it).
        const auto next = FindChunk(bytes, data->body, kind, {});
        const bool chunkFollows = next && next->body + next->size + (next->size & 1) >= bytes.Size() &&
                                  next->body + next->size <= bytes.Size();
        if (data->body < bytes.Size() && !chunkFollows) layout.openDataSizeAt = data->at + 4;
        return;
    }
    if (!IsOpenSize32(data->size)) layout.cutShort = BeyondEnd(bytes, data->body, data->size);
}

// RF64 and BW64: the 64-bit sizes are in the "ds64" chunk that comes first.
void ReadRf64(const FileBytes& bytes, std::uint64_t begin, SourceLayout& layout)
{
    const auto ds64 = FindChunk(bytes, begin + 12, kRiff, "ds64");
    const auto data = FindChunk(bytes, begin + 12, kRiff, "data");
    if (!data) return;
    std::uint64_t size = data->size;
    if (size == 0xFFFFFFFFu) {
        std::array<std::uint8_t, 16> sizes{};
        if (!ds64 || ds64->size < sizes.size() || !bytes.Read(ds64->body, sizes.data(), sizes.size())) return;
        size = Unsigned(sizes.data() + 8, 8, false);
    }
    if (size != 0 && size != ~std::uint64_t{0}) layout.cutShort = BeyondEnd(bytes, data->body, size);
}

void ReadAiff(const FileBytes& bytes, std::uint64_t begin, SourceLayout& layout)
{
    const auto sound = FindChunk(bytes, begin + 12, kIff, "SSND");
    if (sound && sound->size != 0 && !IsOpenSize32(sound->size))
        layout.cutShort = BeyondEnd(bytes, sound->body, sound->size);
}

void ReadW64(const FileBytes& bytes, std::uint64_t begin, SourceLayout& layout)
{
    if (!bytes.Is(begin + 24, kW64Wave)) return;
    const auto data = FindChunk(bytes, begin + 40, kW64, kW64Data);
    if (data && data->size != 0) layout.cutShort = BeyondEnd(bytes, data->body, data->size);
}

// Sun/NeXT: offset of the samples and their size after the magic.
void ReadAu(const FileBytes& bytes, std::uint64_t begin, bool bigEndian, SourceLayout& layout)
{
    std::array<std::uint8_t, 8> head{};
    if (!bytes.Read(begin + 4, head.data(), head.size())) return;
    const std::uint64_t offset = Unsigned(head.data(), 4, bigEndian);
    const std::uint64_t size = Unsigned(head.data() + 4, 4, bigEndian);
    if (size != 0 && !IsOpenSize32(size)) layout.cutShort = BeyondEnd(bytes, begin + offset, size);
}

void ReadCaf(const FileBytes& bytes, std::uint64_t begin, SourceLayout& layout)
{
    const auto data = FindChunk(bytes, begin + 8, kCaf, "data");
    // -1: up to the end of the file.
    if (data && data->size != ~std::uint64_t{0}) layout.cutShort = BeyondEnd(bytes, data->body, data->size);
}

// An Ogg stream ends with a whole page that carries the end-of-stream flag.
void ReadOgg(const FileBytes& bytes, std::uint64_t begin, SourceLayout& layout)
{
    constexpr std::uint8_t kEndOfStream = 0x04;
    std::uint64_t at = begin;
    std::uint8_t lastFlags = 0;
    while (at < bytes.Size()) {
        std::array<std::uint8_t, 27 + 255> head{};
        if (!bytes.Read(at, head.data(), 27)) {
            layout.cutShort = true;
            return;
        }
        // Something else after the pages: not ours to judge.
        if (std::memcmp(head.data(), "OggS", 4) != 0) return;
        const std::size_t segments = head[26];
        if (!bytes.Read(at + 27, head.data() + 27, segments)) {
            layout.cutShort = true;
            return;
        }
        std::uint64_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += head[27 + i];
        const std::uint64_t end = at + 27 + segments + body;
        if (end > bytes.Size()) {
            layout.cutShort = true;
            return;
        }
        lastFlags = head[5];
        at = end;
    }
    layout.cutShort = (lastFlags & kEndOfStream) == 0;
}

// ID3v2 tags before the stream ("ID3", version, flags, a 28-bit size in
// four 7-bit bytes, a footer when flag 0x10 is set); a tag that claims more
// than the file holds is left for the decoder to judge.
std::uint64_t AfterId3v2Tags(const FileBytes& bytes)
{
    std::uint64_t at = 0;
    for (;;) {
        std::array<std::uint8_t, 10> head{};
        if (!bytes.Read(at, head.data(), head.size()) || std::memcmp(head.data(), "ID3", 3) != 0) return at;
        if (head[3] == 0xFF || head[4] == 0xFF || (head[6] | head[7] | head[8] | head[9]) & 0x80) return at;
        const std::uint64_t size = (std::uint64_t{head[6]} << 21) | (head[7] << 14) | (head[8] << 7) | head[9];
        const std::uint64_t tag = head.size() + size + ((head[5] & 0x10) ? 10 : 0);
        if (BeyondEnd(bytes, at, tag)) return at;
        at += tag;
    }
}

} // namespace

SourceLayout ReadSourceLayout(int fd, std::uint64_t fileSize)
{
    const FileBytes bytes(fd, fileSize);
    SourceLayout layout;
    layout.begin = AfterId3v2Tags(bytes);
    const std::uint64_t b = layout.begin;
    if (bytes.Is(b, "RIFF") && bytes.Is(b + 8, "WAVE")) ReadWave(bytes, b, kRiff, layout);
    else if (bytes.Is(b, "RIFX") && bytes.Is(b + 8, "WAVE")) ReadWave(bytes, b, kRifx, layout);
    else if ((bytes.Is(b, "RF64") || bytes.Is(b, "BW64")) && bytes.Is(b + 8, "WAVE")) ReadRf64(bytes, b, layout);
    else if (bytes.Is(b, "FORM") && (bytes.Is(b + 8, "AIFF") || bytes.Is(b + 8, "AIFC"))) ReadAiff(bytes, b, layout);
    else if (bytes.Is(b, kW64Riff)) ReadW64(bytes, b, layout);
    else if (bytes.Is(b, ".snd")) ReadAu(bytes, b, true, layout);
    else if (bytes.Is(b, "dns.")) ReadAu(bytes, b, false, layout);
    else if (bytes.Is(b, "caff")) ReadCaf(bytes, b, layout);
    else if (bytes.Is(b, "OggS")) ReadOgg(bytes, b, layout);
    return layout;
}

} // namespace pd7
