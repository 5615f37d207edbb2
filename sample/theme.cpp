// SPDX-License-Identifier: GPL-3.0-or-later

#include "theme.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numbers>

namespace sample {

namespace {

// Paints a fixed run of numbered pictures in code and returns them in number order, each tagged
// with the depth it was quantised to. Control starts in drawTheme, which takes a few slots from a
// map of fixed numbers, then the furniture list, and fills what is left with symbols chosen by a
// running index. Each picture follows one path: shapes are filled onto a Canvas from back to
// front, keyed ones get an outline, and quantise turns the result into an image. Keyed pictures
// share one key colour, and their mask follows directly under the next number. Random details come
// from seeded sequences, so the order of draws is part of the result.
constexpr int kBitmapCount = 140;
// Handed to quantise as the key for pictures that get a mask. The masks are made by comparing with
// kKeyArgb, so both constants must describe the same colour or the masks will not match the
// pictures.
const Colour kKey = rgb(255, 0, 255);

// Maps a unit square onto the canvas: u, v in 0..1 become pixels.
struct Box {
    // The left edge, top edge and side length in pixels. One side serves both axes, so circles
    // stay round on canvases that are not square.
    double x, y, s;
    double X(double u) const { return x + u * s; }
    double Y(double v) const { return y + v * s; }
    // For lengths such as radii, which scale with the box but must not pick up its offset as X and
    // Y do.
    double L(double d) const { return d * s; }
};

// Takes the largest square that leaves the margin on the shorter axis and centres it on the longer
// one. For 42 x 29 with margin 1.5 the side is 29 - 3 = 26, x is (42 - 26) / 2 = 8 and y is 1.5.
// The margin must stay below half the shorter side, or the box has no size left.
Box centredBox(int width, int height, double margin) {
    const double side = std::min(width, height) - 2 * margin;
    return {(width - side) / 2, (height - side) / 2, side};
}

// A repeatable stream of numbers in 0..1 (the theme must be the same on every build).
class Sequence {
public:
    explicit Sequence(std::uint32_t seed) : state_(seed) {}
    double next() {
        // Unsigned arithmetic wraps at 32 bits, which is the modulus this generator relies on; a
        // signed or wider state would give another stream.
        state_ = state_ * 1664525u + 1013904223u;
        // Drops the low 8 bits, which repeat soonest in a generator of this kind, and divides the
        // remaining 24 bits by 2 to the power 24. The result can be 0 but never reaches 1.
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 24);
    }

private:
    std::uint32_t state_;
};

// The start of every keyed canvas: zero coverage, so whatever no shape or outline reaches falls
// below half coverage and becomes the key in quantise.
Ink clearInk() { return Ink{kKey, 0.0}; }

// ------------------------------------------------------------ the screen ---

void drawSignal(Canvas& c) {
    // The gradient is fixed to the screen from y 4 to 20 rather than to a bar, so all five bars
    // share it and the taller ones reach further into the light green.
    const Paint green = linear(0, 4, rgb(170, 255, 170), 0, 20, rgb(40, 170, 90));
    c.fill(polygon({{3, 3}, {11, 3}, {7, 8}}), flat(rgb(230, 240, 255)));
    c.fill(rect(6.3, 7, 7.7, 20), flat(rgb(230, 240, 255)));
    for (int i = 0; i < 5; ++i) {
        // Each bar rises 3 pixels above the one before while the feet stay at 20, so the heights
        // run 3, 6, 9, 12, 15. A bar is 2.4 wide on a step of 3.2, which leaves a gap of 0.8.
        const double top = 17 - 3.0 * i;
        c.fill(roundedRect(10 + 3.2 * i, top, 12.4 + 3.2 * i, 20, 0.6), green);
    }
}

void drawBattery(Canvas& c) {
    // The inner rectangle is inset by 1.5 on each side, so subtracting it leaves a wall 1.5 pixels
    // thick and keeps the background visible inside.
    c.fill(subtract(roundedRect(148, 5, 170, 16, 2.5), roundedRect(149.5, 6.5, 168.5, 14.5, 1.5)),
           flat(rgb(230, 240, 255)));
    c.fill(rect(170, 8, 172.5, 13), flat(rgb(230, 240, 255)));
    const Paint charge = linear(0, 7, rgb(190, 255, 170), 0, 14, rgb(60, 190, 70));
    // Cells are 3.4 wide on a step of 4.4. The last one ends at 154.4 + 13.2 = 167.6, just short
    // of the inner wall at 168.5; a fifth would run through it.
    for (int i = 0; i < 4; ++i) c.fill(rect(151 + 4.4 * i, 8, 154.4 + 4.4 * i, 13), charge);
}

// Starts from an opaque canvas, so the picture needs neither key nor mask. Fills are layered in
// order: sky, light, status symbols, title panel, title, bottom edge.
Canvas drawTopArea() {
    Canvas c(176, 44, Ink{rgb(0, 0, 0), 1.0});
    c.fill(rect(0, 0, 176, 44), linear(0, 0, rgb(12, 28, 78), 0, 44, rgb(36, 98, 170)));
    c.fill(polygon({{0, 0}, {120, 0}, {70, 44}, {0, 44}}), flat(rgb(255, 255, 255)), 0.07);
    c.fill(rect(0, 0, 176, 44), glow(150, 6, 60, rgb(150, 220, 255), 0.35));
    drawSignal(c);
    drawBattery(c);
    const std::string_view clock = "12:30";
    // Half the text width may be a fraction. Rounding down puts the one-pixel font dots on whole
    // pixels; otherwise supersampling would smear each dot over two columns.
    c.fill(text(clock, std::floor(88 - textWidth(clock, 1.0) / 2), 5, 1.0), flat(rgb(235, 245, 255)));
    c.fill(roundedRect(24, 19, 152, 39, 7), linear(0, 19, rgb(255, 255, 255), 0, 39, rgb(120, 180, 255)), 0.22);
    c.fill(roundedRect(25, 19.2, 151, 21, 1), flat(rgb(255, 255, 255)), 0.35);
    const std::string_view title = "SAMPLE";
    const double titleX = std::floor(88 - textWidth(title, 2.0) / 2);
    // The shadow is the same text one pixel right and down at half opacity. It has to come before
    // the title, which then covers all but its lower right edges.
    c.fill(text(title, titleX + 1, 23, 2.0), flat(rgb(5, 20, 60)), 0.5);
    c.fill(text(title, titleX, 22, 2.0), linear(0, 22, rgb(255, 255, 255), 0, 36, rgb(180, 220, 255)));
    c.fill(rect(0, 42.5, 176, 44), flat(rgb(140, 200, 255)), 0.7);
    return c;
}

Canvas drawBackground() {
    Canvas c(176, 144, Ink{rgb(0, 0, 0), 1.0});
    c.fill(rect(0, 0, 176, 144),
           linearStops(0, 0, 176, 144, {rgb(8, 26, 76), rgb(18, 104, 150), rgb(60, 60, 150), rgb(110, 36, 120)}));
    c.fill(rect(0, 0, 176, 144), glow(138, 30, 90, rgb(255, 214, 150), 0.55));
    // Each band lies 18 pixels lower, is flatter and is fainter than the last: base 58, 76, 94,
    // amplitude 9, 7, 5, opacity 0.16, 0.13, 0.10. A fifth band would have an amplitude of 1 and
    // an opacity of 0.04, so the steps cannot go on for long.
    for (int band = 0; band < 3; ++band) {
        const double base = 58 + 18.0 * band, phase = 1.3 * band, amplitude = 9 - 2.0 * band;
        const Shape wave{[=](double x, double y) {
                             const double mid = base + amplitude * std::sin(x / 26.0 + phase);
                             // The thickness swings between 4 and 10 pixels around 7. The bounding
                             // box below must hold the extremes, from base - amplitude to base +
                             // amplitude + 10, because a shape is sampled only inside its box; it
                             // keeps one pixel spare.
                             return y > mid && y < mid + 7 + 3 * std::sin(x / 17.0 + 2 * phase);
                         },
                         0, base - amplitude, 176, base + amplitude + 11};
        c.fill(wave, linear(0, 0, rgb(190, 240, 255), 176, 0, rgb(255, 200, 240)), 0.16 - 0.03 * band);
    }
    Sequence random(1234);
    for (int i = 0; i < 16; ++i) {
        // Every turn takes four numbers in a fixed order: x, y, radius, then tint. The declarators
        // are evaluated left to right, so the result is repeatable. An extra draw anywhere in the
        // loop would move and recolour all later bubbles.
        const double x = random.next() * 176, y = random.next() * 110, r = 3 + random.next() * 11;
        const Colour tint = mix(rgb(180, 240, 255), rgb(255, 210, 250), random.next());
        // Indices 0, 3, 6, 9, 12 and 15 become thin rings, the other ten discs. The radius is at
        // least 3, so the inner radius of a ring stays at 1.8 or more.
        if (i % 3 == 0) {
            c.fill(ring(x, y, r - 1.2, r), flat(tint), 0.25);
        } else {
            c.fill(circle(x, y, r), radial(x, y, r, tint, tint * 0.8, 0.22));
        }
    }
    // Shares its centre with the wide glow laid down earlier. The gradient centre sits 4 pixels up
    // and left of the disc, which puts the brightest spot off centre.
    c.fill(circle(138, 30, 13), radial(134, 26, 14, rgb(255, 250, 225), rgb(255, 190, 110)));
    // The two sines can lift the crest to 116 - 12 = 104 at most, so a box starting at 100 cuts
    // nothing off. Raise an amplitude and the box top may have to move too.
    const Shape hills{[](double x, double y) { return y > 116 + 8 * std::sin(x / 30.0 + 0.5) + 4 * std::sin(x / 11.0); },
                      0, 100, 176, 144};
    c.fill(hills, linear(0, 104, rgb(24, 40, 96), 0, 144, rgb(6, 12, 40)));
    // The nearer ridge is painted last and darker, so it covers the foot of the far one. Its crest
    // reaches 122 at most, inside the box top of 118.
    const Shape nearHills{[](double x, double y) { return y > 128 + 6 * std::sin(x / 22.0 + 2.0); }, 0, 118, 176, 144};
    c.fill(nearHills, linear(0, 120, rgb(14, 22, 62), 0, 144, rgb(2, 6, 24)));
    return c;
}

Canvas drawBottomBar() {
    Canvas c(176, 20, Ink{rgb(0, 0, 0), 1.0});
    c.fill(rect(0, 0, 176, 20), linear(0, 0, rgb(54, 86, 150), 0, 20, rgb(10, 20, 56)));
    c.fill(rect(0, 0, 176, 1.2), flat(rgb(160, 210, 255)), 0.8);
    // The two plates span 4 to 58 and 118 to 172, leaving the same 4 pixels free at either end of
    // the 176.
    for (const double x0 : {4.0, 118.0}) {
        c.fill(roundedRect(x0, 4, x0 + 54, 16, 6), linear(0, 4, rgb(255, 255, 255), 0, 16, rgb(110, 160, 230)), 0.28);
        c.fill(roundedRect(x0 + 2, 4.5, x0 + 52, 6, 1), flat(rgb(255, 255, 255)), 0.3);
    }
    c.fill(rect(0, 0, 176, 20), glow(88, 10, 22, rgb(150, 210, 255), 0.6));
    c.fill(polygon({{88, 5}, {93, 10}, {88, 15}, {83, 10}}), linear(0, 5, rgb(255, 255, 255), 0, 15, rgb(140, 200, 255)));
    return c;
}

// ----------------------------------------------------- the menu folders ---

void drawCamera(Canvas& c, Box b) {
    c.fill(roundedRect(b.X(.06), b.Y(.30), b.X(.94), b.Y(.86), b.L(.10)),
           linear(0, b.Y(.30), rgb(120, 130, 148), 0, b.Y(.86), rgb(42, 46, 58)));
    c.fill(roundedRect(b.X(.30), b.Y(.17), b.X(.66), b.Y(.36), b.L(.05)),
           linear(0, b.Y(.17), rgb(160, 170, 185), 0, b.Y(.36), rgb(80, 88, 100)));
    c.fill(roundedRect(b.X(.11), b.Y(.22), b.X(.25), b.Y(.33), b.L(.03)), flat(rgb(225, 60, 45)));
    c.fill(rect(b.X(.73), b.Y(.37), b.X(.87), b.Y(.47)), linear(0, b.Y(.37), rgb(255, 250, 205), 0, b.Y(.47), rgb(230, 195, 80)));
    // The gradient centre lies up and left of the lens centre, so the metal looks lit from there.
    // The glass filled next has radius .18 against .25, which leaves a rim of .07 of the box.
    c.fill(circle(b.X(.5), b.Y(.59), b.L(.25)), radial(b.X(.45), b.Y(.52), b.L(.30), rgb(215, 220, 230), rgb(60, 64, 74)));
    c.fill(circle(b.X(.5), b.Y(.59), b.L(.18)), radial(b.X(.46), b.Y(.54), b.L(.22), rgb(120, 200, 255), rgb(8, 28, 90)));
    c.fill(circle(b.X(.44), b.Y(.52), b.L(.055)), flat(rgb(255, 255, 255)), 0.85);
}

void drawOrganiser(Canvas& c, Box b) {
    const Shape page = roundedRect(b.X(.12), b.Y(.13), b.X(.88), b.Y(.92), b.L(.08));
    c.fill(page, linear(0, b.Y(.13), rgb(255, 255, 255), 0, b.Y(.92), rgb(200, 212, 230)));
    // The red band reaches past the page on three sides and is cut back by the intersection, so it
    // follows the rounded top corners exactly.
    c.fill(intersect(page, rect(b.X(.10), b.Y(.10), b.X(.90), b.Y(.36))),
           linear(0, b.Y(.13), rgb(250, 96, 70), 0, b.Y(.36), rgb(175, 28, 30)));
    for (const double u : {.32, .68}) c.fill(capsule(b.X(u), b.Y(.06), b.X(u), b.Y(.22), b.L(.045)), flat(rgb(80, 86, 104)));
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Cells are .15 by .11 on steps of .20 and .16. The last ends at .77 across and .87
            // down, still on the page, which ends at .88 and .92.
            const double u = .22 + .2 * column, v = .44 + .16 * row;
            const bool today = row == 1 && column == 2;
            c.fill(rect(b.X(u), b.Y(v), b.X(u + .15), b.Y(v + .11)),
                   flat(today ? rgb(255, 150, 30) : rgb(110, 132, 178)));
        }
    }
}

