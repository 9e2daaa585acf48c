#include "platform/display/BitmapData.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <semaphore>
#include <system_error>
#include <thread>
#include <tuple>

#include "platform/display/Cores.h"
#include "platform/display/Error.h"
#include "platform/display/FileBytes.h"
#include "platform/display/PixelRect.h"
#include "platform/display/WorkerWait.h"
#include "runtime/AtomicWrite.h"
#include "runtime/Error.h"

namespace display {

namespace {

// A 64-bit offset narrowed for the Int pixel accessors: far values stay far (and read as 0).
Int narrow(int64_t v) {
    return static_cast<Int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Clips a copy of source rows and columns s to dx, dy against the source, then against the
// destination, moving both together; false when nothing is left to copy. All in 64 bits, so
// far rectangles and points cannot overflow.
bool clipCopy(PixelRect& s, int64_t& dx, int64_t& dy, int64_t& w, int64_t& h, Int sourceWidth,
              Int sourceHeight, Int width, Int height) {
    if (s.x0 < 0) dx -= s.x0, s.x0 = 0;
    if (s.y0 < 0) dy -= s.y0, s.y0 = 0;
    s.x1 = std::min<int64_t>(s.x1, sourceWidth);
    s.y1 = std::min<int64_t>(s.y1, sourceHeight);
    if (dx < 0) s.x0 -= dx, dx = 0;
    if (dy < 0) s.y0 -= dy, dy = 0;
    w = std::min(s.x1 - s.x0, width - dx);
    h = std::min(s.y1 - s.y0, height - dy);
    return w > 0 && h > 0;
}

// One row of setPixels, read a word at a time so that the loops vectorise.
void readBGRX(const uint8_t* in, uint32_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i, in += 4) {
        uint32_t p;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&p, in, 4);
        } else {
            p = uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
        }
        out[i] = p | 0xff000000u;
    }
}

void readARGB(const uint8_t* in, uint32_t* out, size_t count, bool opaque) {
    const uint32_t alpha = opaque ? 0xff000000u : 0;
    for (size_t i = 0; i < count; ++i, in += 4) {
        uint32_t p;
        std::memcpy(&p, in, 4);
        if constexpr (std::endian::native == std::endian::little) p = __builtin_bswap32(p);
        out[i] = p | alpha;
    }
}

inline uint32_t toByte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint32_t>(v * 255.0f + 0.5f);
}

struct Premul {
    float a, r, g, b;
};

inline Premul premul(uint32_t p) {
    float a = (p >> 24) / 255.0f;
    return {a, ((p >> 16) & 0xff) / 255.0f * a, ((p >> 8) & 0xff) / 255.0f * a, (p & 0xff) / 255.0f * a};
}

inline uint32_t unpremul(const Premul& c) {
    if (!(c.a > 0)) return 0;
    float a = std::min(c.a, 1.0f);
    return (toByte(a) << 24) | (toByte(c.r / a) << 16) | (toByte(c.g / a) << 8) | toByte(c.b / a);
}

// One channel of a separable blend; s, d premultiplied, sa, da alphas.
inline float blendChannel(BlendMode mode, float s, float d, float sa, float da) {
    switch (mode) {
    case BlendMode::MULTIPLY:
        return s * d + s * (1 - da) + d * (1 - sa);
    case BlendMode::SCREEN:
        return s + d - s * d;
    case BlendMode::LIGHTEN:
        return std::max(s * da, d * sa) + s * (1 - da) + d * (1 - sa);
    case BlendMode::DARKEN:
        return std::min(s * da, d * sa) + s * (1 - da) + d * (1 - sa);
    case BlendMode::DIFFERENCE:
        return s + d - 2 * std::min(s * da, d * sa);
    case BlendMode::OVERLAY:
        if (2 * d <= da) return 2 * s * d + s * (1 - da) + d * (1 - sa);
        return sa * da - 2 * (da - d) * (sa - s) + s * (1 - da) + d * (1 - sa);
    case BlendMode::HARDLIGHT:
        if (2 * s <= sa) return 2 * s * d + s * (1 - da) + d * (1 - sa);
        return sa * da - 2 * (da - d) * (sa - s) + s * (1 - da) + d * (1 - sa);
    default:
        return s + d * (1 - sa);
    }
}

} // namespace

std::shared_ptr<uint32_t[]> BitmapData::Pixels::allocate(size_t n) {
    if (n == 0) return nullptr;
    if (n > SIZE_MAX / sizeof(uint32_t)) throw std::bad_alloc();
    auto* words = static_cast<uint32_t*>(::operator new(n * sizeof(uint32_t)));
    HugePages::advise(words, n * sizeof(uint32_t));
    // Should the control block's allocation throw, shared_ptr frees the words itself.
    return std::shared_ptr<uint32_t[]>(words, [](uint32_t* w) { ::operator delete(w); });
}

void BitmapData::Pixels::unshare() {
    // Only copies hand these words out, so a block held here alone stays so while it is written.
    if (words_ && words_.use_count() > 1) {
        auto words = allocate(size_);
        std::memcpy(words.get(), words_.get(), size_ * sizeof(uint32_t));
        words_ = std::move(words);
    }
    shared_ = false;
}

void BitmapData::Pixels::resize(size_t n) {
    if (n == size_) return;
    auto words = allocate(n);
    if (size_ != 0 && n != 0) std::memcpy(words.get(), words_.get(), std::min(n, size_) * sizeof(uint32_t));
    words_ = std::move(words);
    size_ = n;
    shared_ = false;
}

void BitmapData::Pixels::assign(size_t n, uint32_t value) {
    if (n != size_ || (shared_ && words_ && words_.use_count() > 1)) {
        words_.reset(); // the old block is given back before the new one is taken
        size_ = 0;
        words_ = allocate(n);
        size_ = n;
    }
    shared_ = false;
    std::fill_n(words_.get(), n, value);
}

