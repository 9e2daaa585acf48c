/*
 * Holds the default font names and draws the engine's logo from a fixed table of coloured
 * polygons.
 */
#include "nexus/system/NxAssets.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/display/Graphics.h"

// Neither name is const, so both can be reassigned at run time.
std::string NxAssets::FONT_DEFAULT = "Nexus Pixel Small";
std::string NxAssets::FONT_DEBUGGER = "Nexsans";

namespace {
// One filled outline. The last point repeats the first, which closes the shape.
struct LogoPart {
    uint32_t color;
    std::vector<std::pair<int, int>> points;
};
} // namespace

void NxAssets::drawLogo(display::Graphics& graphics) {
    // Static, so the table is built on the first call and reused.
    static const LogoPart parts[] = {
        {0x00B922,
         {{50, 13}, {51, 13}, {87, 50}, {87, 51}, {51, 87}, {50, 87}, {13, 51}, {13, 50}, {50, 13}}},
        {0xFFC132, {{0, 0}, {25, 0}, {50, 13}, {13, 50}, {0, 25}, {0, 0}}},
        {0xF5274E, {{100, 0}, {75, 0}, {51, 13}, {87, 50}, {100, 25}, {100, 0}}},
        {0x3641FF, {{0, 100}, {25, 100}, {50, 87}, {13, 51}, {0, 75}, {0, 100}}},
        {0x04CDFB, {{100, 100}, {75, 100}, {51, 87}, {87, 51}, {100, 75}, {100, 100}}},
    };
    for (const LogoPart& part : parts) {
        graphics.beginFill(part.color);
        bool first = true;
        // The first point only places the pen; each later one draws an edge to it.
        for (const auto& [px, py] : part.points) {
            if (first)
                graphics.moveTo(px, py);
            else
                graphics.lineTo(px, py);
            first = false;
        }
        graphics.endFill();
    }
}