void drawMusic(Canvas& c, Box b) {
    // Heads, stems and beam are gathered into one shape before filling, so a single gradient runs
    // across the whole and no soft edges show where the parts overlap.
    Shape notes = ellipse(b.X(.30), b.Y(.76), b.L(.15), b.L(.105), -0.35);
    notes = unite(notes, ellipse(b.X(.74), b.Y(.66), b.L(.15), b.L(.105), -0.35));
    // The right edge of the stem, .45, is that of the head, .30 + .15. The second stem at .89
    // matches .74 + .15 in the same way, so move head and stem together.
    notes = unite(notes, rect(b.X(.395), b.Y(.22), b.X(.45), b.Y(.76)));
    notes = unite(notes, rect(b.X(.835), b.Y(.12), b.X(.89), b.Y(.66)));
    notes = unite(notes, polygon({{b.X(.395), b.Y(.22)}, {b.X(.89), b.Y(.10)}, {b.X(.89), b.Y(.25)}, {b.X(.395), b.Y(.37)}}));
    c.fill(notes, linear(b.X(.1), b.Y(.1), rgb(255, 215, 70), b.X(.9), b.Y(.9), rgb(225, 95, 20)));
    c.fill(ellipse(b.X(.27), b.Y(.73), b.L(.06), b.L(.035), -0.35), flat(rgb(255, 255, 230)), 0.7);
    c.fill(ellipse(b.X(.71), b.Y(.63), b.L(.06), b.L(.035), -0.35), flat(rgb(255, 255, 230)), 0.7);
}

