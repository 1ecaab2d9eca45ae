// The artwork of the program's skin. Every image is drawn from shapes only
// (no fonts, no randomness), so a build always produces the same bytes.
//
// Conventions of the toolkit's image lists: four-state images are normal,
// hover, pressed, disabled; eight-state images repeat those four for the
// checked state; three-state images are normal, hover, pressed.
#include "images.h"

#include "canvas.h"

#include <QLinearGradient>
#include <QPen>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace pd7::art {
namespace {

using namespace colour;

// The values are the frame numbers that Strip hands to the drawing functions, so their order is
// the order of the frames in the image. Eight-state drawers take i % 4 to get back to these four
// and i >= 4 for the checked half.
enum State { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

// Qt centres a stroke on its path, so half the width falls on each side. That is why shapes with a
// one-pixel border are inset by 0.5: the line then covers one whole pixel row instead of half of
// two.
QPen Pen(const QColor& c, double width = 1.0, Qt::PenCapStyle cap = Qt::RoundCap)
{
    QPen pen(c);
    pen.setWidthF(width);
    pen.setCapStyle(cap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Fills `path` and strokes it with a one-pixel border.
void FillStroke(QPainter& p, const QPainterPath& path, const QBrush& fill, const QColor& border,
                double width = 1.0)
{
    // The fill goes first and the outline over it, so the inner half of the border lies on top of
    // the fill.
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(path);
    // A fully transparent border skips the second pass. When the border is drawn, the painter is
    // left with its pen and no brush, so callers set both again before they draw anything further.
    if (border.alpha() > 0) {
        p.setPen(Pen(border, width));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

// A thin light line along the inside top edge of a rounded shape.
void TopSheen(QPainter& p, const QRectF& r, double radius, int alpha)
{
    // Saved because the clip below must not outlive this call; the caller goes on painting in the
    // same frame.
    p.save();
    // Intersecting keeps the frame clip that Strip has set; replacing it would let the sheen paint
    // outside the frame.
    p.setClipPath(RoundedRect(r, radius), Qt::IntersectClip);
    // The fade ends at half the height or after 8 pixels, whichever comes first. For a
    // 24-pixel-high face half would be 12, so 8 is used. Below that point the gradient continues
    // with its last colour, which is fully transparent, so filling the whole rectangle adds
    // nothing there.
    QLinearGradient g(r.topLeft(), QPointF(r.left(), r.top() + std::min(r.height() * 0.5, 8.0)));
    g.setColorAt(0, QColor(255, 255, 255, alpha));
    g.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(r);
    p.restore();
}

// ---------------------------------------------------------------- buttons --

// A dark button face (the main window's buttons), `checked` the lower half
// of an eight-state image.
void DarkButton(QPainter& p, const QRectF& frame, int state, bool checked, double radius,
                double inset = 0.5)
{
    // With the default inset a 52 × 27 frame gives a shape from 0.5 to 51.5 across and 0.5 to 26.5
    // down, and the one-pixel border fills the outermost pixels.
    const QRectF r = frame.adjusted(inset, inset, -inset, -inset);
    const QPainterPath shape = RoundedRect(r, radius);
    QColor top, bottom, border;
    // Stays 0 for pressed and disabled faces, which get no sheen.
    int sheen = 0;
    if (!checked) {
        switch (state) {
        case kNormal: top = QColor(0x2b, 0x30, 0x3a); bottom = QColor(0x22, 0x26, 0x2e); border = QColor(0x3c, 0x43, 0x4f); sheen = 18; break;
        case kHover: top = QColor(0x31, 0x38, 0x45); bottom = QColor(0x27, 0x2c, 0x36); border = kAccent; sheen = 24; break;
        // The lighter colour is at the bottom here, the reverse of the resting face, which makes
        // the button look pushed in. The checked pressed face below does the same.
        case kPressed: top = QColor(0x17, 0x27, 0x3f); bottom = QColor(0x1b, 0x30, 0x50); border = kAccentDark; break;
        default: top = QColor(0x20, 0x23, 0x29); bottom = QColor(0x1d, 0x20, 0x25); border = QColor(0x2c, 0x30, 0x37); break;
        }
    } else {
        switch (state) {
        case kNormal: top = QColor(0x4a, 0x95, 0xff); bottom = QColor(0x2b, 0x71, 0xde); border = QColor(0x24, 0x5f, 0xbf); sheen = 50; break;
        case kHover: top = QColor(0x62, 0xa5, 0xff); bottom = QColor(0x38, 0x80, 0xec); border = kAccentLight; sheen = 60; break;
        case kPressed: top = QColor(0x23, 0x62, 0xc4); bottom = QColor(0x2d, 0x72, 0xda); border = QColor(0x1a, 0x4f, 0xa6); break;
        default: top = QColor(0x33, 0x44, 0x5c); bottom = QColor(0x2c, 0x3a, 0x4e); border = QColor(0x3a, 0x4a, 0x60); break;
        }
    }
    FillStroke(p, shape, VGradient(r, top, bottom), border);
    // One pixel further in, with the radius reduced to match, so the sheen leaves the border's
    // colour alone. The lower bound keeps the radius from going negative for nearly square
    // corners.
    if (sheen > 0) TopSheen(p, r.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1), sheen);
}

// A light button face with a blue border (message boxes and dialogs).
void LightButton(QPainter& p, const QRectF& frame, int state, bool checked)
{
    // The bottom inset is one pixel larger than the others to make room for the drop line. In a
    // 34-pixel-high frame the face ends at 31.5 and the line, moved down by 1.2, at 32.7.
    const QRectF r = frame.adjusted(1.5, 1.5, -1.5, -2.5);
    const double radius = 4;
    // A faint drop line under the button.
    p.setPen(Qt::NoPen);
    // Painted before the face, which then covers all but the sliver at the bottom edge.
    p.setBrush(QColor(20, 50, 90, state == kDisabled ? 8 : 22));
    p.drawPath(RoundedRect(r.translated(0, 1.2), radius));

    QColor top, bottom, border;
    int sheen = 0;
    switch (state) {
    case kNormal: top = QColor(0xff, 0xff, 0xff); bottom = QColor(0xee, 0xf3, 0xfa); border = QColor(0x84, 0xad, 0xe6); sheen = 90; break;
    case kHover: top = QColor(0xf2, 0xf8, 0xff); bottom = QColor(0xd9, 0xe9, 0xff); border = kAccent; sheen = 90; break;
    case kPressed: top = QColor(0xc6, 0xdc, 0xfa); bottom = QColor(0xd8, 0xe7, 0xfc); border = kAccentDark; break;
    default: top = QColor(0xf5, 0xf6, 0xf8); bottom = QColor(0xee, 0xf0, 0xf3); border = QColor(0xd2, 0xd7, 0xde); break;
    }
    // Checked faces are the unchecked colours pulled 70 percent towards blue, so hover and pressed
    // still differ from each other. White becomes (221, 235, 255) at the top of the resting face.
    // A disabled button skips this, so its checked and unchecked frames look the same.
    if (checked && state != kDisabled) {
        top = Mix(top, QColor(0xcf, 0xe2, 0xff), 0.7);
        bottom = Mix(bottom, QColor(0xb9, 0xd4, 0xfb), 0.7);
        border = kAccentDark;
    }
    FillStroke(p, RoundedRect(r, radius), VGradient(r, top, bottom), border);
    if (sheen > 0) TopSheen(p, r.adjusted(1, 1, -1, -1), radius - 1, sheen);
}

// A round ground behind a caption glyph: nothing at rest, a disc on hover.
void GlyphDisc(QPainter& p, const QRectF& frame, double radius, const QColor& colour)
{
    if (colour.alpha() == 0) return;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const QPointF c = frame.center();
    p.drawEllipse(c, radius, radius);
}

// half is measured from the centre to the line ends along each axis. The round caps add half the
// pen width: half 4.5 and width 1.6 reach 5.3 pixels from the centre. The pen stays set on the
// painter afterwards.
void CrossGlyph(QPainter& p, const QPointF& c, double half, const QColor& colour, double width)
{
    p.setPen(Pen(colour, width));
    p.drawLine(QPointF(c.x() - half, c.y() - half), QPointF(c.x() + half, c.y() + half));
    p.drawLine(QPointF(c.x() - half, c.y() + half), QPointF(c.x() + half, c.y() - half));
}

// Takes the same half and width as CrossGlyph, so both glyphs of a caption come out equally wide
// and heavy.
void DashGlyph(QPainter& p, const QPointF& c, double half, const QColor& colour, double width)
{
    p.setPen(Pen(colour, width));
    p.drawLine(QPointF(c.x() - half, c.y()), QPointF(c.x() + half, c.y()));
}

// --------------------------------------------------------------- caption --

// Main window close button: a light cross, a red disc on hover.
QImage CloseButton0()
{
    // Three square frames of 30 pixels, centred on (15, 15).
    return Strip(90, 30, 3, [](QPainter& p, const QRectF& f, int s) {
        const QPointF c = f.center();
        if (s == kHover) {
            // The glow goes before the disc, which hides the part of it that falls inside. It
            // reaches 11 + 2.5 = 13.5 pixels from the centre, so it ends 1.5 pixels short of the
            // frame edge and is not cut by the clip.
            Glow(p, [&] { QPainterPath q; q.addEllipse(c, 11, 11); return q; }(), kRed, 2.5, 60);
            GlyphDisc(p, f, 11.5, kRed);
        } else if (s == kPressed) {
            GlyphDisc(p, f, 11.5, kRedDark);
        }
        const QColor glyph = s == kNormal ? kGlyph : QColor(255, 255, 255);
        // The cross shrinks slightly when pressed, as the dash of the minimise button does.
        CrossGlyph(p, c, s == kPressed ? 4.0 : 4.5, glyph, 1.6);
    });
}

// Main window minimise button: a light dash, a grey disc on hover.
QImage MinimizeButton0()
{
    return Strip(90, 30, 3, [](QPainter& p, const QRectF& f, int s) {
        if (s == kHover) GlyphDisc(p, f, 11.5, QColor(0x33, 0x39, 0x45));
        if (s == kPressed) GlyphDisc(p, f, 11.5, kAccentDark);
        const QColor glyph = s == kNormal ? kGlyph : QColor(255, 255, 255);
        // Half a pixel down puts the dash at y = 15.5, where the 1.6-pixel stroke fills one row
        // and leaves a faint edge on either side. At 15 it would smear evenly over two rows.
        DashGlyph(p, f.center() + QPointF(0, 0.5), s == kPressed ? 4.0 : 4.5, glyph, 1.6);
    });
}

// Dialog caption buttons, drawn over the blue caption strip.
QImage CaptionButtonLight(int width, bool close)
{
    // The width covers all three frames: 108 gives frames of 36 pixels and 114 gives 38.
    // Everything is placed from the frame rectangle, so both widths share this code.
    return Strip(width, 25, 3, [close](QPainter& p, const QRectF& f, int s) {
        const QRectF r = f.adjusted(4, 2.5, -4, -2.5);
        p.setPen(Qt::NoPen);
        if (s == kHover) {
            // The close button gets a solid red ground. The other uses translucent white, and
            // translucent dark blue when pressed, so the caption's own colour shows through.
            p.setBrush(close ? kRed : QColor(255, 255, 255, 48));
            p.drawPath(RoundedRect(r, 4));
        } else if (s == kPressed) {
            p.setBrush(close ? kRedDark : QColor(0, 20, 60, 50));
            p.drawPath(RoundedRect(r, 4));
        }
        const QColor glyph(255, 255, 255, s == kNormal ? 225 : 255);
        const QPointF c = f.center();
        if (close)
            CrossGlyph(p, c, 4.2, glyph, 1.6);
        else
            DashGlyph(p, c + QPointF(0, 0.5), 4.5, glyph, 1.6);
    });
}

// ------------------------------------------------------------ stop, mute --

// Round stop button with a square glyph; `states` is 3 or 4.
QImage StopButton(int width, int states)
{
    // Both callers pass a width that gives 26-pixel frames: 78 for three states and 104 for four.
    // With three states s stops at kPressed and the disabled branch below is not reached.
    return Strip(width, 26, states, [](QPainter& p, const QRectF& f, int s) {
        const QPointF c = f.center();
        const double radius = 11.5;
        QPainterPath disc;
        disc.addEllipse(c, radius, radius);
        switch (s) {
        case kNormal:
            FillStroke(p, disc, VGradient(f, QColor(0x2c, 0x31, 0x3b), QColor(0x22, 0x26, 0x2e)), QColor(0x3d, 0x44, 0x50));
            break;
        case kHover:
            // The disc ends 1.5 pixels from the frame edge, exactly the reach of this glow. A
            // larger radius or reach would be cut off flat by the frame clip.
            Glow(p, disc, kAccent, 1.5, 70);
            FillStroke(p, disc, VGradient(f, QColor(0x33, 0x3a, 0x47), QColor(0x27, 0x2c, 0x36)), kAccent);
            break;
        case kPressed:
            // Dark at the top and light at the bottom, the reverse of the resting disc, for a
            // pushed-in look.
            FillStroke(p, disc, VGradient(f, QColor(0x2b, 0x71, 0xde), QColor(0x4a, 0x95, 0xff)), kAccentDark);
            break;
        default:
            FillStroke(p, disc, QColor(0x1f, 0x22, 0x28), QColor(0x2b, 0x2f, 0x36));
            break;
        }
        const QColor glyph = s == kNormal ? QColor(0xc8, 0xce, 0xd8)
                           : s == kDisabled ? kGlyphDim : QColor(255, 255, 255);
        p.setPen(Qt::NoPen);
        p.setBrush(glyph);
        const double half = 4;
        p.drawPath(RoundedRect(QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half), 1.2));
    });
}

// The outline runs clockwise from the upper left: a box 3 pixels wide and 5 high, then a cone that
// opens to a height of 12. It spans 6.5 pixels left of c to 0.5 right of it, and the mute button
// places its waves and cross by these numbers.
QPainterPath SpeakerPath(const QPointF& c)
{
    QPainterPath path;
    const double x = c.x() - 6.5, y = c.y();
    path.moveTo(x, y - 2.5);
    path.lineTo(x + 3, y - 2.5);
    path.lineTo(x + 7, y - 6);
    path.lineTo(x + 7, y + 6);
    path.lineTo(x + 3, y + 2.5);
    path.lineTo(x, y + 2.5);
    path.closeSubpath();
    return path;
}

// Mute toggle: speaker with sound waves, then (checked) speaker with a cross.
QImage MuteButton()
{
    return Strip(168, 21, 8, [](QPainter& p, const QRectF& f, int i) {
        // Frames 0 to 3 are the audible speaker and 4 to 7 the muted one, each in the order of
        // State. Frame 6, for instance, is muted and pressed.
        const int s = i % 4;
        const bool muted = i >= 4;
        const QColor glyph = s == kNormal ? kGlyph : s == kHover ? QColor(255, 255, 255)
                           : s == kPressed ? kAccentLight : kGlyphDim;
        // Balances the glyph: the speaker begins 6.5 pixels left of c and the outer wave ends 8.5
        // right of it, so its middle lies one pixel right of c. The hover disc is centred on the
        // frame itself and uses no shift.
        const QPointF c = f.center() + QPointF(-1, 0);
        if (s == kHover || s == kPressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(s == kHover ? QColor(255, 255, 255, 22) : QColor(61, 139, 253, 40));
            p.drawEllipse(f.center(), 10, 10);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(glyph);
        p.drawPath(SpeakerPath(c));
        p.setBrush(Qt::NoBrush);
        if (muted) {
            // Red marks the muted speaker in its active states; the disabled frame keeps the dim
            // glyph colour. The cross spans 3 to 7.4 pixels right of c and so stays clear of the
            // speaker, which ends at 0.5.
            CrossGlyph(p, c + QPointF(5.2, 0), 2.2, muted && s != kDisabled ? kRed : glyph, 1.4);
        } else {
            p.setPen(Pen(glyph, 1.3));
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // Starting at -50 and sweeping 100 degrees gives a wave that opens evenly to the
            // right.
            p.drawArc(QRectF(c.x() - 3, c.y() - 3.5, 7, 7), -50 * 16, 100 * 16);
            p.drawArc(QRectF(c.x() - 4.5, c.y() - 6.5, 13, 13), -50 * 16, 100 * 16);
        }
    });
}

// Small drop-down arrow button.
QImage DropButton()
{
    return Strip(48, 16, 3, [](QPainter& p, const QRectF& f, int s) {
        // The resting frame has no ground, only the arrow. Hover and pressed share one blue and
        // differ in its alpha, 45 against 110.
        if (s != kNormal) {
            p.setPen(Qt::NoPen);
            p.setBrush(s == kHover ? QColor(61, 139, 253, 45) : QColor(61, 139, 253, 110));
            p.drawPath(RoundedRect(f.adjusted(0.5, 0.5, -0.5, -0.5), 3));
        }
        const QColor glyph = s == kNormal ? kGlyph : QColor(255, 255, 255);
        const QPointF c = f.center() + QPointF(0, 0.5);
        QPainterPath arrow;
        arrow.moveTo(c.x() - 3.5, c.y() - 2);
        arrow.lineTo(c.x() + 3.5, c.y() - 2);
        arrow.lineTo(c.x(), c.y() + 2);
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(glyph);
        p.drawPath(arrow);
    });
}

// ---------------------------------------------------------- mood buttons --

// The outline rectangle of a mood button inside its 94 × 50 frame. The
// frame's transparent margins keep neighbouring buttons of the mood grid
// (which overlap by 27 pixels) apart and leave room for the hotkey text.
QRectF MoodShape(const QRectF& f)
{
    // A 94 × 50 frame gives a 65 × 33 outline from (14.5, 6.5) to (79.5, 39.5). The side margins
    // add up to 29 between two neighbours, so with an overlap of 27 their outlines stay 2 pixels
    // apart. The glow of reach 5.5 used by both mood images fits too, ending at x = 9 and y = 1.
    // MoodButton and MoodPlayingMark share this rectangle so that their outlines coincide.
    return QRectF(f.left() + 14.5, f.top() + 6.5, f.width() - 29, 33);
}

QImage MoodButton()
{
    return Strip(282, 50, 3, [](QPainter& p, const QRectF& f, int s) {
        const QRectF r = MoodShape(f);
        const double radius = 5;
        const QPainterPath shape = RoundedRect(r, radius);
        switch (s) {
        case 0:  // at rest: a thin grey outline on a (nearly) clear ground
            FillStroke(p, shape, VGradient(r, QColor(255, 255, 255, 10), QColor(255, 255, 255, 3)), kOutline);
            break;
        case 1:  // hovered or current: white outline in a red glow
            // Glow strokes spread to both sides of the outline. The fill that follows is nearly
            // clear, so the inner half of the glow stays visible in the body.
            Glow(p, shape, QColor(0xff, 0x3a, 0x3a), 5.5, 150);
            FillStroke(p, shape, QColor(0xff, 0x40, 0x40, 18), QColor(255, 255, 255), 1.2);
            break;
        default:  // pressed: the same shape filled black
            FillStroke(p, shape, VGradient(r, QColor(0x00, 0x00, 0x00), QColor(0x07, 0x08, 0x0a)), QColor(0x2f, 0x6c, 0xc8));
            break;
        }
    });
}

// The mark of the mood that plays. The hover is a red glow round a clear
// body; the mark fills the body and glows cyan, so the two differ in hue and
// in brightness alike, also to eyes that tell red from green poorly. The
// fill stays dark enough for the light caption on it.
QImage MoodPlayingMark()
{
    // A single frame still goes through Strip, which supplies the canvas, the anti-aliasing and
    // the clip.
    return Strip(94, 50, 1, [](QPainter& p, const QRectF& f, int) {
        const QRectF r = MoodShape(f);
        const QPainterPath shape = RoundedRect(r, 5);
        // Painted first: the opaque fill then covers the inner half, and the glow shows around the
        // shape alone, unlike in the hovered button.
        Glow(p, shape, QColor(0x1e, 0xd2, 0xf0), 5.5, 170);
        FillStroke(p, shape, VGradient(r, QColor(0x0c, 0x4e, 0x62), QColor(0x07, 0x33, 0x42)), QColor(0x9c, 0xee, 0xff), 1.4);
    });
}

// ----------------------------------------------------------- progress --

QImage DarkTrack(int width, int height, int states, double radius, double inset = 0.5)
{
    // Copies of the arguments are captured and the shape follows the frame size, so one function
    // serves several tracks. With a single state, as for the 17 × 4 track, just the normal colours
    // are drawn.
    return Strip(width, height, states, [=](QPainter& p, const QRectF& f, int s) {
        const QRectF r = f.adjusted(inset, inset, -inset, -inset);
        // Darker at the top than at the bottom, so the track looks like a groove. Each of the
        // lines below replaces only what differs from the normal state.
        QColor top(0x11, 0x13, 0x17), bottom(0x1a, 0x1d, 0x23), border(0x31, 0x36, 0x40);
        if (s == kHover) border = QColor(0x3d, 0x44, 0x50);
        if (s == kPressed) border = QColor(0x2a, 0x4e, 0x86);
        if (s == kDisabled) { top = QColor(0x17, 0x19, 0x1d); bottom = top; border = QColor(0x26, 0x29, 0x2f); }
        FillStroke(p, RoundedRect(r, radius), VGradient(r, top, bottom), border);
    });
}

// A light track for sliders on the white dialogs (the transfer progress).
QImage LightWideTrack(int width, int height, int states)
{
    // The 80 × 8 image holds four frames of 20 pixels. Hover and pressed change the border alone;
    // disabled also flattens the fill to one colour.
    return Strip(width, height, states, [](QPainter& p, const QRectF& f, int s) {
        const QRectF r = f.adjusted(0.5, 0.5, -0.5, -0.5);
        QColor top(0xd3, 0xdb, 0xe6), bottom(0xe6, 0xeb, 0xf2), border(0xb6, 0xc3, 0xd4);
        if (s == kHover) border = QColor(0x95, 0xb2, 0xd8);
        if (s == kPressed) border = QColor(0x6f, 0x9a, 0xd6);
        if (s == kDisabled) { top = bottom = QColor(0xee, 0xf0, 0xf3); border = QColor(0xd9, 0xdd, 0xe2); }
        FillStroke(p, RoundedRect(r, 2.5), VGradient(r, top, bottom), border);
    });
}

QImage BlueBar(int width, int height, int states, double radius, double inset = 0.5)
{
    return Strip(width, height, states, [=](QPainter& p, const QRectF& f, int s) {
        // Uses the same inset rule as DarkTrack, so a bar and a track made with equal height,
        // radius and inset have matching edges.
        const QRectF r = f.adjusted(inset, inset, -inset, -inset);
        QColor top = kAccentLight, bottom(0x2a, 0x72, 0xe6), border(0x24, 0x62, 0xc8, 200);
        if (s == kHover) { top = QColor(0x86, 0xbc, 0xff); bottom = QColor(0x3b, 0x85, 0xf5); }
        if (s == kPressed) { top = QColor(0x4a, 0x92, 0xf5); bottom = QColor(0x1f, 0x5f, 0xc8); }
        if (s == kDisabled) { top = QColor(0x4a, 0x55, 0x66); bottom = QColor(0x3c, 0x45, 0x52); border = QColor(0x33, 0x3a, 0x45); }
        FillStroke(p, RoundedRect(r, radius), VGradient(r, top, bottom), border);
        // Bars under 6 pixels high, such as the 4-pixel one, have no room for a gloss line, and a
        // disabled bar is meant to look flat.
        if (height >= 6 && s != kDisabled) {
            p.setPen(Pen(QColor(255, 255, 255, 70), 1, Qt::FlatCap));
            // Flat caps stop the line where the rounded corners begin. With the default inset it
            // lies at y = 1.5 and fills the second pixel row, right under the border.
            p.drawLine(QPointF(r.left() + radius, r.top() + 1), QPointF(r.right() - radius, r.top() + 1));
        }
    });
}

// Solid tiny cells (2 × 2 frames).
QImage Cells(int width, int height, int states, const QColor& base, bool bar)
{
    return Strip(width, height, states, [=](QPainter& p, const QRectF& f, int s) {
        // base colours the normal frame alone. The other states have fixed colours chosen by bar,
        // and the disabled one is the same for track and bar.
        QColor c = base;
        if (s == kHover) c = bar ? kAccentLight : QColor(0x3a, 0x40, 0x4b);
        if (s == kPressed) c = bar ? kAccentDark : QColor(0x2e, 0x33, 0x3d);
        if (s == kDisabled) c = QColor(0x33, 0x37, 0x3e);
        // The cells have no curves. Without anti-aliasing the fill covers whole pixels, so no edge
        // is blended with the transparent canvas.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(f, c);
    });
}

QImage VerticalLine(bool bar)
{
    // One frame without states, so it is painted straight on a canvas and not through Strip;
    // Prepare has to be called by hand.
    QImage img = Canvas(2, 110);
    QPainter p(&img);
    Prepare(p);
    const QRectF r(0, 0, 2, 110);
    if (bar)
        p.fillRect(r, VGradient(r, kAccentLight, kAccentDark));
    else
        p.fillRect(r, VGradient(r, QColor(0x2e, 0x33, 0x3d), QColor(0x24, 0x28, 0x30)));
    return img;
}

// ---------------------------------------------------------------- sliders --

// A round slider knob centred in its frame.
void Knob(QPainter& p, const QRectF& f, int s, double radius, bool light)
{
    const QPointF c = f.center();
    QPainterPath disc;
    disc.addEllipse(c, radius, radius);
    // The glow must come before the shadow and the disc, which cover its inner half. A pressed
    // knob glows more strongly than a hovered one.
    if (s == kHover || s == kPressed) Glow(p, disc, kAccent, 1.6, s == kPressed ? 110 : 80);
    // Soft shadow below.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, light ? 30 : 70));
    // The disc painted next hides all of this but a thin crescent at the bottom, because the
    // shadow sits 0.8 pixels lower.
    p.drawEllipse(c + QPointF(0, 0.8), radius, radius);

    // The light comes from the upper left. The gradient's centre is about 0.57 radii away from the
    // knob's, so the farthest point of the disc is 1.57 radii from it. The gradient's 1.6
    // therefore lets the outer colour come in almost fully just at the lower right rim.
    QRadialGradient g(c + QPointF(-radius * 0.35, -radius * 0.45), radius * 1.6);
    QColor inner(0xff, 0xff, 0xff), outer(0xd6, 0xdf, 0xeb), ring = kAccent;
    if (s == kHover) { outer = QColor(0xe6, 0xef, 0xff); ring = kAccentLight; }
    if (s == kPressed) { inner = QColor(0xdd, 0xeb, 0xff); outer = QColor(0xa9, 0xc8, 0xf5); ring = kAccentDark; }
    if (s == kDisabled) { inner = QColor(0x8c, 0x92, 0x9c); outer = QColor(0x6a, 0x70, 0x7a); ring = QColor(0x55, 0x5b, 0x65); }
    g.setColorAt(0, inner);
    g.setColorAt(1, outer);
    FillStroke(p, disc, g, ring, 1.4);
    // Centre dot.
    p.setPen(Qt::NoPen);
    // The dot is dimmer at rest and stronger on hover and press; the disabled one takes the grey
    // of its ring.
    p.setBrush(s == kDisabled ? QColor(0x55, 0x5b, 0x65) : WithAlpha(kAccent, s == kNormal ? 150 : 230));
    p.drawEllipse(c, 1.6, 1.6);
}

QImage SliderThumb(int width, int height)
{
    return Strip(width, height, 4, [height](QPainter& p, const QRectF& f, int s) {
        // The knob is sized by the shorter side and centred in the frame. In a 15 × 15 frame the
        // radius is 7.5 - 2.2 = 5.3, and with the glow's 1.6 it reaches 6.9, inside the 7.5 to the
        // edge.
        const double size = std::min(f.width(), f.height());
        Knob(p, QRectF(f.left(), f.top(), size, size).translated((f.width() - size) / 2, (height - size) / 2),
             s, size / 2 - 2.2, false);
    });
}

QImage LightTrack(bool bar)
{
    // Frames of 10 × 7 pixels. After the inset the shape is 6 high, so the radius of 3 makes its
    // ends fully round.
    return Strip(40, 7, 4, [bar](QPainter& p, const QRectF& f, int s) {
        const QRectF r = f.adjusted(0.5, 0.5, -0.5, -0.5);
        QColor top, bottom, border;
        // The track has no pressed colours of its own and looks as it does at rest, while the bar
        // has a set for each of the four states.
        if (!bar) {
            top = QColor(0xd9, 0xe1, 0xeb); bottom = QColor(0xe9, 0xee, 0xf4); border = QColor(0xbf, 0xca, 0xd8);
            if (s == kHover) border = QColor(0xa6, 0xbd, 0xdb);
            if (s == kDisabled) { top = bottom = QColor(0xee, 0xf0, 0xf3); border = QColor(0xd9, 0xdd, 0xe2); }
        } else {
            top = kAccentLight; bottom = kAccent; border = QColor(0x2a, 0x6e, 0xd8);
            if (s == kHover) { top = QColor(0x86, 0xbc, 0xff); bottom = QColor(0x4a, 0x95, 0xff); }
            if (s == kPressed) { top = kAccent; bottom = kAccentDark; }
            if (s == kDisabled) { top = QColor(0xb4, 0xc2, 0xd4); bottom = QColor(0xa5, 0xb3, 0xc6); border = QColor(0x98, 0xa7, 0xba); }
        }
        FillStroke(p, RoundedRect(r, 3), VGradient(r, top, bottom), border);
    });
}

// ------------------------------------------------------------ scroll bars --

// 24 × 44, three columns of 8: thumb in the upper half, track in the lower.
QImage VScrollbar(bool white)
{
    return Strip(24, 44, 3, [white](QPainter& p, const QRectF& f, int s) {
        // Five pixels wide in a column of 8, from y = 1 to 21, which leaves a clear pixel at both
        // ends of the upper half. BuildSkinImages also transposes this image, so moving anything
        // here moves it in the horizontal bars as well.
        const QRectF thumb(f.left() + 1.5, 1, 5, 20);
        QColor c;
        if (!white)
            c = s == 0 ? QColor(0x47, 0x51, 0x60) : s == 1 ? QColor(0x5f, 0x79, 0x9e) : kAccent;
        else
            c = s == 0 ? QColor(0xc2, 0xcb, 0xd7) : s == 1 ? QColor(0xa4, 0xb4, 0xca) : QColor(0x7f, 0x9c, 0xc6);
        p.setPen(Qt::NoPen);
        // The left edge is the body colour made 12 percent brighter, which gives the thumb a
        // slight roundness.
        p.setBrush(HGradient(thumb, c.lighter(112), c));
        p.drawPath(Pill(thumb));
        // Two pixels narrower than the thumb and on the same centre line, x = 4 in the column. It
        // starts at 23, one pixel into the lower half.
        const QRectF track(f.left() + 2.5, 23, 3, 20);
        p.setBrush(white ? QColor(0x20, 0x30, 0x48, s == 0 ? 14 : 24) : QColor(255, 255, 255, s == 0 ? 12 : 20));
        p.drawPath(Pill(track));
    });
}

// ---------------------------------------------------------------- panels --

// The main window's body: dark gradient, caption strip, logo mark.
QImage Background()
{
    // The height of the caption strip sets the gradient, the lines and the glow below. The wave
    // bars and the logo use fixed positions centred on its middle, y = 27, and must be moved by
    // hand if it changes.
    const int w = 347, h = 490, caption = 54;
    QImage img = Canvas(w, h);
    QPainter p(&img);
    Prepare(p);
    const QRectF all(0, 0, w, h);
    // Square corners: the shadow frame around the body meets them exactly.
    QPainterPath body;
    body.addRect(all);
    p.setPen(Qt::NoPen);
    p.setBrush(VGradient(all, kBgTop, kBgBottom));
    p.drawPath(body);

    // The clip is needed for the ground alone; restoring it also brings back the pen and brush
    // before the rims are drawn.
    p.save();
    p.setClipPath(body);
    // Caption strip.
    const QRectF cap(0, 0, w, caption);
    p.fillRect(cap, VGradient(cap, kCaptionTop, kCaptionBottom));
    // A faint blue haze from the top left corner.
    QRadialGradient haze(QPointF(40, 0), 190);
    haze.setColorAt(0, QColor(61, 139, 253, 34));
    haze.setColorAt(1, QColor(61, 139, 253, 0));
    // The haze has a radius of 190, far more than the caption's height, so the rectangle limits it
    // to the strip.
    p.fillRect(QRectF(0, 0, w, caption), haze);
    // Sound-wave motif behind the caption: faint level bars.
    for (int i = 0; i < 60; ++i) {
        // The bars begin at 52, clear of the logo, which ends at 40. Sixty of them at 4-pixel
        // steps end at 52 + 59 × 4 + 2 = 290, short of the right edge at 347.
        const double x = 52 + i * 4.0;
        // Divided by 59, not 60, so the last bar has t = 1 and the envelope closes at both ends.
        const double t = i / 59.0;
        // The first sine is a single arch over the row. The second factor varies between 0.1 and 1
        // to make the heights uneven. It uses fixed sines in place of random numbers, so the
        // pattern is the same in each build.
        const double env = std::sin(t * 3.14159265358979) * (0.55 + 0.45 * std::sin(i * 0.9) * std::sin(i * 0.37 + 1.0));
        // Heights run from 2 to at most 18 pixels, so even the lowest bar remains as a round dot.
        const double bh = 2 + 16 * std::abs(env);
        // Fades from alpha 26 at the left to 5 at the right.
        const int alpha = static_cast<int>(std::lround(26 * (1.0 - t * 0.8)));
        p.setBrush(QColor(0x6c, 0xab, 0xff, alpha));
        p.drawPath(Pill(QRectF(x, 27 - bh / 2, 2, bh)));
    }
    // Accent line under the caption, brightest at the left, fading out.
    QLinearGradient line(QPointF(0, 0), QPointF(w, 0));
    line.setColorAt(0, WithAlpha(kAccent, 40));
    line.setColorAt(0.12, WithAlpha(kAccent, 230));
    line.setColorAt(0.55, WithAlpha(kAccent, 120));
    line.setColorAt(1, WithAlpha(kAccent, 0));
    // Takes row 52, and the dark line after it row 53, so together they close the strip just above
    // the body.
    p.fillRect(QRectF(0, caption - 2, w, 1), line);
    p.fillRect(QRectF(0, caption - 1, w, 1), QColor(0x0e, 0x10, 0x13));
    // A soft blue glow spilling below the accent line at the left.
    QRadialGradient glow(QPointF(60, caption), 120);
    glow.setColorAt(0, QColor(61, 139, 253, 20));
    glow.setColorAt(1, QColor(61, 139, 253, 0));
    p.fillRect(QRectF(0, caption, w, 40), glow);
    // Rim: a light hairline at the top, a dark one around.
    p.fillRect(QRectF(0, 0, w, 1), QColor(255, 255, 255, 22));
    p.restore();
    // Drawn after the ground so that the fills cannot cover it.
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(QColor(0, 0, 0, 120), 1));
    p.drawRect(all.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(Pen(QColor(255, 255, 255, 10), 1, Qt::FlatCap));
    // One pixel inside the dark rim and starting in the first row under the caption, so it frames
    // the body and leaves the caption strip alone.
    p.drawRect(all.adjusted(1.5, caption + 0.5, -1.5, -1.5));

    // Logo mark at the left of the caption.
    DrawLogo(p, QRectF(14, 14, 26, 26));
    return img;
}

// Nine-grid shadow around the window body (borders 5, 3, 5, 7).
QImage Shadow()
{
    const int w = 210, h = 143;
    const double left = 5, top = 3, right = 5, bottom = 7;
    // Plain alpha while the pixels are written, since qRgba values are not premultiplied; the
    // conversion at the end brings the image in line with the others.
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Measured at the pixel's centre, so the fall-off has no jump at the border's edge.
            const double px = x + 0.5, py = y + 0.5;
            // How far the pixel lies inside a border, as a share of that border's width: 0 at the
            // window body, nearly 1 at the outer edge. Both stay 0 in the 200 × 133 middle, which
            // is left transparent.
            double nx = 0, ny = 0;
            if (px < left) nx = (left - px) / left;
            else if (px > w - right) nx = (px - (w - right)) / right;
            if (py < top) ny = (top - py) / top;
            else if (py > h - bottom) ny = (py - (h - bottom)) / bottom;
            const bool inside = nx == 0 && ny == 0;
            // Joining both directions rounds the corners off. There the root can exceed 1, and
            // without the limit the power below would get a negative base and yield no number.
            const double d = std::min(1.0, std::sqrt(nx * nx + ny * ny));
            // Smooth fall-off, darker towards the bottom edge.
            const double fall = std::pow(1 - d, 2.2);
            const double peak = py > h - bottom ? 120 : 92;
            // On the left side, away from the corners, the column next to the body has nx = 0.1
            // and gets 92 × 0.9^2.2, about 73. The outermost column has nx = 0.9 and gets 1.
            const int a = inside ? 0 : static_cast<int>(std::lround(peak * fall));
            row[x] = qRgba(0, 0, 0, a);
        }
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Message box ground: a blue caption of 31 rows over a white body.
QImage DialogBackground()
{
    const int w = 25, h = 66, caption = 31;
    QImage img = Canvas(w, h);
    QPainter p(&img);
    Prepare(p);
    // Ends one row early: rows 0 to 29 are the gradient, row 30 is the dark separator, and the
    // white body starts at row 31.
    const QRectF cap(0, 0, w, caption - 1);
    // Deep enough that the white caption text reads at 5:1 or better.
    p.fillRect(cap, VGradient(cap, QColor(0x2e, 0x6b, 0xd2), QColor(0x22, 0x5c, 0xc2)));
    p.fillRect(QRectF(0, 0, w, 1), QColor(255, 255, 255, 60));
    p.fillRect(QRectF(0, caption - 1, w, 1), QColor(0x1a, 0x4e, 0xa6));
    const QRectF body(0, caption, w, h - caption);
    p.fillRect(body, VGradient(body, QColor(0xff, 0xff, 0xff), QColor(0xf3, 0xf6, 0xfa)));
    return img;
}

QImage EditBackground()
{
    QImage img = Canvas(258, 23);
    QPainter p(&img);
    Prepare(p);
    // Leaves half a pixel on each side of the 258 × 23 canvas for the border stroke.
    const QRectF r(0.5, 0.5, 257, 22);
    FillStroke(p, RoundedRect(r, 2), QColor(0xff, 0xff, 0xff), kLightBorder);
    p.setPen(Pen(QColor(0x20, 0x40, 0x70, 18), 1, Qt::FlatCap));
    // A faint shade in the row under the top border makes the field look sunken. It starts and
    // ends short of the side borders.
    p.drawLine(QPointF(2, 1.5), QPointF(256, 1.5));
    return img;
}

// Light rounded frame of the pop-up menus.
QImage MenuFrame()
{
    QImage img = Canvas(16, 14);
    QPainter p(&img);
    Prepare(p);
    // From 0.5 to 15.5 across and 0.5 to 13.5 down, so the border fills the outermost pixels of
    // the 16 × 14 image.
    FillStroke(p, RoundedRect(QRectF(0.5, 0.5, 15, 13), 4), QColor(0xff, 0xff, 0xff), QColor(0xb9, 0xc5, 0xd5));
    return img;
}

QImage MenuItem()
{
    return Strip(200, 26, 2, [](QPainter& p, const QRectF& f, int s) {
        // The canvas is transparent to begin with, so this frame needs no drawing.
        if (s == 0) return;  // no highlight at rest
        const QRectF r(f.left() + 2, 1, f.width() - 2, 24);
        // Rounded at the left end only: the right end stretches with the item.
        QPainterPath rightPart;
        rightPart.addRect(QRectF(r.left() + 6, r.top(), r.width() - 6, r.height()));
        // The rounded piece is 20 pixels wide and the plain one starts 6 pixels in, so the
        // right-hand corners of the first disappear under the second. Joining them into one path
        // avoids a visible seam between the two.
        const QPainterPath shape = RoundedRect(QRectF(r.left(), r.top(), 20, r.height()), 3).united(rightPart);
        p.setPen(Qt::NoPen);
        p.setBrush(VGradient(r, QColor(0x2b, 0x6f, 0xdc), QColor(0x1d, 0x62, 0xd0)));
        p.drawPath(shape);
    });
}

QImage MenuArrow()
{
    return Strip(32, 16, 2, [](QPainter& p, const QRectF& f, int s) {
        const QPointF c = f.center();
        QPainterPath arrow;
        arrow.moveTo(c.x() - 2, c.y() - 4);
        arrow.lineTo(c.x() + 2.5, c.y());
        arrow.lineTo(c.x() - 2, c.y() + 4);
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        // Frame 1 is white to stand out on the blue highlight that MenuItem paints in its own
        // frame 1.
        p.setBrush(s == 0 ? QColor(0x5b, 0x65, 0x75) : QColor(255, 255, 255));
        p.drawPath(arrow);
    });
}

// A light speech bubble whose tail points down at the lower left.
QImage TipBubble(int w, int h, double bodyBottom, double radius, double tailLeft, double tailRight, double tipX)
{
    QImage img = Canvas(w, h);
    QPainter p(&img);
    Prepare(p);
    // The body's lower edge is bodyBottom, since the rectangle starts at 0.5 and is 0.5 shorter.
    // The rest of the height, 53 - 38 = 15 pixels for the larger bubble, belongs to the tail.
    QPainterPath body = RoundedRect(QRectF(0.5, 0.5, w - 1, bodyBottom - 0.5), radius);
    // The tail: a triangle leaning left, its right edge slightly curved.
    QPainterPath tail;
    // Starts 2 pixels inside the body, so the two shapes overlap and merge properly. With tailLeft
    // 14, tailRight 30 and tipX 12 the tail runs from y = 36 down to its tip at (12, 52).
    tail.moveTo(tailLeft, bodyBottom - 2);
    tail.lineTo(tailRight, bodyBottom - 2);
    tail.quadTo(tailRight - 4, bodyBottom + 4, tipX, h - 1.0);
    tail.lineTo(tailLeft, bodyBottom - 2);
    tail.closeSubpath();
    // Merged to a single outline, so the border follows the outside of the bubble and does not
    // cross the root of the tail.
    const QPainterPath bubble = body.united(tail).simplified();
    // The gradient ends at the body's lower edge and the tail continues in its last colour.
    FillStroke(p, bubble, VGradient(QRectF(0, 0, w, bodyBottom), QColor(0xff, 0xff, 0xff), QColor(0xf1, 0xf5, 0xfb)),
               QColor(0xa9, 0xbb, 0xd3));
    // Accent hairline along the top edge.
    p.setPen(Pen(WithAlpha(kAccent, 150), 1, Qt::FlatCap));
    p.drawLine(QPointF(5, 1.5), QPointF(w - 5, 1.5));
    return img;
}

// On/off switch: a pill track with a knob, off in frames 0-3, on in 4-7.
QImage CheckSwitch()
{
    return Strip(192, 12, 8, [](QPainter& p, const QRectF& f, int i) {
        const int s = i % 4;
        const bool on = i >= 4;
        // A 24 × 12 frame leaves a track of 22 × 10, rounded at the ends by Pill.
        const QRectF track = f.adjusted(1, 1, -1, -1);
        QColor fill = on ? kAccent : QColor(0x3a, 0x40, 0x4b);
        if (s == kHover) fill = on ? kAccentLight : QColor(0x47, 0x4f, 0x5c);
        if (s == kPressed) fill = on ? kAccentDark : QColor(0x30, 0x35, 0x3f);
        if (s == kDisabled) fill = on ? QColor(0x38, 0x4c, 0x68) : QColor(0x2a, 0x2e, 0x35);
        FillStroke(p, Pill(track), fill, QColor(0, 0, 0, 60), 1);
        const double r = 4;
        // The knob keeps one pixel of track around it: radius 4 in a height of 10. Its centre is
        // at x = 6 when off and at 18 when on.
        const QPointF c(on ? track.right() - r - 1 : track.left() + r + 1, track.center().y());
        p.setPen(Qt::NoPen);
        p.setBrush(s == kDisabled ? QColor(0x7a, 0x80, 0x8a) : QColor(0xff, 0xff, 0xff));
        p.drawEllipse(c, r, r);
    });
}

QImage SplitH()
{
    QImage img(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // The end columns get half the alpha so the line fades out: 60, 120, 60 in the middle
            // row and 14, 28, 14 above and below it.
            const int edge = (x == 0 || x == 4) ? 2 : 1;
            const int a = (y == 1 ? 120 : 28) / edge;
            img.setPixel(x, y, qRgba(0x8a, 0x94, 0xa3, a));
        }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage SplitV()
{
    QImage img(1, 13, QImage::Format_ARGB32);
    for (int y = 0; y < 13; ++y) {
        // Distance from the middle row. Dividing by 6.5 and not 6 keeps the end rows faintly
        // visible: row 6 has alpha 130 and rows 0 and 12 have 19.
        const double t = std::abs(y - 6) / 6.5;
        img.setPixel(0, y, qRgba(0x8a, 0x94, 0xa3, static_cast<int>(std::lround(130 * (1 - t * t)))));
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Tab headers of the mood pages.
QImage TabSkin()
{
    return Strip(232, 24, 4, [](QPainter& p, const QRectF& f, int s) {
        const QRectF r = f.adjusted(1, 1, -1, 0);
        QPainterPath top;
        // Extended 6 pixels below the frame, so the lower rounded corners fall outside and the
        // clip cuts the tab off straight at its foot.
        top.addRoundedRect(r.adjusted(0, 0, 0, 6), 4, 4);
        p.save();
        p.setClipRect(f);
        p.setPen(Qt::NoPen);
        switch (s) {
        case kNormal:
            // Tabs that are not selected have a hairline in the last row; the disabled one is
            // fainter.
            p.fillRect(QRectF(f.left(), f.bottom() - 1, f.width(), 1), QColor(255, 255, 255, 20));
            break;
        case kHover:
            p.setBrush(VGradient(r, QColor(255, 255, 255, 22), QColor(255, 255, 255, 8)));
            p.drawPath(top);
            p.fillRect(QRectF(f.left(), f.bottom() - 1, f.width(), 1), QColor(0x6c, 0xab, 0xff, 90));
            break;
        case kPressed:  // selected
            // Here the tint grows towards the bottom, from alpha 10 to 48, and leads into the
            // accent bar at the foot. The hover tint runs the other way.
            p.setBrush(VGradient(r, QColor(61, 139, 253, 10), QColor(61, 139, 253, 48)));
            p.drawPath(top);
            p.setBrush(HGradient(f, kAccent, kAccentLight));
            p.drawPath(Pill(QRectF(f.left() + 4, f.bottom() - 2.5, f.width() - 8, 2.5)));
            break;
        default:
            p.fillRect(QRectF(f.left(), f.bottom() - 1, f.width(), 1), QColor(255, 255, 255, 8));
            break;
        }
        p.restore();
    });
}

// Pill-shaped track and bar, 32 × 16 with 13-pixel ends.
QImage PillProgress(bool bar)
{
    QImage img = Canvas(32, 16);
    QPainter p(&img);
    Prepare(p);
    const QRectF r(0.5, 0.5, 31, 15);
    if (!bar) {
        FillStroke(p, Pill(r), VGradient(r, QColor(0x11, 0x13, 0x17), QColor(0x1c, 0x1f, 0x25)), QColor(0x31, 0x36, 0x40));
    } else {
        // One pixel smaller than the track on each side, so the track's border stays visible
        // around the bar. The gradient still spans the full rectangle.
        FillStroke(p, Pill(r.adjusted(1, 1, -1, -1)), VGradient(r, kAccentLight, QColor(0x2a, 0x72, 0xe6)),
                   QColor(0x24, 0x62, 0xc8, 200));
        p.setPen(Qt::NoPen);
        p.setBrush(VGradient(r, QColor(255, 255, 255, 80), QColor(255, 255, 255, 0)));
        // A gloss over the upper half, 24 × 5 pixels, kept away from the rounded ends.
        p.drawPath(Pill(QRectF(4, 2.5, 24, 5)));
    }
    return img;
}

// ----------------------------------------------------- toolkit system art --

// Check box: unchecked normal/hover/pressed/disabled, then checked.
QImage SysCheckbox()
{
    return Strip(112, 14, 8, [](QPainter& p, const QRectF& f, int i) {
        // The same split as in the other eight-state images: the low two bits of i are the state,
        // and i >= 4 means checked.
        const int s = i % 4;
        const bool checked = i >= 4;
        const QRectF r = f.adjusted(1.5, 1.5, -1.5, -1.5);
        const QPainterPath box = RoundedRect(r, 2.5);
        if (!checked) {
            QColor fill(0x1a, 0x1d, 0x23), border(0x5f, 0x67, 0x74);
            if (s == kHover) border = kAccent;
            if (s == kPressed) { fill = QColor(0x16, 0x2c, 0x4e); border = kAccentDark; }
            if (s == kDisabled) { fill = QColor(0x1d, 0x1f, 0x24); border = QColor(0x35, 0x39, 0x41); }
            FillStroke(p, box, fill, border);
            // The unchecked box is complete here; everything below belongs to the checked frames.
            return;
        }
        QColor top(0x4f, 0x98, 0xff), bottom(0x2b, 0x71, 0xde), border(0x24, 0x5f, 0xbf);
        if (s == kHover) { top = QColor(0x6c, 0xab, 0xff); bottom = QColor(0x3b, 0x85, 0xf5); border = kAccentLight; }
        if (s == kPressed) { top = QColor(0x23, 0x62, 0xc4); bottom = QColor(0x2b, 0x71, 0xde); }
        if (s == kDisabled) { top = bottom = QColor(0x34, 0x40, 0x51); border = QColor(0x3a, 0x45, 0x55); }
        FillStroke(p, box, VGradient(r, top, bottom), border);
        QPainterPath tick;
        // The tick is given in fixed coordinates for a 14 × 14 frame whose origin is (0, 0), so it
        // does not follow the box if the size changes.
        tick.moveTo(3.8, 7.2);
        tick.lineTo(6.0, 9.4);
        tick.lineTo(10.3, 4.6);
        p.setPen(Pen(s == kDisabled ? QColor(0x8a, 0x92, 0x9e) : QColor(255, 255, 255), 1.7));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    });
}

} // namespace

// Sizes up to 20 get the simpler three-bar logo with whole-pixel bars from DrawLogo; larger ones
// get five bars, a sheen and a rim.
QImage BuildLogo(int size)
{
    QImage img = Canvas(size, size);
    QPainter p(&img);
    Prepare(p);
    DrawLogo(p, QRectF(0, 0, size, size));
    return img;
}

std::vector<NamedImage> BuildSkinImages()
{
    // The width covers all eight frames: 416 gives buttons of 52 pixels and 464 gives 58. The
    // outer lambda's radius is copied into the inner one.
    const auto dark8 = [](int w, int h, double radius) {
        return Strip(w, h, 8, [radius](QPainter& p, const QRectF& f, int i) {
            DarkButton(p, f, i % 4, i >= 4, radius);
        });
    };
    const auto light8 = [](int w, int h) {
        return Strip(w, h, 8, [](QPainter& p, const QRectF& f, int i) { LightButton(p, f, i % 4, i >= 4); });
    };

    std::vector<NamedImage> out;
    // Files each image under the kind IMG and moves it into the list. The entries keep the order
    // of the calls below.
    const auto add = [&out](const char* name, QImage img) { out.push_back({"IMG", name, std::move(img)}); };

    add("image_btn_common_png", dark8(416, 27, 3.5));
    add("image_btn_stop_png", StopButton(78, 3));
    add("image_btn_close0_png", CloseButton0());
    add("image_btn_minimize0_png", MinimizeButton0());
    add("image_dropbtn_png", DropButton());
    add("image_progress_bg_png", DarkTrack(28, 7, 4, 2.5));
    add("image_progress_bar_png", BlueBar(28, 7, 4, 2.5));
    add("image_progress3_bg_png", Cells(8, 2, 4, QColor(0x2c, 0x31, 0x3a), false));
    add("image_progress3_bar_png", Cells(8, 2, 4, kAccent, true));
    // A square knob made from the bar drawer: four frames of 6 × 6 with the bar's colours for each
    // state.
    add("image_progress3_thumb_png", BlueBar(24, 6, 4, 2, 0.5));
    add("image_progress_vertical_bg_png", VerticalLine(false));
    add("image_progress_vertical_bar_png", VerticalLine(true));
    add("image_slider_thumb_png", SliderThumb(60, 15));
    add("image_shadow_png", Shadow());
    add("image_vscrollbar_png", VScrollbar(false));
    add("image_vscrollbar_white_png", VScrollbar(true));
    // Horizontal bars of the stand-alone scroll-bar skins: one row per state,
    // thumb in the left half, track in the right half.
    add("image_hscrollbar_png", Transposed(VScrollbar(false)));
    add("image_hscrollbar_white_png", Transposed(VScrollbar(true)));
    add("image_bg_dlg_png", DialogBackground());
    add("image_btn_minimize_png", CaptionButtonLight(108, false));
    add("image_edit_bk_png", EditBackground());
    add("image_btn_mute_png", MuteButton());
    // At 4 pixels high a half-pixel inset would take a quarter of the height, so this track and
    // its bar use 0.25. Both are given the same radius and inset and therefore fit each other.
    add("image_progress_bg2_png", DarkTrack(17, 4, 1, 1.5, 0.25));
    add("image_progress_bar2_png", BlueBar(17, 4, 1, 1.5, 0.25));
    add("image_slider_white_bg_png", LightTrack(false));
    add("image_slider_white_bar_png", LightTrack(true));
    // 61 pixels make four frames of 15 and one empty column. The knob's square is moved down by
    // half a pixel to centre it in the 16 rows, and radius 5.4 plus a glow of 1.6 stays within its
    // half width of 7.5.
    add("image_slider_white_thumb_png", Strip(61, 16, 4, [](QPainter& p, const QRectF& f, int s) {
            Knob(p, QRectF(f.left(), f.top() + 0.5, 15, 15), s, 5.4, true);
        }));
    add("image_btn_stop0_png", StopButton(104, 4));
    add("image_tip_bg_png", TipBubble(100, 53, 38, 5, 14, 30, 12));
    add("image_bg_round_white_png", MenuFrame());
    add("image_btn_check_black_blue_png", MoodButton());
    add("image_mood_playing_png", MoodPlayingMark());
    add("image_btn_close_png", CaptionButtonLight(114, true));
    add("image_btn_check_white_blue_png", light8(464, 34));
    add("image_progress1_bg_png", PillProgress(false));
    add("image_progress1_bar_png", PillProgress(true));
    add("image_tip2_bg_png", TipBubble(101, 44, 31, 4, 9, 22, 7));
    add("image_btn_chkswitch_png", CheckSwitch());
    add("image_split_png", SplitH());
    add("image_tab_skin_png", TabSkin());
    add("btn_check_black_blue2_png", dark8(464, 34, 5));
    add("image_bg_png", Background());
    add("image_slider_bg_png", LightWideTrack(80, 8, 4));
    add("image_slider_pos_png", BlueBar(68, 8, 4, 2.5));
    add("image_split_v_png", SplitV());
    add("image_menu_item_png", MenuItem());
    add("image_menu_arrow_png", MenuArrow());

    // Added directly because it has a different kind, PNG, which the add helper does not set.
    out.push_back({"PNG", "SYS_CHECKBOX", SysCheckbox()});
    return out;
}

} // namespace pd7::art
