/*
 * Holds the value types for points, sizes and rectangles; the rectangle helpers return new values
 * and change nothing in place.
 */
#pragma once
// Plain geometry in pixels, Win32-style: right and bottom are exclusive.

namespace pd7 {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    // Margins larger than the rectangle are not clamped: deflating a width of 10 by 6 on both
    // sides gives -2, which IsEmpty reports as empty.
    Rect Deflate(int l, int t, int r, int b) const { return {left + l, top + t, right - r, bottom - b}; }
    Rect Intersect(const Rect& o) const
    {
        Rect r{left > o.left ? left : o.left, top > o.top ? top : o.top,
               right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom};
        // Rectangles that only touch collapse to all zeros, not to a zero-width strip.
        if (r.IsEmpty()) return {};
        return r;
    }
    bool operator==(const Rect&) const = default;
};

} // namespace pd7
