#pragma once
// A decoded image, shared and immutable. Images named "IMG:name" (or any
// "TYPE:NAME" of the embedded resources) are looked up once and cached, and
// decoded when first drawn: until then only their size is read, from the
// file's header, so the skins of pages and states not yet shown cost
// neither start-up time nor memory.
#include "toolkit/core/Geometry.h"

#include <memory>
#include <string_view>

class QImage;

namespace pd7 {

class SImage {
public:
    SImage() = default;
    explicit SImage(std::shared_ptr<const QImage> image);

    // A PNG resource; a null image when it is missing or broken.
    static SImage FromResource(std::string_view typeColonName);
    // One size of an ICON resource, written as layouts write it:
    // "ICON_LOGO:32" is the 32-pixel image of the icon ICON_LOGO. The
    // icon's own image of that size when it has one; else its nearest
    // larger (or largest) image scaled to the size. Without ":size" the
    // icon's first image.
    static SImage FromIcon(std::string_view nameColonSize);

    bool IsNull() const;
    int Width() const;
    int Height() const;
    // The decoded pixels (decoded now if they were not yet); null for a
    // null image.
    const QImage* Native() const;

private:
    struct Source;
    explicit SImage(std::shared_ptr<Source> source);

    std::shared_ptr<Source> m_source;
};

} // namespace pd7
