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

namespace pd7 {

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
            decoded = std::make_unique<QImage>();
            // In place: a PNG with alpha decodes to ARGB32, whose pixels
            // premultiply where they are instead of into a second image.
            if (decoded->loadFromData(encoded.data(), static_cast<int>(encoded.size())))
                decoded->convertTo(QImage::Format_ARGB32_Premultiplied);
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
        // The bytes stay where the resource store keeps them; the reader
        // looks at the header only.
        QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes->data()),
                                                  static_cast<qsizetype>(bytes->size()));
        QBuffer buffer(&view);
        QImageReader reader(&buffer);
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
        QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes->data()),
                                                  static_cast<qsizetype>(bytes->size()));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // An icon file holds one image per size; take the one asked for.
        QImage best;
        for (int i = 0, count = std::max(1, reader.imageCount()); i < count; ++i) {
            if (i > 0 && !reader.jumpToImage(i)) break;
            QImage entry = reader.read();
            if (entry.isNull()) continue;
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
