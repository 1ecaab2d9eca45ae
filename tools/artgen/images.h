// Every image of the program's skin, by resource name.
#pragma once

#include <QImage>
#include <QString>

#include <vector>

namespace pd7::art {

struct NamedImage {
    QString type;  // resource type: "IMG" or "PNG" (toolkit system images)
    QString name;  // resource name
    QImage image;
};

// The skin images (type IMG) followed by the toolkit system images (PNG).
std::vector<NamedImage> BuildSkinImages();

// The logo mark at `size` × `size` pixels.
QImage BuildLogo(int size);

} // namespace pd7::art
