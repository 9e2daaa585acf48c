#pragma once
// A CPU bitmap of 32-bit ARGB pixels (not premultiplied), transparent or opaque, with the
// pixel operations done in software. Every change raises version(); the renderer uploads
// the texture premultiplied, and again only when the version moved.
//
// Sections: creation and PNG, pixel access, block operations, draw, lifetime.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/BlendMode.h"
#include "platform/display/ColorTransform.h"
#include "platform/display/ContentCells.h"
#include "platform/display/DecodeCache.h"
#include "platform/display/GLResources.h"
#include "platform/display/HugePages.h"
#include "platform/display/IBitmapDrawable.h"
#include "platform/display/Matrix.h"
#include "platform/display/OpaqueRows.h"
#include "platform/display/PixelRect.h"
#include "platform/display/Rectangle.h"

namespace display {

struct LaterJob;

// Byte orders setPixels reads, four bytes a pixel.
enum class PixelLayout {
    ARGB, // alpha, red, green, blue: the framework's own order
    BGRX, // blue, green, red and an unused byte, as video decoders write 32-bit frames: stored opaque
};

// Channel flags for copyChannel.
struct BitmapDataChannel {
    static constexpr uint32_t RED = 1, GREEN = 2, BLUE = 4, ALPHA = 8;
};

class BitmapData : public rt::Object, public IBitmapDrawable {
public:
    static constexpr Int MAX_SIZE = 16384;

    Int width = 0, height = 0;
    bool transparent = true;

    // Throws display::Error for a size outside 1 .. MAX_SIZE.
    void construct(Int width, Int height, bool transparent = true, uint32_t fillColor = 0xffffffff);
    ~BitmapData() override;

    // PNG decoding and encoding; decoding errors throw display::Error. An image whose
    // compressed data is too short for its size (deflate packs at most 1032 bytes into one)
    // is refused before its pixels are allocated; so is one whose image data goes past what
    // deflate can make its rows into, or with tens of thousands of chunks before its image
    // data. Decoding reads the image data only as far as its last row and never reads the
    // chunks after it; its work grows with the file's bytes and the pixels, whatever the chunks.
    //
    // fromPNGFile checks the header at once but inflates a large image on a worker thread, so
    // that a screen loading several decodes them side by side; the first use of the pixels
    // waits for them. Image data found damaged there is traced and leaves the bitmap clear.
    static Ref<BitmapData> fromPNGFile(const std::string& path);
    // `what` names the image in errors.
    static Ref<BitmapData> fromPNGBytes(const std::vector<uint8_t>& bytes, const std::string& what = "data");
    // The width and height a PNG's header states, checked as decoding checks them, without
    // decoding or allocating its pixels; throws display::Error as decoding would.
    static std::pair<Int, Int> pngSize(const std::vector<uint8_t>& bytes);
    // The same from a file's first PNG_HEADER_BYTES bytes alone: its signature and header are
    // checked, the rest of the file is for decoding to check.
    static constexpr size_t PNG_HEADER_BYTES = 33;
    static std::pair<Int, Int> pngHeaderSize(const std::vector<uint8_t>& bytes);
    // The bytes libpng has allocated over every decode of the process: its buffers grow with
    // the work it does, so a test holds a decode's share against the file's size.
    static uint64_t pngAllocatedBytes();
    // A width × height transparent bitmap whose pixels `draw` makes on a decoding worker while
    // the caller goes on (as many workers as the machine has cores beside the caller's). The
    // first use of the pixels, or await(), waits for them, and runs `draw` on the waiting
    // thread when no worker has taken it yet. `draw` gives a bitmap of that size; when it
    // cannot (it throws), the pixels are left clear and the reason traced. A bitmap disposed
    // or dropped first takes its drawing back from the queue unstarted, and never waits for
    // one a worker has begun (its result is of no use).
    static Ref<BitmapData> drawnLater(Int width, Int height, std::function<Ref<BitmapData>()> draw);
    // The most workers drawnLater keeps for the calling thread's cores (at least one).
    static int drawingWorkers();
    void await() const { settle(); }
    std::vector<uint8_t> encodePNG() const;
    // The image files fromPNGFile decoded, kept by their bytes for the next load of the same
    // file (see DecodeCache); clear() it where a test needs a load that decodes.
    static DecodeCache& decodedFiles();
    // Writes through a temporary file renamed into place; throws display::Error when the
    // file cannot be written whole (the old file is then left as it was).
    void savePNG(const std::string& path) const;

