/*
 * Draws a linear gradient through a vector shape into a bitmap, and can blend that bitmap over
 * another. createGradientMatrix works out the gradient box, alphas and stops.
 * createGradientBitmapData fills a shape with them and either draws it directly or, for chunks,
 * draws it small and stretches it downwards. overlayGradientOnBitmapData limits the size, has such
 * a bitmap made and copies it onto the target. Helper bitmaps are disposed only after their pixels
 * have been copied.
 */
#include "nexus/util/NxGradient.h"

#include <algorithm>
#include <cmath>

#include "platform/display/Bitmap.h"
#include "platform/display/Point.h"
#include "platform/display/Rectangle.h"
#include "platform/display/Shape.h"

NxGradient::GradientMatrix NxGradient::createGradientMatrix(Int width, Int height,
                                                            const std::vector<NxColor>& colors,
                                                            std::uint32_t chunkSize, Int rotation) {
    GradientMatrix gradient;
    gradient.matrix = make<display::Matrix>();
    const Float rot = (M_PI / 180) * rotation;
    // A chunk size of 0 would divide by zero.
    const Float chunk = chunkSize == 0 ? 1.0 : static_cast<Float>(chunkSize);
    // The box covers the reduced height: 100 rows in chunks of 4 give a box 25 high.
    gradient.matrix->createGradientBox(width, static_cast<std::uint32_t>(height) / chunk, rot, 0, 0);
    for (const NxColor& color : colors)
        gradient.alpha.push_back(((static_cast<std::uint32_t>(color.value) >> 24) & 0xff) / 255.0);
    if (colors.size() <= 2) {
        gradient.ratio = {0, 255};
    } else {
        // Integer division spaces the inner stops, and the last stop is set to 255 outright to
        // take up the remainder: five colours give a spread of 63 and the stops 0, 63, 126, 189,
        // 255.
        const Int spread = static_cast<Int>(255 / (colors.size() - 1));
        gradient.ratio.push_back(0);
        for (size_t i = 1; i + 1 < colors.size(); ++i)
            gradient.ratio.push_back(spread * static_cast<Int>(i));
        gradient.ratio.push_back(255);
    }
    return gradient;
}

Ref<display::BitmapData> NxGradient::createGradientBitmapData(std::uint32_t width, std::uint32_t height,
                                                              const std::vector<NxColor>& colors,
                                                              std::uint32_t chunkSize, Int rotation,
                                                              Bool interpolate) {
    if (width == 0) width = 1;
    // Must come before the chunk check, which compares with the height: height 0 and chunk 4
    // become height 1 and then chunk 1.
    if (height == 0) height = 1;
    // A chunk of 0 divides by zero and one above the height asks for a bitmap 0 rows high.
    if (chunkSize == 0 || chunkSize > height) chunkSize = 1;
    const GradientMatrix gradient =
        createGradientMatrix(static_cast<Int>(width), static_cast<Int>(height), colors, chunkSize, rotation);
    auto shape = make<display::Shape>();
    std::vector<uint32_t> argb;
    argb.reserve(colors.size());
    for (const NxColor& color : colors)
        argb.push_back(static_cast<uint32_t>(color.value));
    std::vector<Float> ratios(gradient.ratio.begin(), gradient.ratio.end());
    shape->graphics->beginGradientFill(display::GradientType::LINEAR, argb, gradient.alpha, ratios,
                                       gradient.matrix.get(), display::SpreadMethod::PAD,
                                       interpolate ? display::InterpolationMethod::RGB
                                                   : display::InterpolationMethod::LINEAR_RGB);
    const Float bandHeight = static_cast<Float>(height) / chunkSize;
    shape->graphics->drawRect(0, 0, width, bandHeight);

    auto data = make<display::BitmapData>(static_cast<Int>(width), static_cast<Int>(height), true, 0u);
    // At chunk 1 the shape already has the full height, so no second bitmap is needed.
    if (chunkSize == 1) {
        data->draw(*shape);
        return data;
    }
    // One row here becomes chunkSize rows in the result: height 100 with chunk 10 gives a bitmap
    // of 10 rows, each drawn 10 pixels high.
    auto temp =
        make<display::BitmapData>(static_cast<Int>(width), static_cast<Int>(height / chunkSize), true, 0u);
    auto bitmap = make<display::Bitmap>(temp);
    temp->draw(*shape);
    bitmap->set_scaleY(chunkSize);
    display::Matrix m;
    m.scale(bitmap->scaleX, bitmap->scaleY);
    data->draw(*bitmap, &m);
    temp->dispose();
    return data;
}

Ref<display::BitmapData>
NxGradient::overlayGradientOnBitmapData(const Ref<display::BitmapData>& dest, Int width, Int height,
                                        const std::vector<NxColor>& colors, Int destX, Int destY,
                                        std::uint32_t chunkSize, Int rotation, Bool interpolate) {
    if (!dest) return dest;
    width = std::min(width, dest->width);
    height = std::min(height, dest->height);
    // A negative size must stop here: cast to unsigned below, -1 would become 4294967295.
    if (width < 0 || height < 0) return dest;
    auto source =
        createGradientBitmapData(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                 colors, chunkSize, rotation, interpolate);
    // The final true merges by alpha, so dest shows through where the gradient is translucent
    // instead of being overwritten.
    dest->copyPixels(*source, *make<display::Rectangle>(0, 0, source->width, source->height),
                     *make<display::Point>(destX, destY), nullptr, nullptr, true);
    source->dispose();
    return dest;
}