uint64_t BitmapData::nextSerial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void BitmapData::construct(Int w, Int h, bool isTransparent, uint32_t fillColor) {
    if (w < 1 || h < 1 || w > MAX_SIZE || h > MAX_SIZE)
        throw Error("Invalid BitmapData size " + std::to_string(w) + "x" + std::to_string(h));
    width = w;
    height = h;
    transparent = isTransparent;
    if (!transparent) fillColor |= 0xff000000u;
    pixels_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), fillColor);
}

BitmapData::~BitmapData() {
    dropPending();
}

uint32_t BitmapData::getPixel32(Int x, Int y) const {
    if (disposed_ || x < 0 || y < 0 || x >= width || y >= height) return 0;
    settle();
    return pixels_[static_cast<size_t>(y) * width + x];
}

void BitmapData::setPixel(Int x, Int y, uint32_t rgb) {
    if (disposed_ || x < 0 || y < 0 || x >= width || y >= height) return;
    settle();
    uint32_t& p = pixels_.writable()[static_cast<size_t>(y) * width + x];
    p = (p & 0xff000000u) | (rgb & 0xffffff);
    ++version_;
}

void BitmapData::setPixel32(Int x, Int y, uint32_t argb) {
    if (disposed_ || x < 0 || y < 0 || x >= width || y >= height) return;
    settle();
    pixels_.writable()[static_cast<size_t>(y) * width + x] = transparent ? argb : (argb | 0xff000000u);
    ++version_;
}

void BitmapData::setPixels(const Rectangle& rect, const uint8_t* bytes, size_t length, PixelLayout layout,
                           size_t stride) {
    const PixelRect whole = PixelRect::of(rect);
    if (whole.empty() || disposed_) return;
    const uint64_t columns = static_cast<uint64_t>(whole.x1 - whole.x0);
    const uint64_t rows = static_cast<uint64_t>(whole.y1 - whole.y0);
    const uint64_t rowBytes = columns * 4; // both edges are within the Int range
    if (stride == 0) stride = rowBytes;
    if (stride < rowBytes)
        throw Error("setPixels: rows of " + std::to_string(stride) + " bytes are too short");
    // The last row needs only its own pixels; the rows above it a whole stride each.
    if (!bytes || length < rowBytes || (rows > 1 && (length - rowBytes) / (rows - 1) < stride))
        throw Error("setPixels: " + std::to_string(length) + " bytes are too few for the rectangle");

    const PixelRect r = whole.intersect({0, 0, width, height});
    if (r.empty()) return;
    settle();
    const bool opaque = !transparent;
    const size_t count = static_cast<size_t>(r.x1 - r.x0);
    uint32_t* const words = pixels_.writable();
    for (int64_t y = r.y0; y < r.y1; ++y) {
        const uint8_t* in =
            bytes + static_cast<size_t>(y - whole.y0) * stride + static_cast<size_t>(r.x0 - whole.x0) * 4;
        uint32_t* out = words + static_cast<size_t>(y) * static_cast<size_t>(width) + r.x0;
        if (layout == PixelLayout::BGRX)
            readBGRX(in, out, count);
        else
            readARGB(in, out, count, opaque);
    }
    ++version_;
}

void BitmapData::fillRect(const Rectangle& rect, uint32_t argb) {
    if (disposed_) return;
    const PixelRect r = PixelRect::of(rect).intersect({0, 0, width, height});
    if (r.empty()) return;
    if (!transparent) argb |= 0xff000000u;
    settle();
    uint32_t* const words = pixels_.writable();
    for (int64_t y = r.y0; y < r.y1; ++y)
        std::fill_n(words + y * width + r.x0, r.x1 - r.x0, argb);
    ++version_;
}

void BitmapData::copyPixels(const BitmapData& source, const Rectangle& sourceRect, const Point& destPoint,
                            const BitmapData* alphaBitmap, const Point* alphaPoint, bool mergeAlpha) {
    if (disposed_ || source.disposed_) return;
    // Copying within one bitmap must read the pixels as they were before the copy.
    if (&source == this) {
        auto copy = clone();
        copyPixels(*copy, sourceRect, destPoint, alphaBitmap == this ? copy.get() : alphaBitmap, alphaPoint,
                   mergeAlpha);
        return;
    }
    PixelRect s = PixelRect::of(sourceRect);
    int64_t dx = rt::clampToInt(destPoint.x), dy = rt::clampToInt(destPoint.y), w = 0, h = 0;
    if (!clipCopy(s, dx, dy, w, h, source.width, source.height, width, height)) return;
    settle();
    source.settle();
    uint32_t* const words = pixels_.writable();
    int64_t ax = 0, ay = 0;
    if (alphaBitmap) {
        ax = alphaPoint ? rt::clampToInt(alphaPoint->x) : 0;
        ay = alphaPoint ? rt::clampToInt(alphaPoint->y) : 0;
        ax += s.x0 - rt::clampToInt(sourceRect.x);
        ay += s.y0 - rt::clampToInt(sourceRect.y);
    }
    for (int64_t y = 0; y < h; ++y) {
        const uint32_t* src = source.pixels_.data() + static_cast<size_t>(s.y0 + y) * source.width + s.x0;
        size_t row = static_cast<size_t>(dy + y) * width + static_cast<size_t>(dx);
        for (int64_t x = 0; x < w; ++x) {
            uint32_t p = src[x];
            if (alphaBitmap) {
                uint32_t am = alphaBitmap->getPixel32(narrow(ax + x), narrow(ay + y)) >> 24;
                p = (((p >> 24) * am / 255) << 24) | (p & 0xffffff);
            }
            if (mergeAlpha)
                blend(words[row + x], p, BlendMode::NORMAL, transparent);
            else
                words[row + x] = transparent ? p : (p | 0xff000000u);
        }
    }
    ++version_;
}

