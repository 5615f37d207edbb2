// SPDX-License-Identifier: GPL-3.0-or-later

#include "paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace sample {

namespace {

constexpr int kSubsamples = 4;  // per axis: 16 samples a pixel are plenty at these sizes

double clamp255(double v) { return std::clamp(v, 0.0, 255.0); }

// Projects the point onto the line and clamps to the segment, so past an end the distance is to
// that end. From (0,0) to (10,0), the point (13,4) has t = 1.3, clamped to 1, and distance 5.
// Equal ends give t = 0, the distance to a single point.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double lengthSquared = dx * dx + dy * dy;
    double t = lengthSquared > 0 ? ((px - ax) * dx + (py - ay) * dy) / lengthSquared : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// 5 x 7 dots per glyph, top row first, '#' = dot.
struct Glyph {
    char c;
    std::array<std::string_view, 7> rows;
};
// text reads columns 0 to 4 of a row unchecked, so every row has to be exactly five characters.
// The count in the type goes up with each new glyph. There are no small letters.
constexpr std::array<Glyph, 39> kFont{{
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {':', {"     ", "  #  ", "  #  ", "     ", "  #  ", "  #  ", "     "}},
    {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
    {'-', {"     ", "     ", "     ", " ### ", "     ", "     ", "     "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"###  ", "#  # ", "#   #", "#   #", "#   #", "#  # ", "###  "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
}};

// Returns null for a character the font lacks; text then leaves its cell blank. The pointer stays
// valid because the table is constant for the whole run.
const Glyph* findGlyph(char c) {
    for (const Glyph& g : kFont) {
        if (g.c == c) return &g;
    }
    return nullptr;
}

// Values a channel can take at a depth, ascending.
std::vector<double> channelLevels(Depth depth, int channel) {
    std::vector<double> levels;
    switch (depth) {
    case Depth::C8:
        for (int i = 0; i < 6; ++i) levels.push_back(51.0 * i);  // the palette's colour cube
        break;
    case Depth::C12:
        for (int i = 0; i < 16; ++i) levels.push_back(17.0 * i);
        break;
    case Depth::C16: {
        const int top = channel == 1 ? 63 : 31;  // 5-6-5
        // The division is between integers, so levels are whole numbers that argb rounds to
        // themselves: step 1 of 31 is 8, not 8.23.
        for (int i = 0; i <= top; ++i) levels.push_back(static_cast<double>(i * 255 / top));
        break;
    }
    case Depth::Mono:
        levels = {0.0, 255.0};
        break;
    }
    return levels;
}

double ditherChannel(double v, const std::vector<double>& levels, double threshold) {
    v = clamp255(v);
    // The first level strictly above v; at 255 there is none, and the top level is returned.
    const auto above = std::upper_bound(levels.begin(), levels.end(), v);
    if (above == levels.begin()) return levels.front();
    if (above == levels.end()) return levels.back();
    const double low = *(above - 1), high = *above;
    return (v - low) / (high - low) > threshold ? high : low;
}

// The next level up (or down at the top) so a pixel can step off the key colour.
double neighbourLevel(double v, const std::vector<double>& levels) {
    const auto it = std::find(levels.begin(), levels.end(), v);
    if (it == levels.end()) return v;
    return it + 1 != levels.end() ? *(it + 1) : *(it - 1);
}

// Each rank from 0 to 15 appears once, row by row, so a 4 x 4 block of even colour turns to the
// upper level in proportion to its share, with the chosen pixels spread out.
constexpr std::array<double, 16> kBayer4 = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

}  // namespace

// Sums and products are not clamped, so channels may leave 0 to 255 in between; ditherChannel and
// argb bring them back.
Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Colour operator*(Colour a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Colour mix(Colour a, Colour b, double t) { return a * (1.0 - t) + b * t; }
Colour rgb(int r, int g, int b) { return {double(r), double(g), double(b)}; }

// Hue is in whole turns and wraps, so 1.25 and 0.25 are the same; s and v run from 0 to 1. Hue
// 0.25 becomes 1.5, which is sector 1 with f = 0.5, and at full s and v gives 127.5, 255, 0.
Colour hsv(double h, double s, double v) {
    h = (h - std::floor(h)) * 6.0;
    // The remainder matters for a tiny negative hue, where rounding can make h exactly 6 and point
    // past the sixth entry.
    const int sector = static_cast<int>(h) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    const std::array<Colour, 6> sectors = {{{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}}};
    return sectors[static_cast<std::size_t>(sector)] * 255.0;
}

// Paints and shapes capture by value, so they can outlive the call that made them.
Paint flat(Colour c, double alpha) {
    return [=](double, double) { return Ink{c, alpha}; };
}

// t is the point's projection onto the line between the two ends, so colour changes along that
// line only and holds steady past both ends. The ends must differ, as their squared distance is
// the divisor.
Paint linear(double x0, double y0, Colour c0, double x1, double y1, Colour c1, double alpha) {
    const double dx = x1 - x0, dy = y1 - y0, lengthSquared = dx * dx + dy * dy;
    return [=](double x, double y) {
        const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / lengthSquared, 0.0, 1.0);
        return Ink{mix(c0, c1, t), alpha};
    };
}

// Stops are spaced evenly, and there must be at least two. With three stops, t = 0.75 gives at =
// 1.5, halfway between the second and the third.
Paint linearStops(double x0, double y0, double x1, double y1, std::vector<Colour> stops) {
    const double dx = x1 - x0, dy = y1 - y0, lengthSquared = dx * dx + dy * dy;
    return [=](double x, double y) {
        const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / lengthSquared, 0.0, 1.0);
        const double at = t * static_cast<double>(stops.size() - 1);
        // At t = 1 the index would be the last stop, with none after it; the limit keeps the last
        // pair and gives its second colour full weight.
        const auto i = std::min(static_cast<std::size_t>(at), stops.size() - 2);
        return Ink{mix(stops[i], stops[i + 1], at - static_cast<double>(i)), 1.0};
    };
}

// Beyond r the outer colour goes on unchanged; r must not be zero.
Paint radial(double cx, double cy, double r, Colour inner, Colour outer, double alpha) {
    return [=](double x, double y) {
        const double t = std::min(std::hypot(x - cx, y - cy) / r, 1.0);
        return Ink{mix(inner, outer, t), alpha};
    };
}

Paint glow(double cx, double cy, double r, Colour c, double alpha) {
    return [=](double x, double y) {
        // The share is squared for a soft edge: halfway out, alpha is a quarter of its full value,
        // and from r outwards it is 0, so blend adds nothing there.
        const double t = std::max(0.0, 1.0 - std::hypot(x - cx, y - cy) / r);
        return Ink{c, alpha * t * t};
    };
}

// The four numbers after the test are the box that fill scans. A shape may give a box that is too
// large, but parts outside it are cut off.
Shape circle(double cx, double cy, double r) {
    return {[=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; },
            cx - r, cy - r, cx + r, cy + r};
}

Shape ellipse(double cx, double cy, double rx, double ry, double angle) {
    // The box uses the larger radius on both axes, which holds the ellipse at any angle without
    // working out its exact extent.
    const double c = std::cos(angle), s = std::sin(angle), reach = std::max(rx, ry);
    return {[=](double x, double y) {
                // The point is turned back by the angle, so the test can use an upright ellipse.
                const double u = (x - cx) * c + (y - cy) * s, v = -(x - cx) * s + (y - cy) * c;
                return (u * u) / (rx * rx) + (v * v) / (ry * ry) <= 1.0;
            },
            cx - reach, cy - reach, cx + reach, cy + reach};
}

Shape ring(double cx, double cy, double r0, double r1) { return subtract(circle(cx, cy, r1), circle(cx, cy, r0)); }

Shape rect(double x0, double y0, double x1, double y1) {
    // The right and bottom edges are left out, so of two rectangles sharing an edge only one
    // claims a sample on it.
    return {[=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }, x0, y0, x1, y1};
}

Shape roundedRect(double x0, double y0, double x1, double y1, double radius) {
    return {[=](double x, double y) {
                // Takes the nearest point of the rectangle shrunk by the radius and asks for a
                // distance within the radius. For a box from 0 to 20 with radius 5, (1,1) is
                // compared with (5,5): 32 > 25, so it is outside, while (2,2) gives 18 and is
                // inside. The radius may be at most half the shorter side, or clamp gets its
                // limits reversed.
                const double nx = std::clamp(x, x0 + radius, x1 - radius);
                const double ny = std::clamp(y, y0 + radius, y1 - radius);
                return x >= x0 && x <= x1 && y >= y0 && y <= y1 &&
                       (x - nx) * (x - nx) + (y - ny) * (y - ny) <= radius * radius;
            },
            x0, y0, x1, y1};
}

Shape capsule(double ax, double ay, double bx, double by, double radius) {
    return {[=](double x, double y) { return segmentDistance(x, y, ax, ay, bx, by) <= radius; },
            std::min(ax, bx) - radius, std::min(ay, by) - radius, std::max(ax, bx) + radius,
            std::max(ay, by) + radius};
}

// Takes a list of at least one corner and closes it from the last to the first. Where the outline
// overlaps itself twice over, the even-odd rule leaves a hole.
Shape polygon(std::vector<std::pair<double, double>> points) {
    double x0 = points[0].first, x1 = x0, y0 = points[0].second, y1 = y0;
    for (const auto& [px, py] : points) {
        x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
    }
    return {[points = std::move(points)](double x, double y) {
                bool in = false;  // even-odd crossings
                for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
                    const auto [xi, yi] = points[i];
                    const auto [xj, yj] = points[j];
                    // An edge counts only if its ends lie on different sides of y, which also
                    // drops level edges, so the divisor is never zero.
                    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
                }
                return in;
            },
            x0, y0, x1, y1};
}

Shape star(double cx, double cy, double rOuter, double rInner, int points, double angle) {
    std::vector<std::pair<double, double>> corners;
    for (int i = 0; i < 2 * points; ++i) {
        // Outer and inner corners alternate at half steps: five points give ten corners 36 degrees
        // apart. As y grows downwards, the quarter turn taken off puts the first tip at the top
        // when angle is 0.
        const double a = angle - std::numbers::pi / 2 + i * std::numbers::pi / points;
        const double r = i % 2 == 0 ? rOuter : rInner;
        corners.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return polygon(std::move(corners));
}

Shape gear(double cx, double cy, double rOuter, double rInner, int teeth, double rHole) {
    return {[=](double x, double y) {
                const double d = std::hypot(x - cx, y - cy);
                if (d < rHole) return false;
                // The cosine goes through one full wave per tooth, with a tooth centred on the
                // direction to the right. The limit of -0.15 makes teeth slightly wider than gaps,
                // about 55 percent of each wave.
                const double phase = std::cos(teeth * std::atan2(y - cy, x - cx));
                return d <= (phase > -0.15 ? rOuter : rInner);
            },
            cx - rOuter, cy - rOuter, cx + rOuter, cy + rOuter};
}

Shape unite(Shape a, Shape b) {
    return {[a = a.inside, b = b.inside](double x, double y) { return a(x, y) || b(x, y); },
            std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

Shape subtract(Shape a, Shape b) {
    // Cutting away never enlarges a shape, so the first box still holds it.
    return {[ai = a.inside, bi = b.inside](double x, double y) { return ai(x, y) && !bi(x, y); },
            a.x0, a.y0, a.x1, a.y1};
}

Shape intersect(Shape a, Shape b) {
    // If the boxes do not meet, the result has its start past its end; fill then finds no sample
    // inside and draws nothing.
    return {[ai = a.inside, bi = b.inside](double x, double y) { return ai(x, y) && bi(x, y); },
            std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Each character takes five columns and a gap, with no gap after the last: two characters at scale
// 2 are (12 - 1) * 2 = 22 wide.
double textWidth(std::string_view s, double scale) {
    return s.empty() ? 0.0 : (6.0 * static_cast<double>(s.size()) - 1.0) * scale;
}

Shape text(std::string_view s, double x, double y, double scale) {
    // The glyphs are looked up now, so the shape does not hold on to the caller's string.
    std::vector<const Glyph*> glyphs;
    for (char c : s) glyphs.push_back(findGlyph(c));
    return {[=](double px, double py) {
                const double u = (px - x) / scale, v = (py - y) / scale;
                // Negative values have to be turned away before the casts below, which are defined
                // only for values that fit an unsigned type.
                if (u < 0 || v < 0 || v >= 7) return false;
                const auto cell = static_cast<std::size_t>(u / 6.0);
                const auto column = static_cast<std::size_t>(u - 6.0 * static_cast<double>(cell));
                // Column 5 is the gap between characters. At scale 2, a point 15 to the right of x
                // has u = 7.5, which is cell 1, column 1.
                if (cell >= glyphs.size() || column >= 5 || glyphs[cell] == nullptr) return false;
                return glyphs[cell]->rows[static_cast<std::size_t>(v)][column] == '#';
            },
            x, y, x + textWidth(s, scale), y + 7 * scale};
}

Canvas::Canvas(int width, int height, Ink background)
    : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background) {}

// Lays ink over what is there, with colours stored unmultiplied. Ink at 0.5 over a pixel of alpha
// 0.5 gives alpha 0.75, with the new colour weighing two thirds and the old one third. The
// position must be on the canvas, which fill sees to by clipping.
void Canvas::blend(int x, int y, Ink ink, double coverage) {
    Ink& dst = pixels_[index(x, y)];
    const double a = std::clamp(ink.alpha * coverage, 0.0, 1.0);
    const double outAlpha = a + dst.alpha * (1.0 - a);
    // With both sides fully transparent the division below would be by zero, and there is nothing
    // to store.
    if (outAlpha <= 0.0) return;
    dst.colour = (ink.colour * a + dst.colour * (dst.alpha * (1.0 - a))) * (1.0 / outAlpha);
    dst.alpha = outAlpha;
}

void Canvas::fill(const Shape& shape, const Paint& paint, double opacity) {
    // The box is widened by a pixel and then clipped to the canvas, so shapes may lie partly or
    // wholly outside it.
    const int xBegin = std::max(0, static_cast<int>(std::floor(shape.x0)) - 1);
    const int yBegin = std::max(0, static_cast<int>(std::floor(shape.y0)) - 1);
    const int xEnd = std::min(width_, static_cast<int>(std::ceil(shape.x1)) + 1);
    const int yEnd = std::min(height_, static_cast<int>(std::ceil(shape.y1)) + 1);
    constexpr double step = 1.0 / kSubsamples;
    for (int y = yBegin; y < yEnd; ++y) {
        for (int x = xBegin; x < xEnd; ++x) {
            int hits = 0;
            for (int j = 0; j < kSubsamples; ++j) {
                for (int i = 0; i < kSubsamples; ++i) {
                    // Samples sit at the middle of each quarter: 0.125, 0.375, 0.625 and 0.875
                    // along each axis.
                    hits += shape.inside(x + (i + 0.5) * step, y + (j + 0.5) * step) ? 1 : 0;
                }
            }
            if (hits == 0) continue;
            // Colour is taken once, at the pixel's centre; only the shape's edge is smoothed.
            const Ink ink = paint(x + 0.5, y + 0.5);
            blend(x, y, ink, opacity * hits / (kSubsamples * kSubsamples));
        }
    }
}

void Canvas::outline(double darkness) {
    // Results go into a copy, because writing in place would let a new outline pixel count as
    // solid for the next one and the outline would spread.
    std::vector<Ink> next = pixels_;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (at(x, y).alpha >= 0.5) continue;
            Colour sum;
            int count = 0;
            for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_ || at(nx, ny).alpha < 0.5) continue;
                sum = sum + at(nx, ny).colour;
                ++count;
            }
            // The average of the solid neighbours, darkened: reds of 200 and 100 at darkness 0.5
            // give 300 * 0.25 = 75.
            if (count > 0) next[index(x, y)] = Ink{sum * (darkness / count), 1.0};
        }
    }
    pixels_ = std::move(next);
}

// The command file joins this directly to the picture's path, so no space follows the option.
std::string_view option(Depth depth) {
    switch (depth) {
    case Depth::C8: return "/c8";
    case Depth::C12: return "/c12";
    case Depth::C16: return "/c16";
    case Depth::Mono: return "/1";
    }
    return "/c8";
}

// The result is always opaque, so a key and a pixel put through here can be compared whole.
std::uint32_t argb(Colour c) {
    const auto channel = [](double v) { return static_cast<std::uint32_t>(std::lround(clamp255(v))); };
    return 0xFF000000u | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// With a key, pixels below half alpha become the key colour and the rest are drawn opaque, since a
// mask knows no halves. Without one, alpha is ignored.
mbm::Image quantise(const Canvas& canvas, Depth depth, const Colour* key) {
    const std::array<std::vector<double>, 3> levels = {channelLevels(depth, 0), channelLevels(depth, 1),
                                                        channelLevels(depth, 2)};
    mbm::Image image;
    image.width = static_cast<std::uint32_t>(canvas.width());
    image.height = static_cast<std::uint32_t>(canvas.height());
    image.argb.reserve(static_cast<std::size_t>(image.width) * image.height);
    const std::uint32_t keyArgb = key ? argb(*key) : 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const Ink& ink = canvas.at(x, y);
            if (key && ink.alpha < 0.5) {
                image.argb.push_back(keyArgb);
                continue;
            }
            // The half keeps thresholds between 0.03 and 0.97, so exact levels never shift. The
            // pixel at x = 1, y = 0 has rank 8 and gets 8.5 / 16 = 0.53.
            const double threshold = (kBayer4[static_cast<std::size_t>((y & 3) * 4 + (x & 3))] + 0.5) / 16.0;
            Colour c = ink.colour;
            if (depth == Depth::Mono) {
                // Mono cuts at half brightness without dithering. Green weighs most: pure green
                // gives 159 and turns white, pure red gives 64 and turns black.
                const double grey = (2 * c.r + 5 * c.g + c.b) / 8;
                c = grey >= 128 ? rgb(255, 255, 255) : rgb(0, 0, 0);
            } else {
                c = {ditherChannel(c.r, levels[0], threshold), ditherChannel(c.g, levels[1], threshold),
                     ditherChannel(c.b, levels[2], threshold)};
            }
            // A drawn pixel that lands on the key would be cut out by maskOf, so its green moves
            // one level: at Depth::C8 a key of FF00FF turns such a pixel into FF33FF.
            if (key && argb(c) == keyArgb) c.g = neighbourLevel(c.g, levels[1]);
            image.argb.push_back(argb(c));
        }
    }
    return image;
}

mbm::Image maskOf(const mbm::Image& picture, std::uint32_t keyArgb) {
    mbm::Image mask = picture;
    // Black marks the key and white the picture. The comparison includes the alpha byte, so the
    // key has to come from argb or be written with FF on top.
    for (std::uint32_t& p : mask.argb) p = p == keyArgb ? 0xFF000000u : 0xFFFFFFFFu;
    return mask;
}

}  // namespace sample