void drawGames(Canvas& c, Box b) {
    const Shape body = unite(capsule(b.X(.27), b.Y(.45), b.X(.73), b.Y(.45), b.L(.21)),
                             unite(circle(b.X(.24), b.Y(.60), b.L(.19)), circle(b.X(.76), b.Y(.60), b.L(.19))));
    c.fill(body, linear(0, b.Y(.24), rgb(130, 140, 165), 0, b.Y(.80), rgb(36, 40, 58)));
    // Both bars of the cross are centred on (.25, .51); shifting one alone would make it lopsided.
    c.fill(unite(rect(b.X(.13), b.Y(.46), b.X(.37), b.Y(.56)), rect(b.X(.20), b.Y(.39), b.X(.30), b.Y(.63))),
           flat(rgb(232, 236, 244)));
    c.fill(circle(b.X(.70), b.Y(.41), b.L(.075)), flat(rgb(80, 225, 100)));
    c.fill(circle(b.X(.81), b.Y(.53), b.L(.075)), flat(rgb(245, 70, 60)));
    c.fill(circle(b.X(.59), b.Y(.53), b.L(.075)), flat(rgb(80, 150, 255)));
}

void drawOther(Canvas& c, Box b) {
    c.fill(polygon({{b.X(.06), b.Y(.20)}, {b.X(.38), b.Y(.20)}, {b.X(.46), b.Y(.29)}, {b.X(.94), b.Y(.29)},
                    {b.X(.94), b.Y(.84)}, {b.X(.06), b.Y(.84)}}),
           flat(rgb(205, 140, 25)));
    // The front is painted after the back and is wider at its top, .02 to .98, which makes the
    // folder look open.
    c.fill(polygon({{b.X(.02), b.Y(.40)}, {b.X(.98), b.Y(.40)}, {b.X(.91), b.Y(.86)}, {b.X(.09), b.Y(.86)}}),
           linear(0, b.Y(.40), rgb(255, 228, 120), 0, b.Y(.86), rgb(240, 165, 35)));
    for (const double u : {.31, .5, .69}) c.fill(circle(b.X(u), b.Y(.63), b.L(.07)), flat(rgb(140, 80, 10)));
}