void BitmapData::copyChannel(const BitmapData& source, const Rectangle& sourceRect, const Point& destPoint,
                             uint32_t sourceChannel, uint32_t destChannel) {
    if (disposed_ || source.disposed_) return;
    if (&source == this) {
        auto copy = clone();
        copyChannel(*copy, sourceRect, destPoint, sourceChannel, destChannel);
        return;
    }
    int shift = -1;
    if (sourceChannel & BitmapDataChannel::RED)
        shift = 16;
    else if (sourceChannel & BitmapDataChannel::GREEN)
        shift = 8;
    else if (sourceChannel & BitmapDataChannel::BLUE)
        shift = 0;
    else if (sourceChannel & BitmapDataChannel::ALPHA)
        shift = 24;
    if (shift < 0) return;
    uint32_t mask = 0;
    if (destChannel & BitmapDataChannel::RED) mask |= 0x00ff0000u;
    if (destChannel & BitmapDataChannel::GREEN) mask |= 0x0000ff00u;
    if (destChannel & BitmapDataChannel::BLUE) mask |= 0x000000ffu;
    if ((destChannel & BitmapDataChannel::ALPHA) && transparent) mask |= 0xff000000u;
    if (!mask) return;
    PixelRect s = PixelRect::of(sourceRect);
    int64_t dx = rt::clampToInt(destPoint.x), dy = rt::clampToInt(destPoint.y), w = 0, h = 0;
    if (!clipCopy(s, dx, dy, w, h, source.width, source.height, width, height)) return;
    settle();
    source.settle();
    uint32_t* const words = pixels_.writable();
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            uint32_t v =
                (source.pixels_[static_cast<size_t>(s.y0 + y) * source.width + s.x0 + x] >> shift) & 0xff;
            uint32_t spread = v * 0x01010101u;
            uint32_t& d = words[static_cast<size_t>(dy + y) * width + dx + x];
            d = (d & ~mask) | (spread & mask);
        }
    ++version_;
}

void BitmapData::colorTransform(const Rectangle& rect, const ColorTransform& ct) {
    if (disposed_) return;
    const PixelRect r = PixelRect::of(rect).intersect({0, 0, width, height});
    if (r.empty()) return;
    settle();
    uint32_t* const words = pixels_.writable();
    for (int64_t y = r.y0; y < r.y1; ++y)
        for (int64_t x = r.x0; x < r.x1; ++x) {
            uint32_t& p = words[static_cast<size_t>(y) * width + x];
            p = ct.apply(p);
            if (!transparent) p |= 0xff000000u;
        }
    ++version_;
}

void BitmapData::blendAt(size_t index, uint32_t src, BlendMode mode) {
    settle();
    blend(pixels_.writable()[index], src, mode, transparent);
}

void BitmapData::blend(uint32_t& dst, uint32_t src, BlendMode mode, bool transparent) {
    uint32_t sa8 = src >> 24;
    if (mode == BlendMode::NORMAL || mode == BlendMode::LAYER) {
        if (sa8 == 255) {
            dst = src;
            return;
        }
        if (sa8 == 0) return;
    }
    Premul s = premul(src), d = premul(dst), o{};
    switch (mode) {
    case BlendMode::ADD:
        o = {std::min(1.0f, s.a + d.a), std::min(1.0f, s.r + d.r), std::min(1.0f, s.g + d.g),
             std::min(1.0f, s.b + d.b)};
        break;
    case BlendMode::SUBTRACT:
        o = {d.a, std::max(0.0f, d.r - s.r), std::max(0.0f, d.g - s.g), std::max(0.0f, d.b - s.b)};
        break;
    case BlendMode::INVERT:
        o = {d.a, (d.a - d.r) * s.a + d.r * (1 - s.a), (d.a - d.g) * s.a + d.g * (1 - s.a),
             (d.a - d.b) * s.a + d.b * (1 - s.a)};
        break;
    case BlendMode::ALPHA:
        o = {d.a * s.a, d.r * s.a, d.g * s.a, d.b * s.a};
        break;
    case BlendMode::ERASE:
        o = {d.a * (1 - s.a), d.r * (1 - s.a), d.g * (1 - s.a), d.b * (1 - s.a)};
        break;
    default:
        o.a = s.a + d.a * (1 - s.a);
        o.r = blendChannel(mode, s.r, d.r, s.a, d.a);
        o.g = blendChannel(mode, s.g, d.g, s.a, d.a);
        o.b = blendChannel(mode, s.b, d.b, s.a, d.a);
        break;
    }
    if (!transparent) {
        // An opaque bitmap keeps full alpha: the result is shown over black.
        dst = 0xff000000u | (toByte(o.r) << 16) | (toByte(o.g) << 8) | toByte(o.b);
        return;
    }
    dst = unpremul(o);
}

void BitmapData::draw(const IBitmapDrawable& source, const Matrix* matrix, const ColorTransform* ct,
                      std::optional<BlendMode> blendMode, const Rectangle* clipRect, bool smoothing) {
    if (disposed_) return;
    Matrix m;
    if (matrix) m.copyFrom(*matrix);
    if (&source == static_cast<const IBitmapDrawable*>(this)) {
        auto copy = clone();
        copy->drawInto(*this, m, ct, blendMode.value_or(BlendMode::NORMAL), clipRect, smoothing);
    } else {
        source.drawInto(*this, m, ct, blendMode.value_or(BlendMode::NORMAL), clipRect, smoothing);
    }
    ++version_;
}

