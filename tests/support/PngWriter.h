#pragma once
// A PNG written by libpng's own writer, for tests and benchmarks that need a file of a given
// kind: fillRow(y, row) fills each row of rowBytes as the writer takes it (the whole row, also
// when interlaced, once for each pass); extra(png, info) sets what else the file holds (a
// palette, transparency, gamma) and the writer's settings before the header is written.
// Empty when libpng fails.

#include <png.h>

#include <cstdint>
#include <functional>
#include <vector>

inline std::vector<uint8_t> writePng(png_uint_32 width, png_uint_32 height, int depth, int colourType,
                                     bool interlaced, size_t rowBytes,
                                     const std::function<void(png_uint_32, std::vector<uint8_t>&)>& fillRow,
                                     const std::function<void(png_structp, png_infop)>& extra = nullptr) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t size) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + size);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, depth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (extra) extra(png, info);
    png_write_info(png, info);
    std::vector<uint8_t> row(rowBytes);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) {
            fillRow(y, row);
            png_write_row(png, row.data());
        }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
