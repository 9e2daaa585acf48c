/*
 * Collects drawn frames as cairo surfaces, packs them into one PNG sheet and writes a text file
 * saying where each frame lies. Atlas::write trims frames, shares identical ones and describes
 * them in XML; Atlas::writePacker lays them untrimmed in one row with a plain text list. Frames
 * enter through add or animation and are dropped once written, so an atlas has to be filled before
 * either call. Single images take the shorter way through writeImage. Both ways also leave
 * thumbnails in previewGroups(), one list shared by the whole process.
 */
#include "tools/assetgen/art/Atlas.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

namespace assetgen::art {

std::string imagePath(const std::string& library, const std::string& file) {
    if (library == "default") return "assets/images/" + file;
    return "assets/" + library + "/images/" + file;
}

namespace {

// libpng calls this repeatedly with pieces of the file; the io pointer is the output vector that
// encodePng handed to png_set_write_fn.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Premultiplied native ARGB32 to straight RGBA bytes.
std::vector<std::uint8_t> straightRows(cairo_surface_t* s, bool opaque) {
    // Pending drawing must reach the pixel memory before it is read directly.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    // Cairo may pad its rows, so they are stepped by stride; the output rows are packed tight, as
    // encodePng's rowBytes expects.
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int channels = opaque ? 3 : 4;
    std::vector<std::uint8_t> out(static_cast<size_t>(w) * h * channels);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];
            const unsigned a = p >> 24;
            unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Undoes the premultiplication, with a / 2 added to round to nearest: alpha 128 and
            // stored red 64 give (64 * 255 + 64) / 128 = 128. Alpha 0 would divide by zero, and at
            // 255 the colour is already straight.
            if (a != 0 && a != 255) {
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
            std::uint8_t* o = &out[(static_cast<size_t>(y) * w + x) * channels];
            // A channel stored above its alpha would overflow a byte: 101 at alpha 100 gives 258,
            // held to 255.
            o[0] = static_cast<std::uint8_t>(std::min(r, 255u));
            o[1] = static_cast<std::uint8_t>(std::min(g, 255u));
            o[2] = static_cast<std::uint8_t>(std::min(b, 255u));
            if (!opaque) o[3] = static_cast<std::uint8_t>(a);
        }
    }
    return out;
}

} // namespace

std::vector<std::uint8_t> encodePng(cairo_surface_t* surface, bool opaque) {
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    std::vector<std::uint8_t> pixels = straightRows(surface, opaque);
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) throw std::runtime_error("libpng init failed");
    // libpng reports an error by jumping back here, where setjmp then returns nonzero and the
    // failure becomes an exception. The vectors are made above this point so that the jump passes
    // over no destructor; keep new objects with destructors out of the code below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng write failed");
    }
    png_set_write_fn(png, &out, appendBytes, nullptr);
    // Tuned for the game's decoding, which every screen waits for, not for the file's size: the
    // art is flat colour, where rows without a filter and deflate's fastest level decode in
    // about half the time of adaptive filters at level 6 (and the files stay about as small).
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, w, h, 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t rowBytes = static_cast<size_t>(w) * (opaque ? 3 : 4);
    for (int y = 0; y < h; ++y)
        png_write_row(png, pixels.data() + y * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Fits the surface into a square box without ever enlarging it: 300x600 scales by min(0.5, 0.25)
// to 75x150, while a 40x40 image stays as it is.
static Surface thumbnail(cairo_surface_t* s, int box = 150) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const double f = std::min(1.0, std::min(static_cast<double>(box) / w, static_cast<double>(box) / h));
    return scaled(s, f);
}

std::vector<PreviewGroup>& previewGroups() {
    static std::vector<PreviewGroup> groups;
    return groups;
}

// The file gets the full-size pixels; the preview keeps its own scaled thumbnail in a group of one
// entry with an empty label.
void writeImageAt(Pack& pack, const std::string& library, const std::string& path, cairo_surface_t* surface,
                  bool opaque) {
    pack.write(library, path, AssetType::IMAGE, encodePng(surface, opaque));
    PreviewGroup group{path, {}};
    group.entries.push_back({"", thumbnail(surface)});
    previewGroups().push_back(std::move(group));
}

