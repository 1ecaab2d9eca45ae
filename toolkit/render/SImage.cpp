#include "toolkit/render/SImage.h"

#include "toolkit/core/Attr.h"
#include "toolkit/res/ResourceStore.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <map>
#include <string>

namespace pd7 {

SImage::SImage(std::shared_ptr<const QImage> image) : m_image(std::move(image)) {}

SImage SImage::FromResource(std::string_view typeColonName)
{
    // Decoded images are kept for the run: skins share them, and the UI
    // thread is the only user.
    static std::map<std::string, SImage> cache;
    std::string key = ToLower(typeColonName);
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    SImage image;
    if (auto bytes = ResourceStore::Find(typeColonName)) {
        auto decoded = std::make_shared<QImage>();
        if (decoded->loadFromData(bytes->data(), static_cast<int>(bytes->size()))) {
            *decoded = decoded->convertToFormat(QImage::Format_ARGB32_Premultiplied);
            image = SImage(std::move(decoded));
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

bool SImage::IsNull() const { return !m_image || m_image->isNull(); }
int SImage::Width() const { return m_image ? m_image->width() : 0; }
int SImage::Height() const { return m_image ? m_image->height() : 0; }

} // namespace pd7