void BitmapData::drawInto(BitmapData& target, const Matrix& matrix, const ColorTransform* ct, BlendMode blend,
                          const Rectangle* clip, bool smoothing) const {
    if (disposed_ || target.disposed_) return;
    // Drawn into itself (through a Bitmap that shows it): read from a copy.
    if (&target == this) {
        clone()->drawInto(target, matrix, ct, blend, clip, smoothing);
        return;
    }
    Float xs[4] = {0, static_cast<Float>(width), 0, static_cast<Float>(width)};
    Float ys[4] = {0, 0, static_cast<Float>(height), static_cast<Float>(height)};
    Float l = 1e300, t = 1e300, r = -1e300, b = -1e300;
    for (int i = 0; i < 4; ++i) {
        Float px = matrix.mapX(xs[i], ys[i]), py = matrix.mapY(xs[i], ys[i]);
        l = std::min(l, px), r = std::max(r, px), t = std::min(t, py), b = std::max(b, py);
    }
    if (!std::isfinite(l) || !std::isfinite(r) || !std::isfinite(t) || !std::isfinite(b)) return;
    PixelRect area{rt::clampToInt(std::floor(l)), rt::clampToInt(std::floor(t)), rt::clampToInt(std::ceil(r)),
                   rt::clampToInt(std::ceil(b))};
    area = area.intersect({0, 0, target.width, target.height});
    if (clip) area = area.intersect(PixelRect::of(*clip));
    if (area.empty()) return;
    Matrix inv = matrix;
    inv.invert();
    // A matrix without a usable inverse squeezes the source to nothing: there is nothing to sample.
    if (inv.a == 0 && inv.b == 0 && inv.c == 0 && inv.d == 0) return;
    settle();
    target.settle();
    uint32_t* const out = target.pixels_.writable();
    bool useCt = ct && !ct->isIdentity();
    // Unscaled at a whole-pixel offset, each target pixel samples one source pixel whole (the
    // smoothing weights are 1 and 0): the same result without the sampling maths, for a
    // picture drawn at its own size.
    if (matrix.a == 1 && matrix.d == 1 && matrix.b == 0 && matrix.c == 0 &&
        std::floor(matrix.tx) == matrix.tx && std::floor(matrix.ty) == matrix.ty &&
        std::abs(matrix.tx) < 1e9 && std::abs(matrix.ty) < 1e9) {
        const int64_t dx = static_cast<int64_t>(matrix.tx), dy = static_cast<int64_t>(matrix.ty);
        for (int64_t py = area.y0; py < area.y1; ++py) {
            const int64_t sy = py - dy;
            if (sy < 0 || sy >= height) continue;
            for (int64_t px = area.x0; px < area.x1; ++px) {
                const int64_t sx = px - dx;
                if (sx < 0 || sx >= width) continue;
                uint32_t p = pixels_[static_cast<size_t>(sy * width + sx)];
                // Premultiplying and back leaves an opaque pixel as it is.
                if (smoothing && (p >> 24) != 255) p = unpremul(premul(p));
                if (useCt) p = ct->apply(p);
                BitmapData::blend(out[static_cast<size_t>(py * target.width + px)], p, blend,
                                  target.transparent);
            }
        }
        ++target.version_;
        return;
    }
    for (int64_t py = area.y0; py < area.y1; ++py) {
        for (int64_t px = area.x0; px < area.x1; ++px) {
            Float cx = static_cast<Float>(px) + 0.5, cy = static_cast<Float>(py) + 0.5;
            Float u = inv.mapX(cx, cy), v = inv.mapY(cx, cy);
            // Written to be false for NaN as well: only finite positions inside the source sample.
            if (!(u >= 0 && v >= 0 && u < width && v < height)) continue;
            uint32_t p;
            if (!smoothing) {
                p = pixels_[static_cast<size_t>(static_cast<Int>(v)) * width + static_cast<Int>(u)];
            } else {
                Float fu = u - 0.5, fv = v - 0.5;
                Int i0 = static_cast<Int>(std::floor(fu)), j0 = static_cast<Int>(std::floor(fv));
                float wx = static_cast<float>(fu - i0), wy = static_cast<float>(fv - j0);
                Premul acc{0, 0, 0, 0};
                for (int k = 0; k < 4; ++k) {
                    Int i = std::clamp(i0 + (k & 1), 0, width - 1),
                        j = std::clamp(j0 + (k >> 1), 0, height - 1);
                    float wgt = ((k & 1) ? wx : 1 - wx) * ((k >> 1) ? wy : 1 - wy);
                    Premul c = premul(pixels_[static_cast<size_t>(j) * width + i]);
                    acc.a += c.a * wgt, acc.r += c.r * wgt, acc.g += c.g * wgt, acc.b += c.b * wgt;
                }
                p = unpremul(acc);
            }
            if (useCt) p = ct->apply(p);
            BitmapData::blend(out[static_cast<size_t>(py * target.width + px)], p, blend, target.transparent);
        }
    }
    ++target.version_;
}

Ref<BitmapData> BitmapData::clone() const {
    if (disposed_) throw Error("Cannot clone a disposed BitmapData");
    auto copy = make<BitmapData>(width, height, transparent, 0);
    settle();
    copy->pixels_ = pixels_;
    return copy;
}

void BitmapData::dispose() {
    if (disposed_) return;
    disposed_ = true;
    dropPending();
    pixels_.clear();
    width = height = 0;
    texture.release();
    ++version_;
}

// PNG ---------------------------------------------------------------------------------------

// A drawing queued for the later workers, run once: by a worker, or by the thread that waits
// for it when no worker has taken it yet. A bitmap dropped first claims it so that no worker
// starts it.
struct LaterJob {
    std::atomic<bool> claimed{false};
    std::function<void()> run;
    // False when a worker or a waiting thread has it already.
    bool claim() { return !claimed.exchange(true); }
    void claimAndRun() {
        if (!claim()) return;
        std::function<void()> work = std::move(run);
        work();
    }
};

