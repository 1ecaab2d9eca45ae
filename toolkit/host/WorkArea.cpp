/*
 * Finds the screen that contains a point, or else the nearest one, and returns its available area
 * as a Rect.
 */
#include "toolkit/host/WorkArea.h"

#include <QGuiApplication>
#include <QScreen>
#include <climits>

namespace pd7 {

Rect WorkArea(Point pt)
{
    QPoint p(pt.x, pt.y);
    QScreen* best = QGuiApplication::screenAt(p);
    if (!best) {
        // Off every screen: the one whose edge is nearest.
        long long bestDist = LLONG_MAX;
        for (QScreen* screen : QGuiApplication::screens()) {
            QRect g = screen->geometry();
            // Distance is zero on an axis where the point lies within the screen's span. For a
            // screen spanning 0 to 1919, x = 1930 gives 11.
            long long dx = p.x() < g.left() ? g.left() - p.x() : p.x() > g.right() ? p.x() - g.right() : 0;
            long long dy = p.y() < g.top() ? g.top() - p.y() : p.y() > g.bottom() ? p.y() - g.bottom() : 0;
            if (dx * dx + dy * dy < bestDist) {
                bestDist = dx * dx + dy * dy;
                best = screen;
            }
        }
    }
    if (!best) best = QGuiApplication::primaryScreen();
    // With no screen at all the result is a default Rect.
    if (!best) return {};
    QRect a = best->availableGeometry();
    // QRect::right() is x + width - 1, so the far edges are computed from the size to lie one past
    // the last pixel.
    return {a.x(), a.y(), a.x() + a.width(), a.y() + a.height()};
}

} // namespace pd7