void drawSettings(Canvas& c, Box b) {
    c.fill(gear(b.X(.5), b.Y(.5), b.L(.46), b.L(.34), 8, b.L(.13)),
           radial(b.X(.38), b.Y(.36), b.L(.62), rgb(225, 232, 245), rgb(80, 92, 118)));
    // The inner radius equals the hole of the gear, .13, so the dark ring frames the hole without
    // filling it and the hole turns into key colour.
    c.fill(ring(b.X(.5), b.Y(.5), b.L(.13), b.L(.20)), flat(rgb(50, 60, 84)));
}

using IconPainter = std::function<void(Canvas&, Box)>;

// The outline must come after painting, since it looks for uncovered pixels beside covered ones,
// and before quantise, which replaces coverage by plain colour or key. The 1.5 pixel margin leaves
// the rim room on the shorter axis.
mbm::Image drawIcon(int width, int height, const IconPainter& paint, Depth depth) {
    Canvas c(width, height, clearInk());
    paint(c, centredBox(width, height, 1.5));
    c.outline(0.3);
    return quantise(c, depth, &kKey);
}

// ------------------------------------------------- the small pictures ---

// A symbol drawn in colour `tone` inside box b.
using Symbol = std::function<void(Canvas&, Box, Colour)>;

// The gradient spans the box, not the shape, so parts of a symbol filled in separate calls still
// shade as one object.
Paint shaded(Box b, Colour tone) { return linear(0, b.Y(0), mix(tone, rgb(255, 255, 255), 0.45), 0, b.Y(1), tone * 0.7); }

// Takes points in unit coordinates, turns them about the middle of the square and returns pixels,
// so the result must not go through the box again. As y grows downwards, a positive angle turns
// clockwise: a quarter turn takes the tip (.5, .06) to (.94, .5).
std::vector<std::pair<double, double>> rotated(std::vector<std::pair<double, double>> points, Box b, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    for (auto& [u, v] : points) {
        const double du = u - .5, dv = v - .5;
        const double ru = .5 + du * c - dv * s, rv = .5 + du * s + dv * c;
        u = b.X(ru), v = b.Y(rv);
    }
    return points;
}