namespace {

uint32_t bigEndian32(const std::vector<uint8_t>& bytes, size_t at) {
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
           uint32_t(bytes[at + 3]);
}

// A PNG's chunks, walked before libpng sees any of them: what its header states, and the byte
// ranges worth handing to libpng. Only the chunks that change the pixels go there (the header,
// palette, transparency, the colour space's and the image data); the walk stops where the image
// data ends, so chunks after it are never read, and a file whose image data goes past what
// deflate can make of its rows, or with a runaway count of chunks, is refused. So the decoder's
// work is bounded by the header's pixels and the bytes before the image data, whatever follows.
struct PngPlan {
    uint32_t width = 0, height = 0;
    bool hasAlpha = false;
    // The pass and image row libpng hands back last: every pixel is read once it is back.
    int lastPass = 0;
    uint32_t lastRow = 0;
    // [begin, end) ranges, in file order. libpng's progressive reader keeps a chunk that is not
    // image data until it has it whole, copying all it keeps again for each call, so such a
    // range goes to libpng in one call; image data it inflates as it comes, in pieces.
    struct Range {
        size_t begin, end;
        bool imageData;
    };
    std::vector<Range> feed;
};

// Chunks that are not image data, before it: an honest file has a handful, a few hundred where
// a tool writes its notes; each costs the walk a few steps.
constexpr size_t kMaxChunksBeforeImage = 1 << 16;
// Image data beyond its rows: deflate's fixed codes take up to 9 bits for a byte, stored blocks
// 5 bytes a block, and an encoder flushing each row adds a few bytes a row.
constexpr uint64_t kImageDataSlackBytes = 1024;
constexpr uint64_t kImageDataSlackPerRow = 8;
// Image data chunks: an encoder writes them 8 KiB at a time, a frugal one 64 bytes.
constexpr uint64_t kMaxImageChunks = 1024;
constexpr uint64_t kImageChunkBytesEach = 16;
// The largest chunk libpng keeps while reading (a colour profile, inflated).
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{1} << 20;

bool chunkIs(const std::vector<uint8_t>& bytes, size_t at, const char* type) {
    return std::memcmp(bytes.data() + at + 4, type, 4) == 0;
}

Error pngError(const std::string& what, const std::string& why) {
    return Error("Cannot decode PNG " + what + ": " + why);
}

// The signature and the header chunk: the size, bounded; throws display::Error.
std::pair<uint32_t, uint32_t> pngHeader(const std::vector<uint8_t>& bytes, const std::string& what) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0)
        throw pngError(what, "not a PNG file");
    if (bytes.size() < 33 || bigEndian32(bytes, 8) != 13 || !chunkIs(bytes, 8, "IHDR"))
        throw pngError(what, "no image header");
    const uint32_t width = bigEndian32(bytes, 16), height = bigEndian32(bytes, 20);
    if (width < 1 || height < 1 || width > uint32_t(BitmapData::MAX_SIZE) ||
        height > uint32_t(BitmapData::MAX_SIZE))
        throw pngError(what, "unsupported size");
    return {width, height};
}

PngPlan planPNG(const std::vector<uint8_t>& bytes, const std::string& what) {
    const auto fail = [&what](const std::string& why) { return pngError(what, why); };
    PngPlan plan;
    std::tie(plan.width, plan.height) = pngHeader(bytes, what);
    const unsigned depth = bytes[24], colourType = bytes[25], interlace = bytes[28];
    const unsigned channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    // A bad depth for its colour type is libpng's to refuse; until then it counts as the most.
    const uint64_t bitsPerPixel = depth >= 1 && depth <= 16 ? uint64_t{channels} * depth : 64;
    const auto rowBytes = [&](uint64_t pixels) { return 1 + (pixels * bitsPerPixel + 7) / 8; };
    uint64_t raw = 0, passRows = 0;
    if (interlace == 1) {
        for (int pass = 0; pass < 7; ++pass) {
            const uint64_t columns = PNG_PASS_COLS(uint64_t{plan.width}, pass);
            const uint64_t rows = PNG_PASS_ROWS(uint64_t{plan.height}, pass);
            if (columns == 0 || rows == 0) continue;
            raw += rows * rowBytes(columns);
            passRows += rows;
            plan.lastPass = pass;
            plan.lastRow = static_cast<uint32_t>(PNG_PASS_START_ROW(pass) +
                                                 (rows - 1) * (uint64_t{1} << PNG_PASS_ROW_SHIFT(pass)));
        }
    } else {
        raw = plan.height * rowBytes(plan.width);
        passRows = plan.height;
        plan.lastRow = plan.height - 1;
    }
    const uint64_t mostImageData = raw + raw / 8 + passRows * kImageDataSlackPerRow + kImageDataSlackBytes;
    const uint64_t mostImageChunks = kMaxImageChunks + mostImageData / kImageChunkBytesEach;
    plan.hasAlpha = (colourType & 4) != 0;
    plan.feed.push_back({0, 33, false});

    uint64_t imageData = 0, imageChunks = 0;
    size_t others = 0, paletteEntries = 0;
    std::vector<std::string> kept;
    size_t at = 33;
    while (at + 8 <= bytes.size()) {
        const uint64_t length = bigEndian32(bytes, at);
        if (length > PNG_UINT_31_MAX) throw fail("a chunk's length is out of range");
        const size_t end = static_cast<size_t>(std::min<uint64_t>(at + 12 + length, bytes.size()));
        const std::string type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        if (type == "IDAT") {
            imageData += length;
            if (imageData > mostImageData || ++imageChunks > mostImageChunks)
                throw fail("its image data goes on past what " + std::to_string(plan.width) + "x" +
                           std::to_string(plan.height) + " pixels need");
        } else {
            if (imageChunks > 0 || type == "IEND") break; // the image data has ended
            if (++others > kMaxChunksBeforeImage)
                throw fail("more than " + std::to_string(kMaxChunksBeforeImage) +
                           " chunks before its image data");
            static const char* const kPixelChunks[] = {"PLTE", "tRNS", "gAMA", "sRGB",
                                                       "cHRM", "iCCP", "sBIT", "bKGD"};
            const bool critical = (bytes[at + 4] & 0x20) == 0;
            const bool pixels = std::any_of(std::begin(kPixelChunks), std::end(kPixelChunks),
                                            [&](const char* t) { return type == t; });
            // As libpng would, once it had read the chunk whole.
            if (critical && !pixels && type != "IHDR")
                throw fail("an unknown critical chunk before its image data");
            // libpng ignores a second of the others.
            if (!(pixels || critical) || std::find(kept.begin(), kept.end(), type) != kept.end()) {
                at = end;
                continue;
            }
            kept.push_back(type);
            if (type == "PLTE") paletteEntries = length / 3;
            if (type == "tRNS")
                plan.hasAlpha = plan.hasAlpha || (colourType == 0 && length == 2) ||
                                (colourType == 2 && length == 6) ||
                                (colourType == 3 && length >= 1 && length <= paletteEntries);
        }
        const bool imageData = type == "IDAT";
        if (plan.feed.back().end == at && plan.feed.back().imageData == imageData)
            plan.feed.back().end = end;
        else
            plan.feed.push_back({at, end, imageData});
        at = end;
    }
    // Deflate packs at most 1032 bytes into one: a few bytes of data claiming a huge image are
    // refused before its pixels are allocated.
    if (imageData * 1032 + 1032 < raw)
        throw fail(std::to_string(plan.width) + "x" + std::to_string(plan.height) +
                   " pixels cannot come from " + std::to_string(imageData) + " bytes of image data");
    return plan;
}

