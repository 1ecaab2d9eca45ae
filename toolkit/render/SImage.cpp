#include "toolkit/render/SImage.h"

#include "toolkit/core/Attr.h"
#include "toolkit/res/ResourceStore.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace pd7 {
namespace {

bool IsPng(std::span<const std::uint8_t> bytes)
{
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return bytes.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

// Reads image bytes that stay where the resource store keeps them. Left to
// guess the format, Qt loads every image plugin (and the libraries behind
// them) to ask each whether it reads the bytes; PNG, which it reads itself,
// is named, so that no plugin is loaded for it.
class ResourceReader {
public:
    explicit ResourceReader(std::span<const std::uint8_t> bytes)
        : m_bytes(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<qsizetype>(bytes.size()))),
          m_buffer(&m_bytes)
    {
        m_buffer.open(QIODevice::ReadOnly);
        m_reader.setDevice(&m_buffer);
        if (IsPng(bytes)) {
            m_reader.setFormat("png");
            m_reader.setAutoDetectImageFormat(false);
        }
    }
    ResourceReader(const ResourceReader&) = delete;
    ResourceReader& operator=(const ResourceReader&) = delete;
    QImageReader& Reader() { return m_reader; }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QImageReader m_reader;
};

QImage Decode(std::span<const std::uint8_t> bytes)
{
    ResourceReader reader(bytes);
    return reader.Reader().read();
}

// The images of an icon file whose entries are all PNG, as icon files of
// today store them, decoded without Qt's icon plugin (which asks every
// other plugin about each entry). Empty for anything else, which the
// plugin reads.
std::vector<QImage> PngIconEntries(std::span<const std::uint8_t> file)
{
    auto u16 = [&file](std::size_t at) { return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8); };
    auto u32 = [&u16](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    constexpr std::size_t kHeader = 6, kEntry = 16;
    if (file.size() < kHeader || u16(0) != 0 || u16(2) != 1) return {};
    const std::size_t count = u16(4);
    if (count == 0 || file.size() < kHeader + count * kEntry) return {};
    std::vector<QImage> images;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = kHeader + i * kEntry;
        const std::size_t length = u32(entry + 8), offset = u32(entry + 12);
        if (offset > file.size() || length > file.size() - offset) return {};
        const auto bytes = file.subspan(offset, length);
        if (!IsPng(bytes)) return {};
        QImage image = Decode(bytes);
        if (image.isNull()) return {};
        images.push_back(std::move(image));
    }
    return images;
}

std::vector<QImage> IconEntries(std::span<const std::uint8_t> file)
{
    std::vector<QImage> images = PngIconEntries(file);
    if (!images.empty()) return images;
    ResourceReader resource(file);
    QImageReader& reader = resource.Reader();
    for (int i = 0, count = std::max(1, reader.imageCount()); i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        QImage entry = reader.read();
        if (!entry.isNull()) images.push_back(std::move(entry));
    }
    return images;
}

} // namespace

// Either pixels decoded already, or encoded bytes of the resource store
// (valid for the run) with the size their header gives. Only the UI thread
// draws, so the decoding on first use needs no lock.
struct SImage::Source {
    mutable std::span<const std::uint8_t> encoded;
    int width = 0;
    int height = 0;
    mutable std::unique_ptr<QImage> decoded;

    const QImage* Decoded() const
    {
        if (!decoded) {
            decoded = std::make_unique<QImage>(Decode(encoded));
            // In place: a PNG with alpha decodes to ARGB32, whose pixels
            // premultiply where they are instead of into a second image.
            if (!decoded->isNull()) decoded->convertTo(QImage::Format_ARGB32_Premultiplied);
            encoded = {};
        }
        return decoded.get();
    }
};

SImage::SImage(std::shared_ptr<const QImage> image)
{
    if (!image || image->isNull()) return;
    m_source = std::make_shared<Source>();
    m_source->width = image->width();
    m_source->height = image->height();
    m_source->decoded = std::make_unique<QImage>(*image);
}

SImage::SImage(std::shared_ptr<Source> source) : m_source(std::move(source)) {}

SImage SImage::FromResource(std::string_view typeColonName)
{
    // Images are kept for the run: skins share them, and the UI thread is
    // the only user.
    static std::map<std::string, SImage> cache;
    std::string key = ToLower(typeColonName);
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    SImage image;
    if (auto bytes = ResourceStore::Find(typeColonName)) {
        // The reader looks at the header only.
        ResourceReader resource(*bytes);
        QImageReader& reader = resource.Reader();
        const QSize size = reader.size();
        if (reader.canRead() && size.isValid() && !size.isEmpty()) {
            auto source = std::make_shared<Source>();
            source->encoded = *bytes;
            source->width = size.width();
            source->height = size.height();
            image = SImage(std::move(source));
        }
    }
    cache.emplace(std::move(key), image);
    return image;
}

SImage SImage::FromIcon(std::string_view nameColonSize)
{
    static std::map<std::string, SImage> cache;
    std::string key = ToLower(nameColonSize);
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    std::string_view name = nameColonSize;
    int size = 0;
    if (auto colon = nameColonSize.rfind(':'); colon != std::string_view::npos) {
        name = nameColonSize.substr(0, colon);
        size = ParseIntPrefix(nameColonSize.substr(colon + 1));
    }
    SImage image;
    if (auto bytes = ResourceStore::Find("ICON", name)) {
        // An icon file holds one image per size; take the one asked for.
        QImage best;
        for (const QImage& entry : IconEntries(*bytes)) {
            if (size <= 0) {
                best = entry;
                break;
            }
            auto fits = [size](const QImage& img) { return img.width() >= size; };
            if (best.isNull() || (fits(entry) && (!fits(best) || entry.width() < best.width())) ||
                (!fits(entry) && !fits(best) && entry.width() > best.width()))
                best = entry;
        }
        if (!best.isNull()) {
            if (size > 0 && (best.width() != size || best.height() != size))
                best = best.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            image = SImage(std::make_shared<QImage>(best.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
        }
    }
    cache.emplace(std::move(key), image);
    return image;
}

bool SImage::IsNull() const { return !m_source; }
int SImage::Width() const { return m_source ? m_source->width : 0; }
int SImage::Height() const { return m_source ? m_source->height : 0; }
const QImage* SImage::Native() const { return m_source ? m_source->Decoded() : nullptr; }

} // namespace pd7