    Ref<Rectangle> get_rect() const { return make<Rectangle>(0, 0, width, height); }

    // Out of range reads give 0; out of range writes do nothing. setPixel keeps the alpha.
    uint32_t getPixel(Int x, Int y) const { return getPixel32(x, y) & 0xffffff; }
    uint32_t getPixel32(Int x, Int y) const;
    void setPixel(Int x, Int y, uint32_t rgb);
    void setPixel32(Int x, Int y, uint32_t argb);

    // Writes the rectangle's pixels from bytes read row by row, `stride` bytes a row (0: the
    // rectangle's width × 4). The part outside the bitmap is skipped. Bytes too short for the
    // rectangle, or rows overlapping, throw display::Error before any pixel changes.
    void setPixels(const Rectangle& rect, const uint8_t* bytes, size_t length,
                   PixelLayout layout = PixelLayout::ARGB, size_t stride = 0);
    void fillRect(const Rectangle& rect, uint32_t argb);
    // Replaces the pixels, or with mergeAlpha blends them over what is there. An alpha
    // bitmap multiplies the source alpha by its own alpha channel.
    void copyPixels(const BitmapData& source, const Rectangle& sourceRect, const Point& destPoint,
                    const BitmapData* alphaBitmapData = nullptr, const Point* alphaPoint = nullptr,
                    bool mergeAlpha = false);
    void copyChannel(const BitmapData& source, const Rectangle& sourceRect, const Point& destPoint,
                     uint32_t sourceChannel, uint32_t destChannel);
    // Each channel through the transform, clamped to 0 .. 255.
    void colorTransform(const Rectangle& rect, const ColorTransform& transform);
    // Paints a source through a matrix (null: identity), with an optional colour transform,
    // blend mode, clip rectangle (in this bitmap's pixels) and bilinear smoothing.
    void draw(const IBitmapDrawable& source, const Matrix* matrix = nullptr,
              const ColorTransform* colorTransform = nullptr,
              std::optional<BlendMode> blendMode = std::nullopt, const Rectangle* clipRect = nullptr,
              bool smoothing = false);

    Ref<BitmapData> clone() const;
    // Kept for callers that bracket many changes; the texture is uploaded at render time anyway.
    void lock() { ++lockDepth_; }
    void unlock() {
        if (lockDepth_ > 0) --lockDepth_;
    }
    // Frees the pixels; the bitmap then reads as 0 × 0 and draws nothing. Safe to call twice.
    void dispose();
    bool disposed() const { return disposed_; }

    uint64_t version() const { return version_; }
    const uint32_t* pixels() const {
        settle();
        return pixels_.data();
    }
    // Direct access for bulk writers; call touch() after changing pixels this way.
    uint32_t* mutablePixels() {
        settle();
        return pixels_.writable();
    }
    void touch() { ++version_; }
    // The smallest box of whole pixels holding every pixel whose alpha is above 0, empty when
    // there is none: what a draw of the bitmap can show. Worked out again only when the
    // version moved (a large PNG's is found on its decoding worker).
    PixelRect contentBounds() const;
    // Whether every pixel of the box has alpha 255 (false for a box not inside the bitmap):
    // where a draw of it hides all under it. Worked out like contentBounds.
    bool opaqueOver(const PixelRect& box) const;
    // Which cells of the bitmap may show a pixel (see ContentCells), for cutting large quads
    // to them. Worked out like contentBounds; valid until the pixels change.
    const ContentCells& contentCells() const;

    void drawInto(BitmapData& target, const Matrix& matrix, const ColorTransform* colorTransform,
                  BlendMode blendMode, const Rectangle* clip, bool smoothing) const override;

    // Combines one unpremultiplied source pixel into the pixel at index (no bounds check).
    void blendAt(size_t index, uint32_t source, BlendMode mode);
    // The same on a pixel word of a bitmap (transparent or not) already made writable, for
    // loops over many pixels.
    static void blend(uint32_t& dst, uint32_t source, BlendMode mode, bool transparent);