// One decode through libpng's progressive reader, which inflates only as far as the rows it
// hands back and stops at the first byte of image data past them.
struct PngRead {
    const PngPlan* plan = nullptr;
    uint32_t* into = nullptr;
    bool interlaced = false;
    bool done = false;
    char message[200] = "";
};

[[noreturn]] void PNGCBAPI pngFailed(png_structp png, png_const_charp message) {
    auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
    std::snprintf(read->message, sizeof read->message, "%s", message);
    png_longjmp(png, 1);
}

void PNGCBAPI pngWarned(png_structp, png_const_charp) {}

std::atomic<uint64_t> pngAllocated{0};

png_voidp PNGCBAPI pngAllocate(png_structp, png_alloc_size_t size) {
    pngAllocated.fetch_add(size, std::memory_order_relaxed);
    return std::malloc(size);
}

void PNGCBAPI pngRelease(png_structp, png_voidp block) {
    std::free(block);
}

// The transformations libpng's simplified reader makes for 8-bit BGRA, in its order, so that
// every image reads as it always has: palettes and low depths expanded, transparency to alpha,
// grey to colour, 16-bit data (linear unless the file says otherwise) to 8-bit sRGB, an opaque
// alpha added, blue first.
void PNGCBAPI pngInfo(png_structp png, png_infop info) {
    auto* read = static_cast<PngRead*>(png_get_progressive_ptr(png));
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool alpha =
        (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, depth == 16 ? PNG_GAMMA_LINEAR : PNG_DEFAULT_sRGB);
    if (depth == 16) png_set_scale_16(png);
    if (!alpha) png_set_add_alpha(png, 255, PNG_FILLER_AFTER);
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_set_bgr(png);
    read->interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t{read->plan->width} * 4)
        png_error(png, "unsupported transformation");
}

// Called for each row of each pass, also with the rows of a later pass given early for a
// coarse first view; each is combined into its row of the image.
void PNGCBAPI pngRow(png_structp png, png_bytep row, png_uint_32 y, int pass) {
    auto* read = static_cast<PngRead*>(png_get_progressive_ptr(png));
    if (!row || y >= read->plan->height) return;
    auto* out = reinterpret_cast<png_bytep>(read->into + size_t{y} * read->plan->width);
    if (read->interlaced)
        png_progressive_combine_row(png, out, row);
    else
        std::memcpy(out, row, size_t{read->plan->width} * 4);
    if (pass == read->plan->lastPass && y == read->plan->lastRow) read->done = true;
}

// Feeds the planned ranges until every row is back; false with read.message when the file is
// damaged or ends early. No C++ object lives across the jump back.
bool runPNG(const std::vector<uint8_t>& bytes, PngRead& read) {
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &read, pngFailed, pngWarned, nullptr,
                                               pngAllocate, pngRelease);
    if (!png) {
        std::snprintf(read.message, sizeof read.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!read.message[0]) std::snprintf(read.message, sizeof read.message, "out of memory");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_user_limits(png, BitmapData::MAX_SIZE, BitmapData::MAX_SIZE);
    png_set_chunk_cache_max(png, 8);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_progressive_read_fn(png, &read, pngInfo, pngRow, nullptr);
    constexpr size_t kPiece = size_t{32} << 10; // checked between pieces: stop once the rows are in
    for (const PngPlan::Range& range : read.plan->feed) {
        const size_t piece = range.imageData ? kPiece : range.end - range.begin;
        for (size_t at = range.begin; at < range.end && !read.done; at += piece)
            png_process_data(png, info, const_cast<png_bytep>(bytes.data() + at),
                             std::min(piece, range.end - at));
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read.done) {
        std::snprintf(read.message, sizeof read.message, "not enough image data");
        return false;
    }
    return true;
}

// Decodes the planned image into width × height words, read as little-endian 0xAARRGGBB.
void finishPNG(const std::vector<uint8_t>& bytes, const PngPlan& plan, uint32_t* into,
               const std::string& what) {
    PngRead read;
    read.plan = &plan;
    read.into = into;
    if (!runPNG(bytes, read)) throw Error("Cannot decode PNG " + what + ": " + read.message);
}

// The box of the pixels with alpha above 0 in a width × height image. Only the rows above
// and below it are read whole: between them, each row is read from its ends up to the box
// found so far.
PixelRect alphaBounds(const uint32_t* px, size_t width, size_t height) {
    const auto shows = [](uint32_t p) { return (p >> 24) != 0; };
    const auto rowShows = [&](size_t y) {
        const uint32_t* row = px + y * width;
        uint32_t any = 0;
        for (size_t x = 0; x < width; ++x)
            any |= row[x];
        return (any >> 24) != 0;
    };
    size_t top = 0;
    while (top < height && !rowShows(top))
        ++top;
    if (top == height) return {};
    size_t bottom = height - 1;
    while (bottom > top && !rowShows(bottom))
        --bottom;
    size_t left = width, right = 0; // right is one past the last column found
    for (size_t y = top; y <= bottom; ++y) {
        const uint32_t* row = px + y * width;
        for (size_t x = 0; x < left; ++x)
            if (shows(row[x])) {
                left = x;
                break;
            }
        for (size_t x = width; x > right; --x)
            if (shows(row[x - 1])) {
                right = x;
                break;
            }
    }
    return {static_cast<int64_t>(left), static_cast<int64_t>(top), static_cast<int64_t>(right),
            static_cast<int64_t>(bottom) + 1};
}

