// SPDX-License-Identifier: GPL-3.0-or-later
// A tiny software painter for the sample theme: supersampled shapes, gradients
// and a quantiser that dithers to exactly the colours a stored depth can hold.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "mbm/mbm.h"

namespace sample {

struct Colour {
    double r = 0, g = 0, b = 0;  // 0..255
};
Colour operator+(Colour a, Colour b);
Colour operator*(Colour a, double k);
Colour mix(Colour a, Colour b, double t);
Colour rgb(int r, int g, int b);
// Hue, saturation, value all in 0..1.
Colour hsv(double h, double s, double v);

// A colour and how much of it covers what lies below.
struct Ink {
    Colour colour;
    double alpha = 1.0;
};
using Paint = std::function<Ink(double x, double y)>;

Paint flat(Colour c, double alpha = 1.0);
Paint linear(double x0, double y0, Colour c0, double x1, double y1, Colour c1, double alpha = 1.0);
// Evenly spaced stops along the line from (x0, y0) to (x1, y1).
Paint linearStops(double x0, double y0, double x1, double y1, std::vector<Colour> stops);
Paint radial(double cx, double cy, double r, Colour inner, Colour outer, double alpha = 1.0);
// Fades from `alpha` at the centre to nothing at radius r.
Paint glow(double cx, double cy, double r, Colour c, double alpha);

// A region of the plane with a bounding box that limits where it is sampled.
struct Shape {
    std::function<bool(double, double)> inside;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
Shape circle(double cx, double cy, double r);
Shape ellipse(double cx, double cy, double rx, double ry, double angle = 0.0);
Shape ring(double cx, double cy, double r0, double r1);
Shape rect(double x0, double y0, double x1, double y1);
Shape roundedRect(double x0, double y0, double x1, double y1, double radius);
Shape capsule(double ax, double ay, double bx, double by, double radius);
Shape polygon(std::vector<std::pair<double, double>> points);
Shape star(double cx, double cy, double rOuter, double rInner, int points, double angle = 0.0);
Shape gear(double cx, double cy, double rOuter, double rInner, int teeth, double rHole);
Shape unite(Shape a, Shape b);
Shape subtract(Shape a, Shape b);
Shape intersect(Shape a, Shape b);
// Text in the built-in 5 x 7 font, `scale` pixels per font dot; upper case, digits, ':' and ' '.
Shape text(std::string_view s, double x, double y, double scale);
double textWidth(std::string_view s, double scale);

// Straight (not premultiplied) colour plus coverage per pixel.
class Canvas {
public:
    Canvas(int width, int height, Ink background);

    int width() const { return width_; }
    int height() const { return height_; }
    const Ink& at(int x, int y) const { return pixels_[index(x, y)]; }

    void fill(const Shape& shape, const Paint& paint, double opacity = 1.0);
    // Gives every uncovered pixel that touches the covered area a darker rim.
    void outline(double darkness);

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }
    void blend(int x, int y, Ink ink, double coverage);

    int width_;
    int height_;
    std::vector<Ink> pixels_;
};

// The stored depths the theme uses; each maps to a converter option.
enum class Depth { C8, C12, C16, Mono };
std::string_view option(Depth depth);

// Ordered dithering to colours the depth stores exactly, so packing and
// unpacking gives back these very pixels. With a key colour, pixels covered
// less than half become the key and no other pixel may equal it.
mbm::Image quantise(const Canvas& canvas, Depth depth, const Colour* key = nullptr);

// White where the picture differs from its key colour, black elsewhere.
mbm::Image maskOf(const mbm::Image& picture, std::uint32_t keyArgb);

std::uint32_t argb(Colour c);

}  // namespace sample
