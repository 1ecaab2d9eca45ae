#include "toolkit/render/SImage.h"

#include "toolkit/core/Attr.h"
#include "toolkit/res/ResourceStore.h"

#include <QImage>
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

bool SImage::IsNull() const { return !m_image || m_image->isNull(); }
int SImage::Width() const { return m_image ? m_image->width() : 0; }
int SImage::Height() const { return m_image ? m_image->height() : 0; }

} // namespace pd7
