#pragma once
// Translucent windows without a compositor. A window drawn with per-pixel
// alpha (the drop shadow around the main window and the dialogs) looks as
// drawn only while a compositing manager blends it with what lies below;
// without one the transparent pixels show black, a thick black frame. Such
// a window is then shaped to its visible area: the see-through margin is
// cut away and the desktop shows there instead.
#include <functional>

class QImage;
class QRegion;

namespace pd7 {

// True when translucent windows are blended: a compositor runs on the X
// display, or the platform is not X11 (Wayland always composites; the
// offscreen platform shows nothing).
bool CompositorActive();

// onChange runs on the UI thread whenever a compositor starts or quits.
void WatchCompositor(std::function<void()> onChange);

// The pixels of image that a window without a compositor keeps: those
// opaque enough to look as drawn when shown without blending.
QRegion VisibleRegion(const QImage& image);

// True when the regions cover the same pixels, however each is cut into
// rectangles (QRegion's own == compares the rectangles).
bool SameArea(const QRegion& a, const QRegion& b);

} // namespace pd7