void writeImage(Pack& pack, const std::string& library, const std::string& key, cairo_surface_t* surface,
                bool opaque) {
    writeImageAt(pack, library, imagePath(library, key + ".png"), surface, opaque);
}

Atlas::Atlas(std::string library, std::string key) : library_(std::move(library)), key_(std::move(key)) {}

// Gives "A bold0000" for prefix "A bold" and number 0. The writers cut four characters off to get
// the prefix back, so numbers must stay below 10000.
std::string Atlas::frameName(const std::string& prefix, int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", number);
    return prefix + digits;
}

void Atlas::add(const std::string& name, Surface frame) {
    frames_.push_back({name, std::move(frame)});
}

// Each frame starts on a fresh canvas and is numbered from 0. The optional filter gets the
// finished surface, after the canvas has released it, so it can work on the pixels of the whole
// drawing.
void Atlas::animation(const std::string& prefix, int count, int width, int height, const FrameDraw& draw,
                      const FrameFilter& filter) {
    for (int i = 0; i < count; ++i) {
        Canvas canvas(width, height);
        draw(canvas.cr(), i, count);
        Surface s(canvas.release());
        if (filter) filter(s.get(), i, count);
        add(frameName(prefix, i), std::move(s));
    }
}

// Finds the smallest rectangle holding the pixels whose alpha is above minAlpha: ink in columns 3
// to 7 gives left 3 and width 5. The bounds start inside out, so x1 is still -1 when no pixel
// counts, and the result is then empty.
std::optional<Trim> trimOf(cairo_surface_t* s, unsigned minAlpha) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            if ((row[x] >> 24) <= minAlpha) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return std::nullopt;
    return Trim{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

namespace {

// The trimmed pixels as bytes, for finding identical frames.
std::string pixelKey(cairo_surface_t* s, const Trim& t) {
    // Reads the pixels without a flush of its own, so trimOf must have run on the surface first,
    // as it does in Atlas::write.
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::string key;
    key.reserve(static_cast<size_t>(t.width) * t.height * 4 + 16);
    // The size in front keeps apart frames with the same bytes in another shape, such as 2x3 and
    // 3x2.
    key += std::to_string(t.width) + "x" + std::to_string(t.height) + ":";
    for (int y = t.top; y < t.top + t.height; ++y)
        key.append(reinterpret_cast<const char*>(data + y * stride + t.left * 4),
                   static_cast<size_t>(t.width) * 4);
    return key;
}

// Frame names can hold markup characters: the alphabet has glyphs named & and \". Each source
// character is looked at once, so the & of an added entity is not escaped again.
std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

// Works in five steps: find the distinct trimmed pictures, place them on shelves, copy them to the
// sheet, describe each frame in XML, and keep previews. Frames and regions have separate indices,
// joined by regionOf.
void Atlas::write(Pack& pack) {
    struct Region {
        int source; // frame index holding the pixels
        Trim trim;
        int x = 0, y = 0;
    };
    std::vector<Region> regions;
    std::vector<int> regionOf(frames_.size());
    // Kept per frame, not per region, because the same ink may sit at different offsets in two
    // frames that share a region.
    std::vector<Trim> trims(frames_.size());
    std::map<std::string, int> seen;
    for (size_t i = 0; i < frames_.size(); ++i) {
        trims[i] = trimOf(frames_[i].surface.get()).value_or(Trim{});
        // When the key is already there, emplace inserts nothing and returns the earlier entry, so
        // the frame takes that region's index.
        auto [it, fresh] =
            seen.emplace(pixelKey(frames_[i].surface.get(), trims[i]), static_cast<int>(regions.size()));
        if (fresh) regions.push_back({static_cast<int>(i), trims[i]});
        regionOf[i] = it->second;
    }

    // Shelf packing, tallest first; ties keep definition order so every run packs alike. An
    // extruded frame takes a ring of `border` pixels more on each side.
    constexpr int pad = 2;
    const int border = extrude_ ? 1 : 0;
    std::vector<int> order(regions.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return regions[a].trim.height > regions[b].trim.height; });
    double area = 0;
    int widest = 0;
    for (const Region& r : regions) {
        area += static_cast<double>(r.trim.width + 2 * border + pad) * (r.trim.height + 2 * border + pad);
        widest = std::max(widest, r.trim.width + 2 * border + pad);
    }
    // Aims at a roughly square sheet with 15% spare width for gaps: an area of 10000 gives 115.
    // The lower bound makes the widest cell fit, and the inner max keeps the upper bound from
    // falling below it, which std::clamp requires.
    const int sheetWidth =
        std::clamp(static_cast<int>(std::ceil(std::sqrt(area) * 1.15)), widest, std::max(widest, 4096));
    int x = 0, y = 0, shelf = 0;
    for (int index : order) {
        Region& r = regions[index];
        const int cellWidth = r.trim.width + 2 * border, cellHeight = r.trim.height + 2 * border;
        // Starts a new shelf when the cell and its padding no longer fit. At sheet width 100,
        // cells 40 wide go to x = 0 and 42; the third would end at 126, so it opens the next
        // shelf.
        if (x + cellWidth + pad > sheetWidth) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        // The region points at the picture itself, inside its ring, so the XML coordinates leave
        // the extruded border out.
        r.x = x + border;
        r.y = y + border;
        x += cellWidth + pad;
        shelf = std::max(shelf, cellHeight + pad);
    }
    const int sheetHeight = std::max(1, y + shelf);
    // The sheet is cropped to what the shelves really used. Starting at 1, like the height above,
    // keeps the canvas valid when there are no frames.
    int usedWidth = 1;
    for (const Region& r : regions)
        usedWidth = std::max(usedWidth, r.x + r.trim.width + border);

    Canvas sheet(usedWidth, sheetHeight);
    // Copies pixels with their alpha instead of blending them.
    cairo_set_operator(sheet.cr(), CAIRO_OPERATOR_SOURCE);
    for (const Region& r : regions) {
        // Shifts the whole frame so that its trimmed corner lands on the region: with r.x = 50 and
        // trim.left = 3 the frame starts at 47, and the rectangle below keeps out the rest.
        cairo_set_source_surface(sheet.cr(), frames_[r.source].surface.get(), r.x - r.trim.left,
                                 r.y - r.trim.top);
        cairo_rectangle(sheet.cr(), r.x, r.y, r.trim.width, r.trim.height);
        cairo_fill(sheet.cr());
    }
    Surface image(sheet.release());
    if (extrude_) {
        // The ring is written straight into pixel memory, so cairo must finish its drawing first
        // and be told of the change afterwards by cairo_surface_mark_dirty.
        cairo_surface_flush(image.get());
        unsigned char* data = cairo_image_surface_get_data(image.get());
        const int stride = cairo_image_surface_get_stride(image.get());
        auto at = [&](int px, int py) -> std::uint32_t& {
            return reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(py) * stride)[px];
        };
        for (const Region& r : regions) {
            const int right = r.x + r.trim.width - 1, bottom = r.y + r.trim.height - 1;
            for (int py = r.y; py <= bottom; ++py) {
                at(r.x - 1, py) = at(r.x, py);
                at(right + 1, py) = at(right, py);
            }
            // Runs after the side columns are filled and reaches one pixel past each side, so the
            // corners of the ring are copied from those columns.
            for (int px = r.x - 1; px <= right + 1; ++px) {
                at(px, r.y - 1) = at(px, r.y);
                at(px, bottom + 1) = at(px, bottom);
            }
        }
        cairo_surface_mark_dirty(image.get());
    }

    // The XML names its image without folders, as both files share one. For a key without a slash,
    // rfind gives npos, and npos + 1 wraps to 0, which keeps the whole key.
    const std::string file = key_.substr(key_.rfind('/') + 1);
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TextureAtlas imagePath=\"" +
                      xmlEscape(file) + ".png\">\n";
    for (size_t i = 0; i < frames_.size(); ++i) {
        const Region& r = regions[regionOf[i]];
        const Trim& t = trims[i];
        const int fw = cairo_image_surface_get_width(frames_[i].surface.get());
        const int fh = cairo_image_surface_get_height(frames_[i].surface.get());
        // The negative frameX and frameY tell how much was trimmed: ink 30 wide from column 10 of
        // a 100-wide frame gives width 30, frameX -10 and frameWidth 100. Frames sharing a region
        // repeat its x and y under their own names.
        xml += "  <SubTexture name=\"" + xmlEscape(frames_[i].name) + "\" x=\"" + std::to_string(r.x) +
               "\" y=\"" + std::to_string(r.y) + "\" width=\"" + std::to_string(t.width) + "\" height=\"" +
               std::to_string(t.height) + "\" frameX=\"" + std::to_string(-t.left) + "\" frameY=\"" +
               std::to_string(-t.top) + "\" frameWidth=\"" + std::to_string(fw) + "\" frameHeight=\"" +
               std::to_string(fh) + "\"/>\n";
    }
    xml += "</TextureAtlas>\n";

    pack.write(library_, imagePath(library_, key_ + ".png"), AssetType::IMAGE, encodePng(image.get()));
    pack.writeText(library_, imagePath(library_, key_ + ".xml"), AssetType::TEXT, xml);

    // Contact sheet: the first frame of every prefix (the name without its four digits).
    PreviewGroup group{imagePath(library_, key_ + ".xml"), {}};
    std::string last;
    for (const Frame& f : frames_) {
        const std::string prefix = f.name.size() > 4 ? f.name.substr(0, f.name.size() - 4) : f.name;
        // Only compared with the frame before, so a prefix that returns after another one is shown
        // again.
        if (prefix == last) continue;
        last = prefix;
        group.entries.push_back({prefix, thumbnail(f.surface.get())});
    }
    previewGroups().push_back(std::move(group));
    frames_.clear();
}