// Decodes running at once: one core of those the process may run on is left to the game
// thread, which goes on building the screen meanwhile; the others wait their turn.
// Never destroyed: a bitmap cached in a static may still wait for its decode at exit.
std::counting_semaphore<64>& decodeSlots() {
    static auto* slots = new std::counting_semaphore<64>(std::clamp(Cores::usable() - 1, 1, 64));
    return *slots;
}

// The workers of drawnLater: one for each core the process may run on but the waiting
// thread's, started as the first jobs come and kept. The thread that waits for a job still
// queued runs it itself, so while it waits every core decodes. Never destroyed: a job may still
// be queued at exit.
class LaterWorkers {
public:
    void submit(const std::shared_ptr<LaterJob>& job) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(job);
            const size_t most = static_cast<size_t>(BitmapData::drawingWorkers());
            if (started_ < most && started_ < queue_.size() + busy_) {
                try {
                    std::thread([this] { work(); }).detach();
                    ++started_;
                } catch (const std::system_error&) { // no thread to be had: the waiting thread runs it
                }
            }
        }
        ready_.notify_one();
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return !queue_.empty(); });
            std::shared_ptr<LaterJob> job = std::move(queue_.front());
            queue_.pop_front();
            ++busy_;
            lock.unlock();
            job->claimAndRun();
            job.reset();
            lock.lock();
            --busy_;
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::shared_ptr<LaterJob>> queue_;
    size_t started_ = 0, busy_ = 0;
};

LaterWorkers& laterWorkers() {
    static auto* workers = new LaterWorkers();
    return *workers;
}

// Below this many pixels an image decodes faster than a worker thread starts.
constexpr uint64_t kDecodeOnWorkerPixels = 256 * 256;

// Read in one sized read, capped like every asset: a path naming a pipe or a runaway file
// gives an error, not the machine's memory.
std::vector<uint8_t> readWholeFile(const std::string& path) {
    std::optional<std::vector<uint8_t>> bytes = readFileBytes(path, kMaxAssetFileBytes);
    if (!bytes) throw Error("Cannot open PNG file " + path);
    return std::move(*bytes);
}

} // namespace

Ref<BitmapData> BitmapData::decodePNG(const std::vector<uint8_t>& bytes, const std::string& what) {
    const PngPlan plan = planPNG(bytes, what);
    auto bd = make<BitmapData>(1, 1, true, 0);
    bd->width = static_cast<Int>(plan.width);
    bd->height = static_cast<Int>(plan.height);
    bd->pixels_.resize(size_t{plan.width} * plan.height); // left unfilled: decoded next
    finishPNG(bytes, plan, bd->pixels_.writable(), what);
    bd->transparent = plan.hasAlpha;
    bd->touch();
    return bd;
}

DecodeCache& BitmapData::decodedFiles() {
    // Enough for the images of a few screens (the pack's largest atlas decodes to 42 MiB).
    // Never destroyed: a decode still running at exit keeps its result here. Emptied at exit,
    // though: nothing kept is of use then, and a leak check would walk every kept pixel.
    static auto* kept = [] {
        auto* cache = new DecodeCache(std::uint64_t{384} << 20);
        std::atexit([] { decodedFiles().clear(); });
        return cache;
    }();
    return *kept;
}

Ref<BitmapData> BitmapData::fromKept(const KeptImage& kept) {
    auto bd = make<BitmapData>(1, 1, true, 0);
    bd->width = kept.width;
    bd->height = kept.height;
    bd->transparent = kept.transparent;
    bd->touch();
    Decoded done = kept.decoded; // the pixels are shared, not copied
    bd->adopt(done);
    return bd;
}

Ref<BitmapData> BitmapData::fromPNGFile(const std::string& path) {
    std::vector<uint8_t> bytes = readWholeFile(path);
    if (auto kept = decodedFiles().find(bytes))
        return fromKept(*std::static_pointer_cast<const KeptImage>(kept));
    // Keeps a decode for the next load of the same bytes.
    const auto keep = [](const std::vector<uint8_t>& file, const Decoded& decoded, Int w, Int h,
                         bool transparent) {
        auto kept = std::make_shared<KeptImage>(KeptImage{decoded, w, h, transparent});
        // In use while a bitmap (or a pending load) shares the kept pixels.
        const auto shared = [](const void* result) {
            return static_cast<const KeptImage*>(result)->decoded.pixels.holders() > 1;
        };
        decodedFiles().keep(file, std::move(kept), uint64_t{decoded.pixels.size()} * sizeof(uint32_t),
                            shared);
    };
    if (bytes.size() < 24 ||
        uint64_t{bigEndian32(bytes, 16)} * bigEndian32(bytes, 20) < kDecodeOnWorkerPixels) {
        Ref<BitmapData> bd = decodePNG(bytes, path);
        Decoded decoded;
        decoded.pixels = bd->pixels_;
        keep(bytes, decoded, bd->width, bd->height, bd->transparent);
        return bd;
    }
    // Owned by the worker's task from here on: the bitmap may be dropped before it finishes.
    struct Job {
        std::vector<uint8_t> bytes;
        PngPlan plan;
        Decoded result;
    };
    auto job = std::make_shared<Job>();
    job->bytes = std::move(bytes);
    job->plan = planPNG(job->bytes, path);
    // Allocated here, so that an image too large for the memory fails its load as before.
    job->result.pixels.resize(size_t{job->plan.width} * job->plan.height);
    auto bd = make<BitmapData>(1, 1, true, 0);
    bd->width = static_cast<Int>(job->plan.width);
    bd->height = static_cast<Int>(job->plan.height);
    bd->transparent = job->plan.hasAlpha;
    auto decode = [job, path, keep, transparent = bd->transparent] {
        decodeSlots().acquire();
        struct Held {
            ~Held() { decodeSlots().release(); }
        } held;
        const size_t w = job->plan.width, h = job->plan.height;
        try {
            finishPNG(job->bytes, job->plan, job->result.pixels.writable(), path);
            job->result.bounds = alphaBounds(job->result.pixels.data(), w, h);
            job->result.opaque = OpaqueRows::of(job->result.pixels.data(), w, h);
            job->result.cells = ContentCells::of(job->result.pixels.data(), w, h);
            job->result.analysed = true;
        } catch (const Error& e) {
            job->result.error = e.message();
            std::fill_n(job->result.pixels.writable(), job->result.pixels.size(),
                        transparent ? 0u : 0xff000000u);
            return std::move(job->result);
        }
        keep(job->bytes, job->result, static_cast<Int>(w), static_cast<Int>(h), transparent);
        return std::move(job->result);
    };
    try {
        bd->pending_ = std::async(std::launch::async, decode);
    } catch (const std::system_error&) { // no thread to be had: decode here
        Decoded done = decode();
        if (!done.error.empty()) throw Error(done.error);
        bd->pixels_ = std::move(done.pixels);
    }
    bd->touch();
    return bd;
}