// Built on the first call and kept, so the returned reference stays valid. The position in the
// list ties a symbol to picture indices; inserting or removing one changes which symbol many later
// pictures show.
const std::vector<Symbol>& symbols() {
    static const std::vector<Symbol> all = {
        [](Canvas& c, Box b, Colour t) { c.fill(star(b.X(.5), b.Y(.54), b.L(.48), b.L(.2), 5), shaded(b, t)); },
        [](Canvas& c, Box b, Colour t) {
            c.fill(unite(unite(circle(b.X(.3), b.Y(.35), b.L(.22)), circle(b.X(.7), b.Y(.35), b.L(.22))),
                         polygon({{b.X(.1), b.Y(.45)}, {b.X(.9), b.Y(.45)}, {b.X(.5), b.Y(.92)}})),
                   shaded(b, t));
        },
        [](Canvas& c, Box b, Colour t) {
            c.fill(circle(b.X(.5), b.Y(.5), b.L(.46)), shaded(b, t));
            c.fill(ring(b.X(.5), b.Y(.5), b.L(.3), b.L(.36)), flat(rgb(255, 255, 255)), 0.8);
        },
        [](Canvas& c, Box b, Colour t) {  // envelope
            c.fill(rect(b.X(.06), b.Y(.22), b.X(.94), b.Y(.80)), linear(0, b.Y(.2), rgb(255, 255, 255), 0, b.Y(.8), rgb(205, 210, 225)));
            c.fill(polygon({{b.X(.06), b.Y(.22)}, {b.X(.94), b.Y(.22)}, {b.X(.5), b.Y(.56)}}), shaded(b, t));
        },
        [](Canvas& c, Box b, Colour t) {  // clock
            c.fill(circle(b.X(.5), b.Y(.5), b.L(.47)), shaded(b, t));
            c.fill(circle(b.X(.5), b.Y(.5), b.L(.37)), flat(rgb(250, 250, 245)));
            c.fill(capsule(b.X(.5), b.Y(.5), b.X(.5), b.Y(.24), b.L(.04)), flat(rgb(30, 30, 40)));
            c.fill(capsule(b.X(.5), b.Y(.5), b.X(.7), b.Y(.56), b.L(.04)), flat(rgb(30, 30, 40)));
        },
        [](Canvas& c, Box b, Colour t) {  // bell
            c.fill(polygon({{b.X(.5), b.Y(.08)}, {b.X(.72), b.Y(.2)}, {b.X(.78), b.Y(.62)}, {b.X(.92), b.Y(.78)},
                            {b.X(.08), b.Y(.78)}, {b.X(.22), b.Y(.62)}, {b.X(.28), b.Y(.2)}}),
                   shaded(b, t));
            c.fill(circle(b.X(.5), b.Y(.86), b.L(.1)), shaded(b, t * 0.8));
        },
        [](Canvas& c, Box b, Colour t) {  // arrow, pointing somewhere decided by the tone
            // The remainder lies in 0 to just under 4 and counts quarter turns, but it is not
            // rounded, so slanted arrows are possible: a remainder of 1.5 gives 135 degrees.
            const double angle = std::fmod(t.r + t.g * 2, 4.0) * std::numbers::pi / 2;
            c.fill(polygon(rotated({{.5, .06}, {.94, .5}, {.66, .5}, {.66, .94}, {.34, .94}, {.34, .5}, {.06, .5}}, b, angle)),
                   shaded(b, t));
        },
        [](Canvas& c, Box b, Colour t) {  // tick
            c.fill(unite(capsule(b.X(.14), b.Y(.52), b.X(.4), b.Y(.78), b.L(.1)),
                         capsule(b.X(.4), b.Y(.78), b.X(.86), b.Y(.2), b.L(.1))),
                   shaded(b, t));
        },
        [](Canvas& c, Box b, Colour t) {  // cross
            c.fill(unite(capsule(b.X(.18), b.Y(.18), b.X(.82), b.Y(.82), b.L(.11)),
                         capsule(b.X(.82), b.Y(.18), b.X(.18), b.Y(.82), b.L(.11))),
                   shaded(b, t));
        },
        [](Canvas& c, Box b, Colour t) {  // battery
            c.fill(subtract(roundedRect(b.X(.2), b.Y(.12), b.X(.8), b.Y(.94), b.L(.08)),
                            rect(b.X(.28), b.Y(.2), b.X(.72), b.Y(.86))),
                   flat(rgb(230, 232, 240)));
            c.fill(rect(b.X(.38), b.Y(.04), b.X(.62), b.Y(.12)), flat(rgb(230, 232, 240)));
            c.fill(rect(b.X(.32), b.Y(.46), b.X(.68), b.Y(.82)), shaded(b, t));
        },
        [](Canvas& c, Box b, Colour t) {  // signal bars
            for (int i = 0; i < 4; ++i) {
                // The bars stand on a common foot at .92 and rise by .2 each, from a top of .7 to
                // one of .1. The box-wide gradient makes the taller ones reach lighter tones.
                c.fill(rect(b.X(.08 + .23 * i), b.Y(.7 - .2 * i), b.X(.25 + .23 * i), b.Y(.92)), shaded(b, t));
            }
        },
        [](Canvas& c, Box b, Colour t) {  // padlock
            // Keeps only the upper part of the ring as the shackle. The two legs below continue it
            // at .23 to .33 and .67 to .77, which are .5 minus and plus the ring radii, and the
            // body painted afterwards hides their ends.
            c.fill(intersect(ring(b.X(.5), b.Y(.4), b.L(.17), b.L(.27)), rect(b.X(0), b.Y(0), b.X(1), b.Y(.45))),
                   flat(rgb(170, 176, 190)));
            c.fill(rect(b.X(.23), b.Y(.4), b.X(.33), b.Y(.5)), flat(rgb(170, 176, 190)));
            c.fill(rect(b.X(.67), b.Y(.4), b.X(.77), b.Y(.5)), flat(rgb(170, 176, 190)));
            c.fill(roundedRect(b.X(.14), b.Y(.46), b.X(.86), b.Y(.94), b.L(.08)), shaded(b, t));
            c.fill(circle(b.X(.5), b.Y(.66), b.L(.07)), flat(rgb(30, 30, 40)));
        },
        [](Canvas& c, Box b, Colour t) {  // note
            c.fill(unite(unite(ellipse(b.X(.36), b.Y(.76), b.L(.2), b.L(.14), -0.4), rect(b.X(.5), b.Y(.1), b.X(.58), b.Y(.76))),
                         polygon({{b.X(.5), b.Y(.1)}, {b.X(.86), b.Y(.3)}, {b.X(.86), b.Y(.42)}, {b.X(.58), b.Y(.27)}})),
                   shaded(b, t));
        },
        [](Canvas& c, Box b, Colour t) {  // lightning
            c.fill(polygon({{b.X(.58), b.Y(.02)}, {b.X(.2), b.Y(.56)}, {b.X(.46), b.Y(.56)}, {b.X(.36), b.Y(.98)},
                            {b.X(.82), b.Y(.4)}, {b.X(.54), b.Y(.4)}}),
                   shaded(b, t));
        },
        [](Canvas& c, Box b, Colour t) {  // sun
            c.fill(star(b.X(.5), b.Y(.5), b.L(.5), b.L(.32), 12), flat(mix(t, rgb(255, 220, 60), 0.5)));
            c.fill(circle(b.X(.5), b.Y(.5), b.L(.28)), radial(b.X(.42), b.Y(.42), b.L(.34), rgb(255, 250, 210), t));
        },
        [](Canvas& c, Box b, Colour t) {  // moon
            c.fill(subtract(circle(b.X(.48), b.Y(.5), b.L(.44)), circle(b.X(.7), b.Y(.38), b.L(.36))), shaded(b, t));
        },
        [](Canvas& c, Box b, Colour t) {  // cloud
            c.fill(unite(unite(circle(b.X(.34), b.Y(.56), b.L(.2)), circle(b.X(.58), b.Y(.44), b.L(.26))),
                         roundedRect(b.X(.08), b.Y(.56), b.X(.92), b.Y(.8), b.L(.12))),
                   linear(0, b.Y(.2), rgb(255, 255, 255), 0, b.Y(.8), mix(t, rgb(255, 255, 255), 0.4)));
        },
        [](Canvas& c, Box b, Colour t) {  // drop
            c.fill(unite(circle(b.X(.5), b.Y(.64), b.L(.3)), polygon({{b.X(.5), b.Y(.04)}, {b.X(.78), b.Y(.56)}, {b.X(.22), b.Y(.56)}})),
                   shaded(b, t));
            c.fill(ellipse(b.X(.4), b.Y(.64), b.L(.06), b.L(.1)), flat(rgb(255, 255, 255)), 0.7);
        },
        [](Canvas& c, Box b, Colour t) {  // house
            c.fill(polygon({{b.X(.5), b.Y(.06)}, {b.X(.96), b.Y(.48)}, {b.X(.04), b.Y(.48)}}), shaded(b, t));
            c.fill(rect(b.X(.16), b.Y(.46), b.X(.84), b.Y(.94)), flat(rgb(240, 230, 205)));
            c.fill(rect(b.X(.42), b.Y(.62), b.X(.58), b.Y(.94)), flat(rgb(120, 70, 40)));
        },
        [](Canvas& c, Box b, Colour t) {  // person
            c.fill(circle(b.X(.5), b.Y(.28), b.L(.2)), flat(rgb(250, 210, 170)));
            // The ellipse would reach down to 1.34, far outside the box. Cutting it at .96 gives
            // flat shoulders and keeps the margin free for the rim.
            c.fill(intersect(ellipse(b.X(.5), b.Y(.92), b.L(.4), b.L(.42)), rect(b.X(0), b.Y(0), b.X(1), b.Y(.96))), shaded(b, t));
        },
        [](Canvas& c, Box b, Colour t) {  // magnifier
            // The handle goes first so that glass and rim cover its upper end. The rim starts at
            // .26, inside the glass radius of .28, so no gap opens between them.
            c.fill(capsule(b.X(.6), b.Y(.6), b.X(.9), b.Y(.9), b.L(.09)), flat(rgb(90, 70, 50)));
            c.fill(circle(b.X(.42), b.Y(.42), b.L(.28)), radial(b.X(.36), b.Y(.36), b.L(.3), rgb(240, 250, 255), mix(t, rgb(255, 255, 255), 0.5)));
            c.fill(ring(b.X(.42), b.Y(.42), b.L(.26), b.L(.34)), shaded(b, t));
        },
        [](Canvas& c, Box b, Colour t) {  // plus
            c.fill(unite(rect(b.X(.38), b.Y(.08), b.X(.62), b.Y(.92)), rect(b.X(.08), b.Y(.38), b.X(.92), b.Y(.62))), shaded(b, t));
        },
        [](Canvas& c, Box b, Colour t) {  // gem
            c.fill(polygon({{b.X(.5), b.Y(.04)}, {b.X(.94), b.Y(.5)}, {b.X(.5), b.Y(.96)}, {b.X(.06), b.Y(.5)}}), shaded(b, t));
            c.fill(polygon({{b.X(.5), b.Y(.04)}, {b.X(.94), b.Y(.5)}, {b.X(.5), b.Y(.5)}}), flat(rgb(255, 255, 255)), 0.3);
        },
        [](Canvas& c, Box b, Colour t) {  // warning
            c.fill(polygon({{b.X(.5), b.Y(.04)}, {b.X(.98), b.Y(.92)}, {b.X(.02), b.Y(.92)}}), shaded(b, t));
            c.fill(rect(b.X(.45), b.Y(.32), b.X(.55), b.Y(.66)), flat(rgb(20, 20, 20)));
            c.fill(circle(b.X(.5), b.Y(.78), b.L(.06)), flat(rgb(20, 20, 20)));
        },
        [](Canvas& c, Box b, Colour t) {  // speech bubble
            c.fill(unite(roundedRect(b.X(.04), b.Y(.1), b.X(.96), b.Y(.7), b.L(.18)),
                         polygon({{b.X(.2), b.Y(.6)}, {b.X(.46), b.Y(.66)}, {b.X(.16), b.Y(.94)}})),
                   shaded(b, t));
            for (const double u : {.3, .5, .7}) c.fill(circle(b.X(u), b.Y(.4), b.L(.06)), flat(rgb(255, 255, 255)));
        },
        [](Canvas& c, Box b, Colour t) {  // globe
            c.fill(circle(b.X(.5), b.Y(.5), b.L(.46)), radial(b.X(.38), b.Y(.36), b.L(.6), mix(t, rgb(255, 255, 255), 0.5), t * 0.6));
            // Subtracting a slimmer ellipse leaves a meridian line that is .06 thick at the
            // equator and .02 at the poles.
            c.fill(subtract(ellipse(b.X(.5), b.Y(.5), b.L(.2), b.L(.46)), ellipse(b.X(.5), b.Y(.5), b.L(.14), b.L(.44))),
                   flat(rgb(255, 255, 255)), 0.6);
            c.fill(rect(b.X(.05), b.Y(.47), b.X(.95), b.Y(.53)), flat(rgb(255, 255, 255)), 0.6);
        },
        [](Canvas& c, Box b, Colour t) {  // flag
            c.fill(rect(b.X(.12), b.Y(.06), b.X(.2), b.Y(.96)), flat(rgb(120, 110, 100)));
            // The cloth is one full sine period wide and both edges shift by the same wave, so its
            // height stays .46. The wave moves it by .06 either way, from .04 to .62, and the box
            // of .02 to .64 has to contain that.
            const Shape cloth{[=](double x, double y) {
                                  const double u = (x - b.X(.2)) / b.L(.72);
                                  const double wave = b.L(.06) * std::sin(u * 2 * std::numbers::pi);
                                  return u >= 0 && u <= 1 && y >= b.Y(.1) + wave && y <= b.Y(.56) + wave;
                              },
                              b.X(.2), b.Y(.02), b.X(.92), b.Y(.64)};
            c.fill(cloth, shaded(b, t));
        },
        [](Canvas& c, Box b, Colour t) {  // key
            c.fill(ring(b.X(.3), b.Y(.34), b.L(.1), b.L(.24)), shaded(b, t));
            c.fill(capsule(b.X(.46), b.Y(.5), b.X(.86), b.Y(.9), b.L(.07)), shaded(b, t));
            c.fill(capsule(b.X(.7), b.Y(.74), b.X(.6), b.Y(.84), b.L(.05)), shaded(b, t));
        },
    };
    return all;
}