// Lays frames in one row at y = 0, at full size and without sharing duplicates, so the list needs
// no trim offsets.
void Atlas::writePacker(Pack& pack, const std::vector<std::string>& imageLibraries) {
    constexpr int pad = 2;
    int width = 0, height = 1;
    for (const Frame& f : frames_) {
        width += cairo_image_surface_get_width(f.surface.get()) + pad;
        height = std::max(height, cairo_image_surface_get_height(f.surface.get()));
    }
    // The last frame needs no gap after it, so one pad is taken off; with no frames the width
    // would be -2 and is raised to 1.
    Canvas sheet(std::max(1, width - pad), height);
    std::string text;
    int x = 0;
    PreviewGroup group{imagePath(library_, key_ + ".txt"), {}};
    std::string last;
    for (const Frame& f : frames_) {
        const int w = cairo_image_surface_get_width(f.surface.get());
        const int h = cairo_image_surface_get_height(f.surface.get());
        cairo_set_source_surface(sheet.cr(), f.surface.get(), x, 0);
        cairo_paint(sheet.cr());
        // One line per frame as name, x, y, width and height: after a frame 20 wide, the next
        // starts at x = 22.
        text +=
            f.name + " = " + std::to_string(x) + " 0 " + std::to_string(w) + " " + std::to_string(h) + "\n";
        x += w + pad;
        const std::string prefix = f.name.size() > 4 ? f.name.substr(0, f.name.size() - 4) : f.name;
        if (prefix != last) group.entries.push_back({prefix, thumbnail(f.surface.get())});
        last = prefix;
    }
    Surface image(sheet.release());
    // Encoded once, since the libraries in imageLibraries get the same bytes; the text list goes
    // to library_ alone.
    const std::vector<std::uint8_t> png = encodePng(image.get());
    for (const std::string& library : imageLibraries)
        pack.write(library, imagePath(library, key_ + ".png"), AssetType::IMAGE, png);
    pack.writeText(library_, imagePath(library_, key_ + ".txt"), AssetType::TEXT, text);
    previewGroups().push_back(std::move(group));
    frames_.clear();
}

} // namespace assetgen::art
