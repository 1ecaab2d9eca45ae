#include "toolkit/host/WindowShape.h"

#include "platform/X11Compositor.h"
#include "toolkit/host/NativeEventFilter.h"

#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <memory>
#include <utility>
#include <vector>

namespace pd7 {
namespace {

// Shown without blending, a pixel of alpha a looks as if drawn over black
// at a. From 200 on that darkening passes for the anti-aliased rim of a
// rounded corner; below, the pixel belongs to the shadow or to the outer
// rim, which without a compositor is better cut away than shown dark.
constexpr int kVisibleAlpha = 200;

struct Watch {
    std::unique_ptr<X11CompositorWatch> x11;
    std::vector<std::function<void()>> listeners;
};

Watch* TheWatch()
{
    static std::unique_ptr<Watch> watch;
    static bool tried = false;
    if (tried) return watch.get();
    tried = true;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return nullptr;
    watch = std::make_unique<Watch>();
    // The toolkit's windows live on the connection's first screen.
    watch->x11 = std::make_unique<X11CompositorWatch>(x11->connection(), 0);
    NativeEventFilter::AddHandler([w = watch.get()](void* message) {
        const bool before = w->x11->Active();
        if (w->x11->HandleEvent(static_cast<const xcb_generic_event_t*>(message)) && w->x11->Active() != before)
            for (const auto& listener : w->listeners) listener();
        return false;
    });
    return watch.get();
}

} // namespace

bool CompositorActive()
{
    Watch* watch = TheWatch();
    return !watch || watch->x11->Active();
}

void WatchCompositor(std::function<void()> onChange)
{
    if (Watch* watch = TheWatch()) watch->listeners.push_back(std::move(onChange));
}

QRegion VisibleRegion(const QImage& source)
{
    // A window's mask is in its own pixels; a picture taken at a higher
    // density (a grab at 2x scale) is brought down to them first, or the
    // mask would cover twice the window and cut a corner of it at 2x.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (const qreal ratio = source.devicePixelRatio(); ratio > 1) {
        const QSize own(qRound(image.width() / ratio), qRound(image.height() / ratio));
        image = image.scaled(own, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Each row's runs of visible pixels; a row with the same runs as the one
    // above extends that band, so that a window's plain sides take a few
    // rectangles instead of one per row (in the shape sent to the X server
    // and in a kept outline). The bands are sorted, non-overlapping and
    // never abut sideways, as QRegion::setRects wants them.
    const int width = image.width();
    std::vector<QRect> rects;
    std::size_t bandStart = 0; // the first rectangle of the band above
    std::vector<std::pair<int, int>> runs, bandRuns;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        runs.clear();
        int x = 0;
        while (x < width) {
            while (x < width && qAlpha(row[x]) < kVisibleAlpha) ++x;
            const int start = x;
            while (x < width && qAlpha(row[x]) >= kVisibleAlpha) ++x;
            if (x > start) runs.emplace_back(start, x - start);
        }
        if (!runs.empty() && runs == bandRuns && bandStart < rects.size() && rects[bandStart].bottom() == y - 1) {
            for (std::size_t i = bandStart; i < rects.size(); ++i) rects[i].setBottom(y);
            continue;
        }
        bandStart = rects.size();
        for (const auto& [start, length] : runs) rects.emplace_back(start, y, length, 1);
        bandRuns.swap(runs);
    }
    QRegion region;
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

bool SameArea(const QRegion& a, const QRegion& b) { return a.xored(b).isEmpty(); }

} // namespace pd7