// Hues stepped by the golden ratio look distinct; magenta ones would clash with the key.
Colour toneFor(int index) {
    // Only the fraction is kept, so the hue goes round the circle: index 0 gives 0.07, index 1
    // about 0.69, index 2 about 0.31.
    double hue = std::fmod(0.07 + index * 0.6180339887, 1.0);
    // Index 3 lands on about 0.92 and moves to 0.72. The shifted range, 0.58 to 0.73, lies wholly
    // outside the barred one, so one step is enough.
    if (hue > 0.78 && hue < 0.93) hue -= 0.2;
    return hsv(hue, 0.75, 0.95);
}

// Even-numbered pictures stand on a key colour and get a mask after them; the
// others are opaque tiles.
mbm::Image drawSymbolPicture(int index, int size, Depth depth, bool keyed) {
    const auto& all = symbols();
    // Indices past the end of the list start over. The tone goes on changing, so a repeated symbol
    // normally comes back in another colour.
    const Symbol& symbol = all[static_cast<std::size_t>(index) % all.size()];
    const Colour tone = toneFor(index);
    if (keyed) {
        Canvas c(size, size, clearInk());
        symbol(c, centredBox(size, size, 1.5), tone);
        c.outline(0.3);
        return quantise(c, depth, &kKey);
    }
    Canvas c(size, size, Ink{rgb(0, 0, 0), 1.0});
    const Colour base = hsv(std::fmod(0.55 + index * 0.13, 1.0), 0.6, 0.35);
    // The corners outside the rounded tile keep the black of the canvas, since this branch has no
    // key to make them transparent.
    c.fill(roundedRect(0, 0, size, size, size * 0.18), linear(0, 0, base * 1.6, size, size, base * 0.5));
    c.fill(rect(0, 0, size, size), glow(size * 0.3, size * 0.25, size * 0.8, rgb(255, 255, 255), 0.25));
    // The margin grows with the tile here, 16 percent of the size, so that the coloured ground
    // stays visible around the symbol. Keyed pictures use a fixed 1.5 pixels instead, just enough
    // for the rim.
    symbol(c, centredBox(size, size, size * 0.16), tone);
    return quantise(c, depth);
}