void BitmapData::takeDecoded() const {
    if (later_) std::exchange(later_, nullptr)->claimAndRun();
    if (!pending_.valid()) return;
    WorkerWait::until(pending_);
    Decoded done = pending_.get();
    pending_ = {};
    if (done.error.empty()) {
        adopt(done);
    } else {
        pixels_ = std::move(done.pixels);
        TRACE(done.error);
    }
}

void BitmapData::dropPending() {
    if (later_) {
        // Its future is a promise's: letting go of it never waits, whether a worker has begun
        // the drawing (it finishes for no one) or not (it never starts).
        std::exchange(later_, nullptr)->claim();
        pending_ = {};
        return;
    }
    if (!pending_.valid()) return;
    // An async decode's future waits for its task as it goes: in slices, as any wait for a decode.
    WorkerWait::until(pending_);
    pending_ = {};
}

void BitmapData::adopt(Decoded& done) const {
    pixels_ = std::move(done.pixels);
    if (!done.analysed) return;
    bounds_ = done.bounds;
    boundsVersion_ = version_;
    opaque_ = std::move(done.opaque);
    opaqueVersion_ = version_;
    cells_ = std::move(done.cells);
    cellsVersion_ = version_;
}

PixelRect BitmapData::contentBounds() const {
    settle();
    if (boundsVersion_ != version_) {
        bounds_ = alphaBounds(pixels_.data(), static_cast<size_t>(width), static_cast<size_t>(height));
        boundsVersion_ = version_;
    }
    return bounds_;
}

bool BitmapData::opaqueOver(const PixelRect& box) const {
    settle();
    if (disposed_ || width <= 0 || height <= 0 ||
        pixels_.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    if (opaqueVersion_ != version_) {
        opaque_ = OpaqueRows::of(pixels_.data(), static_cast<size_t>(width), static_cast<size_t>(height));
        opaqueVersion_ = version_;
    }
    return opaque_.covers(box);
}

const ContentCells& BitmapData::contentCells() const {
    settle();
    if (cellsVersion_ != version_) {
        const bool whole = !disposed_ && width > 0 && height > 0 &&
                           pixels_.size() >= static_cast<size_t>(width) * static_cast<size_t>(height);
        cells_ =
            whole ? ContentCells::of(pixels_.data(), static_cast<size_t>(width), static_cast<size_t>(height))
                  : ContentCells();
        cellsVersion_ = version_;
    }
    return cells_;
}

Ref<BitmapData> BitmapData::fromPNGBytes(const std::vector<uint8_t>& bytes, const std::string& what) {
    return decodePNG(bytes, what);
}

std::pair<Int, Int> BitmapData::pngHeaderSize(const std::vector<uint8_t>& bytes) {
    const auto [width, height] = pngHeader(bytes, "data");
    return {static_cast<Int>(width), static_cast<Int>(height)};
}

Ref<BitmapData> BitmapData::drawnLater(Int width, Int height, std::function<Ref<BitmapData>()> draw) {
    auto bd = make<BitmapData>(1, 1, true, 0);
    bd->width = width;
    bd->height = height;
    auto promise = std::make_shared<std::promise<Decoded>>();
    bd->pending_ = promise->get_future();
    auto job = std::make_shared<LaterJob>();
    job->run = [promise, width, height, draw = std::move(draw)] {
        Decoded result;
        try {
            const Ref<BitmapData> drawn = draw();
            if (!drawn || drawn->width != width || drawn->height != height)
                throw Error("a picture drawn later came out of another size");
            drawn->settle();
            result.pixels = drawn->pixels_; // shared, not copied
            const size_t w = size_t(width), h = size_t(height);
            result.bounds = alphaBounds(result.pixels.data(), w, h);
            result.opaque = OpaqueRows::of(result.pixels.data(), w, h);
            result.cells = ContentCells::of(result.pixels.data(), w, h);
            result.analysed = true;
        } catch (const std::exception& e) {
            result.error = e.what();
            result.pixels.assign(size_t(width) * size_t(height), 0);
        }
        promise->set_value(std::move(result));
    };
    bd->later_ = job;
    laterWorkers().submit(job);
    bd->touch();
    return bd;
}

int BitmapData::drawingWorkers() {
    return std::clamp(Cores::usable(), 2, 65) - 1;
}

uint64_t BitmapData::pngAllocatedBytes() {
    return pngAllocated.load(std::memory_order_relaxed);
}

std::pair<Int, Int> BitmapData::pngSize(const std::vector<uint8_t>& bytes) {
    const PngPlan plan = planPNG(bytes, "data");
    return {static_cast<Int>(plan.width), static_cast<Int>(plan.height)};
}

std::vector<uint8_t> BitmapData::encodePNG() const {
    if (disposed_) throw Error("Cannot encode a disposed BitmapData");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    settle();
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, pixels_.data(), 0, nullptr))
        throw Error(std::string("Cannot encode PNG: ") + image.message);
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels_.data(), 0, nullptr))
        throw Error(std::string("Cannot encode PNG: ") + image.message);
    out.resize(size);
    return out;
}

void BitmapData::savePNG(const std::string& path) const {
    const auto bytes = encodePNG();
    if (const std::error_code ec = rt::writeFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        throw Error("Cannot write PNG file " + path + ": " + ec.message());
}

} // namespace display
