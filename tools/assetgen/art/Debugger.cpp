// The engine debugger's small icons under nexus/images/debugger, drawn pixel by pixel: the
// window's resize handle and close button, the interaction window's icon, and the tools'
// buttons and cursors. Each is a fixed size the debugger lays out by.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/art/Atlas.h"

namespace assetgen::art {
namespace {

// One row per string: '#' white, '+' light grey, 'o' a dark outline, anything else clear.
void drawIcon(Pack& pack, const char* name, const std::vector<std::string>& rows) {
    // The picture's size comes from the strings alone: the number of rows gives the height and the
    // first row the width. An empty list makes at(0) throw before a canvas is created.
    const int height = static_cast<int>(rows.size());
    const int width = static_cast<int>(rows.at(0).size());
    Canvas c(width, height);
    cairo_surface_t* s = c.surface();
    // Cairo may hold back drawing, so its image memory must be flushed before it is touched
    // directly, and marked dirty once the writing is done.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    // The stride is in bytes and may exceed width * 4, because cairo can pad rows. That is why the
    // row address is worked out on the byte pointer and cast to 32-bit words only afterwards.
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            // A row shorter than the first is filled up with clear pixels instead of being read
            // past its end; whatever a longer row has beyond the width is ignored.
            const char k = x < static_cast<int>(rows[y].size()) ? rows[y][x] : '.';
            // Each word is alpha, red, green, blue from the top byte down, with colours
            // premultiplied by alpha. These colours are all fully opaque, so their premultiplied
            // and plain values are the same; a clear pixel has to be 0 in all four bytes.
            row[x] = k == '#' ? 0xFFFFFFFFu : k == '+' ? 0xFFB0B0B0u : k == 'o' ? 0xFF202020u : 0u;
        }
    }
    // Tells cairo that the pixels changed behind its back, so that later uses of the surface don't
    // rely on anything it cached.
    cairo_surface_mark_dirty(s);
    // The canvas gives up its only reference here and the smart pointer takes it over, so the
    // surface is freed when the function returns, also if the writing throws.
    Surface out(c.release());
    // The name is used as it stands for the file name: "closeButton" becomes
    // nexus/images/debugger/closeButton.png. Changing a name in the calls below therefore changes
    // the path of the image.
    writeImageAt(pack, "default", std::string("nexus/images/debugger/") + name + ".png", out.get());
}

// The pictures are drawn as rows of pixels.
// clang-format off
void debuggerImages(Pack& pack) {
    // 10 x 10: a grip of three diagonal lines in the corner.
    drawIcon(pack, "windowHandle", {"..........",
                                    "........+.",
                                    ".......+..",
                                    "......+..+",
                                    ".....+..+.",
                                    "....+..+..",
                                    "...+..+..+",
                                    "..+..+..+.",
                                    ".+..+..+..",
                                    "+..+..+..."});
    // 8 x 8: a cross.
    drawIcon(pack, "closeButton", {"#......#",
                                   ".#....#.",
                                   "..#..#..",
                                   "...##...",
                                   "...##...",
                                   "..#..#..",
                                   ".#....#.",
                                   "#......#"});
    // 11 x 11 ----------------------------------------------------------------------------
    drawIcon(pack, "interactive", {"o..........",
                                   "o#o........",
                                   "o##o.......",
                                   "o###o......",
                                   "o####o.....",
                                   "o#####o....",
                                   "o###ooo....",
                                   "o#o#o......",
                                   "oo.o#o.....",
                                   "....o#o....",
                                   ".....o....."});
    // Four arms of three pixels point at the middle pixel (5, 5) but stop short of it, leaving the
    // central 5 x 5 square clear so that what lies under it stays visible. The odd size gives the
    // cross a true centre pixel.
    drawIcon(pack, "cursorCross", {".....#.....",
                                   ".....#.....",
                                   ".....#.....",
                                   "...........",
                                   "...........",
                                   "###.....###",
                                   "...........",
                                   "...........",
                                   ".....#.....",
                                   ".....#.....",
                                   ".....#....."});
    // The two shafts run the full length of row 5 and column 5 and cross in the centre pixel, with
    // an arrowhead at each of the four ends.
    drawIcon(pack, "moverTool", {".....#.....",
                                 "....###....",
                                 "...#.#.#...",
                                 ".....#.....",
                                 ".#...#...#.",
                                 "###########",
                                 ".#...#...#.",
                                 ".....#.....",
                                 "...#.#.#...",
                                 "....###....",
                                 ".....#....."});
    // A frame with a 3 x 3 handle on each corner. The frame's lines run along rows and columns 1
    // and 9, through the middles of the handles, whose centre pixels are grey; the inside stays
    // clear.
    drawIcon(pack, "transformTool", {"###.....###",
                                     "#+#######+#",
                                     "###.....###",
                                     ".#.......#.",
                                     ".#.......#.",
                                     ".#.......#.",
                                     ".#.......#.",
                                     ".#.......#.",
                                     "###.....###",
                                     "#+#######+#",
                                     "###.....###"});
    // The arrow's tip is the top left pixel (0, 0), and a 5 x 4 box sits to the lower right of it.
    // The dark outline keeps the white shape readable on a light background. Column 10 is clear
    // throughout, but its dots still count towards the width of 11.
    drawIcon(pack, "transformCursorDefault", {"o..........",
                                              "o#o........",
                                              "o##o.......",
                                              "o###o......",
                                              "o####o.....",
                                              "o###oo.....",
                                              "o#oo.......",
                                              "oo...ooooo.",
                                              ".....o###o.",
                                              ".....o###o.",
                                              ".....ooooo."});
    // 10 x 10 ----------------------------------------------------------------------------
    drawIcon(pack, "transformCursorRotate", {"...####...",
                                             "..#....#..",
                                             ".#......#.",
                                             "#........#",
                                             "#........#",
                                             "#......###",
                                             "#........#",
                                             ".#........",
                                             "..#.......",
                                             "...##....."});
    // An even size has no middle row, so the shaft is two pixels thick, on rows 4 and 5, to sit
    // centred. The blank rows above and below are needed to keep the image 10 pixels high.
    drawIcon(pack, "transformCursorScaleX", {"..........",
                                             "..........",
                                             "..........",
                                             ".#......#.",
                                             "##########",
                                             "##########",
                                             ".#......#.",
                                             "..........",
                                             "..........",
                                             ".........."});
    // The horizontal arrow with rows and columns swapped: the shaft fills columns 4 and 5 and the
    // heads widen on rows 1 and 8. A change to one of the two needs the same change in the other
    // to keep them a pair.
    drawIcon(pack, "transformCursorScaleY", {"....##....",
                                             "...####...",
                                             "....##....",
                                             "....##....",
                                             "....##....",
                                             "....##....",
                                             "....##....",
                                             "....##....",
                                             "...####...",
                                             "....##...."});
    // The shaft runs from the top left to the bottom right, two pixels wide and moving one column
    // per row, between heads that fill the two corners.
    drawIcon(pack, "transformCursorScaleXY", {"####......",
                                              "###.......",
                                              "####......",
                                              "#..##.....",
                                              "....##....",
                                              ".....##...",
                                              "......##.#",
                                              ".......###",
                                              "........##",
                                              "......####"});
}
// clang-format on

ASSETGEN_GENERATOR("art-debugger", debuggerImages);

} // namespace
} // namespace assetgen::art