// ------------------------------------------------ frames and bars ---

mbm::Image drawBar(int width, int height, Colour top, Colour bottom, double radius, Depth depth) {
    Canvas c(width, height, Ink{rgb(0, 0, 0), 1.0});
    // Fills the corners that the rounded bar leaves open with a dark shade of its own lower
    // colour, as the picture is opaque and has no mask.
    c.fill(rect(0, 0, width, height), flat(bottom * 0.4));
    c.fill(roundedRect(0, 0, width, height, radius), linear(0, 0, top, 0, height, bottom));
    // The highlight ends at 2 pixels or a third of the height, whichever is less, so from a height
    // of 6 upwards it is always the same 1.5 pixels. The height must exceed 1.5, or its lower edge
    // would lie above its upper one.
    c.fill(roundedRect(1, 0.5, width - 1, std::min(2.0, height / 3.0), radius / 2), flat(rgb(255, 255, 255)), 0.35);
    return quantise(c, depth);
}

mbm::Image drawCorner(int size, int quadrant, Depth depth) {
    Canvas c(size, size, Ink{rgb(0, 0, 0), 1.0});
    // The circle is centred on the corner of the tile that faces the middle of the popup. Quadrant
    // 0 gives (size, size), so the arc bends round the top left; 1, 2 and 3 are top right, bottom
    // left and bottom right.
    const double cx = quadrant % 2 == 0 ? size : 0, cy = quadrant < 2 ? size : 0;
    c.fill(rect(0, 0, size, size), flat(rgb(16, 32, 72)));
    c.fill(circle(cx, cy, size - 0.5), flat(rgb(70, 130, 210)));
    // Covers the lighter disc except for its outer 1.5 pixels, which remain as the border line. In
    // an 8 pixel tile the radii are 7.5 and 6.
    c.fill(circle(cx, cy, size - 2), radial(cx, cy, size, rgb(30, 56, 110), rgb(44, 80, 150)));
    return quantise(c, depth);
}

mbm::Image drawPattern(int width, int height, int seed, Depth depth) {
    Canvas c(width, height, Ink{rgb(0, 0, 0), 1.0});
    const Colour a = toneFor(seed) * 0.5, b = toneFor(seed + 3) * 0.9;
    c.fill(rect(0, 0, width, height), linear(0, 0, a, width, height, b));
    // The same seed picks both colours and the spots, so two patterns of equal seed and size are
    // identical. Each spot takes x, y and radius in that order.
    Sequence random(static_cast<std::uint32_t>(seed) * 77u + 5u);
    for (int i = 0; i < 6; ++i) {
        const double x = random.next() * width, y = random.next() * height, r = 2 + random.next() * height / 3.0;
        c.fill(circle(x, y, r), flat(rgb(255, 255, 255)), 0.12);
    }
    return quantise(c, depth);
}

// Screen furniture in front of the menu icons: highlights, tabs, scroll bars, popup frames.
std::vector<Entry> drawFurniture() {
    std::vector<Entry> out;
    // The depth is given twice, once as the tag of the entry and once to the drawing function.
    // Both must agree, or the entry would name a depth its pixels were not quantised for.
    const auto add = [&](Depth d, mbm::Image image) { out.push_back({d, std::move(image)}); };
    add(Depth::C16, drawBar(176, 18, rgb(120, 190, 255), rgb(30, 90, 190), 4, Depth::C16));  // list highlight
    add(Depth::C8, drawBar(60, 16, rgb(230, 240, 255), rgb(120, 160, 220), 5, Depth::C8));    // tab, active
    add(Depth::C8, drawBar(60, 16, rgb(90, 110, 150), rgb(40, 50, 80), 5, Depth::C8));        // tab, passive
    add(Depth::C8, drawBar(6, 100, rgb(40, 60, 100), rgb(20, 30, 60), 3, Depth::C8));         // scroll track
    add(Depth::C12, drawBar(6, 24, rgb(200, 230, 255), rgb(80, 140, 220), 3, Depth::C12));    // scroll handle
    for (int q = 0; q < 4; ++q) add(Depth::C8, drawCorner(8, q, Depth::C8));                  // popup corners
    add(Depth::C8, drawPattern(16, 16, 1, Depth::C8));                                        // popup centre
    add(Depth::C8, drawBar(120, 10, rgb(60, 70, 90), rgb(25, 30, 45), 5, Depth::C8));          // progress track
    add(Depth::C12, drawBar(120, 10, rgb(170, 255, 150), rgb(40, 170, 60), 5, Depth::C12));    // progress fill
    add(Depth::C8, drawBar(60, 18, rgb(255, 220, 140), rgb(220, 130, 30), 6, Depth::C8));      // softkey pressed
    add(Depth::C16, drawBar(44, 44, rgb(150, 210, 255), rgb(40, 100, 200), 8, Depth::C16));    // grid highlight
    add(Depth::C8, drawPattern(176, 12, 7, Depth::C8));                                       // navigation pane
    add(Depth::C8, drawPattern(40, 30, 11, Depth::C8));                                       // context pane
    add(Depth::C12, drawBar(12, 12, rgb(255, 160, 120), rgb(200, 50, 40), 6, Depth::C12));     // radio button, on
    add(Depth::C8, drawBar(12, 12, rgb(220, 225, 235), rgb(140, 150, 170), 6, Depth::C8));     // radio button, off
    add(Depth::C8, drawPattern(32, 20, 17, Depth::C8));                                       // volume strip
    return out;
}