    // The renderer's texture of this bitmap.
    mutable gl::Slot texture{gl::ResourceKind::Texture};
    // The renderer's place of this bitmap in its atlas, found without a map lookup; good only
    // while the renderer and its atlas generation are those stored.
    struct AtlasPlace {
        const void* renderer = nullptr;
        uint64_t generation = 0;
        void* entry = nullptr;
    };
    mutable AtlasPlace atlasPlace;
    // Unique among the bitmaps of this run: with version(), it tells these pixels from those of
    // a bitmap made later at the same address.
    uint64_t serial() const { return serial_; }

private:
    // The pixel words, shared between copies until one of them is written (a clone, or an
    // image file decoded before, costs no copy until it changes). Growing leaves the new words
    // unset (decoding writes every one, and zero-filling a large image first would cost as much
    // again), and neither growing nor freeing walks the words one by one, whatever the build's
    // optimisation. A large block asks for big pages before its first touch.
    class Pixels {
    public:
        Pixels() = default;
        // A copy marks both sides as possibly shared; moves carry the mark along.
        Pixels(const Pixels& other) : words_(other.words_), size_(other.size_), shared_(words_ != nullptr) {
            if (shared_ && !other.shared_) other.shared_ = true;
        }
        Pixels(Pixels&& other) noexcept
            : words_(std::move(other.words_)), size_(std::exchange(other.size_, 0)),
              shared_(std::exchange(other.shared_, false)) {}
        Pixels& operator=(const Pixels& other) {
            if (this != &other) *this = Pixels(other);
            return *this;
        }
        Pixels& operator=(Pixels&& other) noexcept {
            words_ = std::move(other.words_);
            size_ = std::exchange(other.size_, 0);
            shared_ = std::exchange(other.shared_, false);
            return *this;
        }

        const uint32_t* data() const noexcept { return words_.get(); }
        size_t size() const noexcept { return size_; }
        // How many copies share these words (0 when there are none).
        long holders() const noexcept { return words_.use_count(); }
        const uint32_t& operator[](size_t i) const noexcept { return words_[i]; }
        // For writing: a block another copy shares is copied first, so write through this
        // pointer only, and ask again after any other copy of these pixels was made.
        uint32_t* writable() {
            if (shared_) unshare();
            return words_.get();
        }

        // n words, the first min(n, size()) kept and the rest unset.
        void resize(size_t n);
        // n words of one value.
        void assign(size_t n, uint32_t value);
        void clear() noexcept {
            words_.reset();
            size_ = 0;
            shared_ = false;
        }

    private:
        static std::shared_ptr<uint32_t[]> allocate(size_t n);
        // Copies the words unless this is their only holder; either way clears the mark.
        void unshare();
        std::shared_ptr<uint32_t[]> words_;
        size_t size_ = 0;
        // Whether a copy of the words may be held elsewhere: only then is the count of holders
        // asked before a write. Set on the copy a copy was made from too (it is never set on
        // a kept decode's pixels here, whose mark is set from the start).
        mutable bool shared_ = false;
    };
    // A worker's decode: the pixels, or cleared pixels and the reason they could not be read.
    struct Decoded {
        Pixels pixels;
        std::string error;
        bool analysed = false; // bounds, opaque and cells worked out
        PixelRect bounds;
        OpaqueRows opaque;
        ContentCells cells;
    };
    // What is kept of an image file decoded whole (see decodedFiles).
    struct KeptImage {
        Decoded decoded;
        Int width = 0, height = 0;
        bool transparent = true;
    };
    static Ref<BitmapData> fromKept(const KeptImage& kept);
    void adopt(Decoded& done) const;
    // Taken from the worker on first use while a decode is pending.
    mutable Pixels pixels_;
    mutable std::future<Decoded> pending_;
    // A drawnLater bitmap's drawing, queued for the workers: run here unless one has taken it.
    mutable std::shared_ptr<LaterJob> later_;

    void settle() const {
        if (pending_.valid() || later_) takeDecoded();
    }
    void takeDecoded() const;
    // Lets go of work still pending for pixels no one will read.
    void dropPending();

    static Ref<BitmapData> decodePNG(const std::vector<uint8_t>& bytes, const std::string& what);
    uint64_t version_ = 1;
    uint64_t serial_ = nextSerial();
    static uint64_t nextSerial();
    // contentBounds() of the pixels at boundsVersion_ (0: none worked out yet).
    mutable PixelRect bounds_;
    mutable uint64_t boundsVersion_ = 0;
    // opaqueOver's runs of the pixels at opaqueVersion_ (0: none worked out yet).
    mutable OpaqueRows opaque_;
    mutable uint64_t opaqueVersion_ = 0;
    // contentCells() of the pixels at cellsVersion_ (0: none worked out yet).
    mutable ContentCells cells_;
    mutable uint64_t cellsVersion_ = 0;
    int lockDepth_ = 0;
    bool disposed_ = false;
};

} // namespace display
