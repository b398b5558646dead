/*
 * Computes the icon pixel by pixel from distances: those to a rounded square give the alpha, a
 * diagonal ramp gives the base colour, and those to two line segments blend in the white strokes.
 */
#include "app/icon.h"

#include <algorithm>
#include <cmath>

namespace vendelo {

std::array<std::uint8_t, icon_size * icon_size * 4> default_icon_rgba()
{
    std::array<std::uint8_t, icon_size * icon_size * 4> pixels {};
    auto distance_to_segment = [](double px, double py, double ax, double ay, double bx, double by) {
        double dx = bx - ax, dy = by - ay;
        // Clamping the projection makes points beyond an end measure to that end, which rounds the
        // stroke's tips.
        double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        double cx = ax + t * dx - px, cy = ay + t * dy - py;
        return std::sqrt(cx * cx + cy * cy);
    };
    for (int y = 0; y < icon_size; ++y) {
        for (int x = 0; x < icon_size; ++x) {
            double px = x + 0.5, py = y + 0.5;
            // A rounded square with a violet-to-teal gradient and a white "V".
            double qx = std::max(std::abs(px - 16.0) - 10.0, 0.0), qy = std::max(std::abs(py - 16.0) - 10.0, 0.0);
            // The half-width is 10 + 5.5 = 15.5. Halfway down the left edge px = 0.5 gives qx =
            // 5.5, outside = 0 and coverage 0.5, so alpha 128.
            double outside = std::sqrt(qx * qx + qy * qy) - 5.5;
            double coverage = std::clamp(0.5 - outside, 0.0, 1.0);
            double t = (px + py) / 64.0;
            double r = 124 + (45 - 124) * t, g = 58 + (200 - 58) * t, b = 237 + (190 - 237) * t;
            double stroke = std::min(distance_to_segment(px, py, 9.5, 9.5, 16, 23), distance_to_segment(px, py, 22.5, 9.5, 16, 23));
            // Solid white up to 1.2 pixels from the centre line, fading to nothing at 2.2.
            double glyph = std::clamp(2.2 - stroke, 0.0, 1.0);
            r += (255 - r) * glyph;
            g += (255 - g) * glyph;
            b += (255 - b) * glyph;
            auto* p = &pixels[static_cast<std::size_t>((y * icon_size + x) * 4)];
            p[0] = static_cast<std::uint8_t>(r);
            p[1] = static_cast<std::uint8_t>(g);
            p[2] = static_cast<std::uint8_t>(b);
            // Colour is not multiplied by alpha, as GdkPixbuf expects.
            p[3] = static_cast<std::uint8_t>(std::lround(coverage * 255));
        }
    }
    return pixels;
}

} // namespace vendelo