Canvas drawPreview() {
    // A miniature of the whole screen, what a theme list shows beside the name.
    Canvas c(44, 52, Ink{rgb(0, 0, 0), 1.0});
    // Repeats the colours of the full-size background, with three stops instead of four. The bars
    // and the sun below copy theirs too, so a change of palette has to be made in both places.
    c.fill(rect(0, 0, 44, 52), linearStops(0, 0, 44, 52, {rgb(8, 26, 76), rgb(18, 104, 150), rgb(110, 36, 120)}));
    c.fill(rect(0, 0, 44, 11), linear(0, 0, rgb(12, 28, 78), 0, 11, rgb(36, 98, 170)));
    c.fill(rect(0, 47, 44, 52), linear(0, 47, rgb(54, 86, 150), 0, 52, rgb(10, 20, 56)));
    c.fill(circle(34, 18, 4), radial(33, 17, 5, rgb(255, 250, 225), rgb(255, 190, 110)));
    c.fill(roundedRect(6, 4, 38, 9, 2), flat(rgb(255, 255, 255)), 0.25);
    return c;
}

// Both numbers name the picture itself; its mask always takes the number after it, so that one
// must be free as well.
struct IconSlot {
    int smallNumber;  // 42 x 29
    int largeNumber;  // 44 x 44
    IconPainter paint;
};

const std::array<IconSlot, 6>& menuFolders() {
    static const std::array<IconSlot, 6> slots = {{
        {25, 27, drawCamera},
        {55, 57, drawOrganiser},
        {87, 89, drawMusic},
        {79, 81, drawGames},
        {123, 125, drawOther},
        {99, 101, drawSettings},
    }};
    return slots;
}

// The numbered pictures the window reads by default; every other slot is filled in order.
std::map<int, Entry> fixedEntries() {
    std::map<int, Entry> fixed;
    fixed[3] = {Depth::C16, quantise(drawTopArea(), Depth::C16)};
    fixed[4] = {Depth::C16, quantise(drawBackground(), Depth::C16)};
    fixed[5] = {Depth::C16, quantise(drawBottomBar(), Depth::C16)};
    // Each folder fills four slots: the first one puts its small icon at 25 with the mask at 26,
    // and its large icon at 27 with the mask at 28.
    for (const IconSlot& slot : menuFolders()) {
        mbm::Image small = drawIcon(42, 29, slot.paint, Depth::C12);
        mbm::Image large = drawIcon(44, 44, slot.paint, Depth::C16);
        // Both masks must be made before the pictures are moved into the map, because a moved-from
        // image no longer has dependable contents.
        fixed[slot.smallNumber + 1] = {Depth::Mono, maskOf(small, kKeyArgb)};
        fixed[slot.largeNumber + 1] = {Depth::Mono, maskOf(large, kKeyArgb)};
        fixed[slot.smallNumber] = {Depth::C12, std::move(small)};
        fixed[slot.largeNumber] = {Depth::C16, std::move(large)};
    }
    return fixed;
}

Depth symbolDepth(int index) {
    // The first rule that fits wins: index 17 meets both tests, 17 % 7 = 3 and 17 % 5 = 2, and
    // gets C16.
    if (index % 7 == 3) return Depth::C16;
    if (index % 5 == 2) return Depth::C12;
    return Depth::C8;
}

}  // namespace

mbm::Mode modeOf(Depth depth) {
    switch (depth) {
    case Depth::C8: return mbm::Mode::Color256;
    case Depth::C12: return mbm::Mode::Color4K;
    case Depth::C16: return mbm::Mode::Color64K;
    case Depth::Mono: return mbm::Mode::Gray2;
    }
    // Reached only by a value outside the enumeration. With no default label above, a compiler can
    // warn when a new depth is left out of the switch.
    return mbm::Mode::Color256;
}

// The position in the result is the number less one. Slots are given out by priority: fixed
// pictures, the preview at 1, furniture from 6 on, then symbols with their masks.
std::vector<Entry> drawTheme() {
    std::map<int, Entry> fixed = fixedEntries();
    std::vector<Entry> furniture = drawFurniture();
    std::vector<Entry> theme;
    theme.reserve(kBitmapCount);
    constexpr std::array<int, 8> kSizes = {16, 24, 20, 32, 12, 40, 30, 48};
    std::size_t nextFurniture = 0;
    int symbolIndex = 0;
    // At the top of each turn the list holds number - 1 entries. Every branch adds one entry, and
    // the keyed case adds two and advances the number itself to keep the two in step.
    for (int number = 1; number <= kBitmapCount; ++number) {
        if (auto it = fixed.find(number); it != fixed.end()) {
            theme.push_back(std::move(it->second));
        } else if (number == 1) {
            theme.push_back({Depth::C16, quantise(drawPreview(), Depth::C16)});
        } else if (number >= 6 && nextFurniture < furniture.size()) {
            theme.push_back(std::move(furniture[nextFurniture++]));
        } else {
            const int index = symbolIndex++;
            // Stepping by 3 through eight sizes visits each once: 16, 32, 30, 24, 12, 48, 20, 40.
            // The index / 8 term shifts the next round by one place, so index 8 gets 24 rather
            // than 16 again.
            const int size = kSizes[static_cast<std::size_t>(index * 3 + index / 8) % kSizes.size()];
            // A mask needs the next number, so that must exist and not be fixed. Index 0 is even
            // but falls on number 2, with 3 already taken, and therefore becomes an opaque tile.
            const bool keyed = index % 2 == 0 && number < kBitmapCount && !fixed.contains(number + 1);
            const Depth depth = symbolDepth(index);
            theme.push_back({depth, drawSymbolPicture(index, size, depth, keyed)});
            if (keyed) {
                // The mask is computed in full before the list grows, so reading the last entry
                // here does not clash with adding a new one.
                theme.push_back({Depth::Mono, maskOf(theme.back().image, kKeyArgb)});
                // Accounts for the mask just added; without it the following pictures would sit
                // one place behind their numbers.
                ++number;
            }
        }
    }
    return theme;
}

}  // namespace sample
