#pragma once
// A list of drawing commands kept for the renderer: filled paths (rectangles, circles,
// polygons from moveTo/lineTo) with a solid, gradient or bitmap fill, their strokes in the
// current line style (drawn above the fill, as solid triangles), textured triangles, and
// quad batches drawn with a shader. Geometry is prepared when the command is recorded, so the
// renderer only uploads it; shader parameter values are copied at drawQuads, so a shader may
// be refilled for the next batch before the frame is rendered.
//
// Sections: fills, paths, quads and triangles, recorded commands, software raster.

#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/BlendMode.h"
#include "platform/display/GraphicsShader.h"

namespace display {

enum class GradientType { LINEAR, RADIAL };
enum class SpreadMethod { PAD, REFLECT, REPEAT };
// How colours between two stops blend: in the stored (sRGB) values, or in linear light.
enum class InterpolationMethod { RGB, LINEAR_RGB };
enum class TriangleCulling { NONE, POSITIVE, NEGATIVE };
// Line thickness follows the object's transform.
enum class LineScaleMode { NORMAL };
// The ends of an open stroke: flush with its end points, a half-thickness square or a disc.
enum class CapsStyle { NONE, ROUND, SQUARE };

class Graphics : public rt::Object {
public:
    // Fills -------------------------------------------------------------------------------
    enum class FillKind { None, Solid, Gradient, Bitmap, Shader };
    struct Fill {
        FillKind kind = FillKind::None;
        uint32_t color = 0; // solid: RGB
        float alpha = 1;    // solid: alpha
        GradientType gradientType = GradientType::LINEAR;
        Ref<BitmapData> bitmap; // bitmap fills; gradients: their 256 × 1 colour ramp
        Matrix matrix;          // fill space to local space
        bool repeat = false;
        bool smooth = false;
        Ref<GraphicsShader> shader;
    };

    void clear();
    void beginFill(uint32_t color, Float alpha = 1);
    // Ratios 0 .. 255; the matrix maps the gradient square (-819.2 .. 819.2) to local space.
    void beginGradientFill(GradientType type, const std::vector<uint32_t>& colors,
                           const std::vector<Float>& alphas, const std::vector<Float>& ratios,
                           const Matrix* matrix = nullptr, SpreadMethod spreadMethod = SpreadMethod::PAD,
                           InterpolationMethod interpolation = InterpolationMethod::RGB);
    void beginBitmapFill(const Ref<BitmapData>& bitmap, const Matrix* matrix = nullptr, bool repeat = true,
                         bool smooth = false);
    void beginShaderFill(const Ref<GraphicsShader>& shader, const Matrix* matrix = nullptr);
    void endFill();
    // Strokes the following paths; a thickness that is not a number ends stroking. Thickness
    // 0 draws a hairline (one pixel); at most 255. Pixel hinting puts the stroke's centre line
    // on pixel centres (odd thickness) or pixel edges (even), so a 1-pixel line covers exactly
    // one row or column of pixels.
    void lineStyle(Float thickness = std::numeric_limits<Float>::quiet_NaN(), uint32_t color = 0,
                   Float alpha = 1, bool pixelHinting = false,
                   LineScaleMode scaleMode = LineScaleMode::NORMAL, CapsStyle caps = CapsStyle::ROUND);

    // Paths -------------------------------------------------------------------------------
    void moveTo(Float x, Float y);
    void lineTo(Float x, Float y);
    void drawRect(Float x, Float y, Float width, Float height);
    void drawCircle(Float x, Float y, Float radius);
    void drawEllipse(Float x, Float y, Float width, Float height);

    // Quads and triangles -----------------------------------------------------------------
    // Quads with the current shader or bitmap fill. rects: x, y, width, height per rectangle
    // of the fill's "bitmap" input. indices (optional): the rectangle of each quad. transforms
    // (optional): a, b, c, d, tx, ty per quad, or tx, ty per quad; each maps the rectangle,
    // top-left corner at the origin, into local space.
    void drawQuads(const std::vector<Float>& rects, const std::vector<Int>* indices = nullptr,
                   const std::vector<Float>* transforms = nullptr);
    // A shader parameter whose per-corner values the caller wrote into its quad vertices.
    struct CornerParameter {
        const ShaderParameter* parameter;
        int offset;     // floats into the caller's vertex
        int components; // as written; a parameter declared otherwise is left out
    };
    // Quads whose corners the caller wrote with quadCorners, stride floats a corner, each corner
    // followed by the values of perCorner's parameters: the same vertices, bit for bit, as
    // drawQuads of the same rectangles and transforms with those values in the parameters.
    void drawQuadVertices(std::span<const float> vertices, size_t stride,
                          std::span<const CornerParameter> perCorner);
    // Writes a quad's four corners, stride floats apart: x, y of the rectangle (x, y, width,
    // height; top-left corner at the origin) under transform (a, b, c, d, tx, ty), then the
    // rectangle's edges in texture pixels, which drawQuadVertices turns into coordinates.
    static void quadCorners(float* out, size_t stride, const Float* rect, const Float* transform);
    // vertices: x, y pairs; indices: three per triangle (none: consecutive vertices);
    // uvtData: u, v (or u, v, t) per vertex, in 0 .. 1 of the bitmap fill.
    void drawTriangles(const std::vector<Float>& vertices, const std::vector<Int>* indices = nullptr,
                       const std::vector<Float>* uvtData = nullptr,
                       TriangleCulling culling = TriangleCulling::NONE);
    // Blend mode for the following commands; nullopt: the display object's own.
    void overrideBlendMode(std::optional<BlendMode> mode) { blendOverride_ = mode; }

    // Recorded commands -------------------------------------------------------------------
    enum class CommandKind { Triangles, Quads };
    struct TextureBinding {
        Ref<BitmapData> bitmap;
        TextureFilter filter = TextureFilter::NEAREST;
        TextureWrap wrap = TextureWrap::CLAMP;
    };
    struct ShaderState {
        Ref<GraphicsShader> shader; // null: the framework's default bitmap program
        uint64_t sourceVersion = 0; // of the shader when recorded
        struct Uniform {
            int parameter;
            std::vector<float> floats;
            std::vector<int> ints;
        };
        std::vector<Uniform> uniforms;
        struct ConstAttribute {
            int parameter;
            float value[4];
        };
        std::vector<ConstAttribute> constAttributes;
        struct ArrayAttribute {
            int parameter;
            int offset; // floats into a vertex
        };
        std::vector<ArrayAttribute> arrayAttributes;
        std::vector<TextureBinding> textures; // by input index
        float textureWidth = 1, textureHeight = 1;
    };
    struct Command {
        CommandKind kind = CommandKind::Triangles;
        int fill = -1;
        std::optional<BlendMode> blend;
        size_t first = 0; // float offset into vertexData()
        size_t vertexCount = 0;
        int stride = 4; // floats per vertex: x, y, u, v, then the shader's per-corner attributes
        bool hasUV = false;
        int shaderState = -1;
    };

    // A path not yet closed by endFill counts as closed.
    const std::vector<Command>& commands() const {
        settle();
        return commands_;
    }
    const std::vector<Fill>& fills() const { return fills_; }
    std::span<const float> vertexData() const {
        settle();
        return vertices_;
    }
    const ShaderState& shaderState(int i) const { return states_[static_cast<size_t>(i)]; }
    // Moves on every change of the recorded commands, fills or shader states (after a pending
    // path is settled); unique across all Graphics, so a new one never repeats an old value.
    uint64_t version() const {
        settle();
        return version_;
    }
    // Local bounds of everything drawn; false when nothing is.
    bool bounds(Rectangle& out) const;
    bool hitTest(Float x, Float y, bool shapeFlag) const;

    // Software raster -------------------------------------------------------------------
    // Paints the commands into a bitmap (BitmapData.draw of a Shape or Sprite). Shader quads
    // are painted with the default program's meaning: the "bitmap" input times alpha.
    void rasterize(BitmapData& target, const Matrix& matrix, const ColorTransform* colorTransform,
                   BlendMode blendMode, const Rectangle* clip, bool smoothing) const;

private:
    void settle() const {
        if (!path_.empty()) const_cast<Graphics*>(this)->flushPath();
    }
    void flushPath();
    void fillPaths(const std::vector<std::vector<float>>& paths);
    void strokePaths(const std::vector<std::vector<float>>& paths, const std::vector<char>& closed);
    void setFill(Fill fill);
    // Starts a quad batch of the current fill (false: nothing to draw with): its shader state
    // and its command, and where each corner's attributes come from (corners_, supplied_).
    bool beginQuads(size_t quads, std::span<const CornerParameter> perCorner, Command& cmd);
    void addBounds(float x, float y);
    size_t pushVertex(float x, float y, float u, float v);
    ShaderState& newState();

    // Leaves the floats a resize adds unset: drawQuads makes room and then writes every float.
    template <class T> struct UnsetAllocator : std::allocator<T> {
        using value_type = T;
        UnsetAllocator() = default;
        template <class U> UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
        template <class U> struct rebind { using other = UnsetAllocator<U>; };
        template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
        template <class U, class... Args> void construct(U* p, Args&&... args) {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };

    std::vector<Fill> fills_;
    std::vector<Command> commands_;
    std::vector<float, UnsetAllocator<float>> vertices_;
    std::vector<ShaderState> states_;
    size_t statesUsed_ = 0;
    // drawQuads' per-corner attribute arrays of the current batch, in parameter order.
    struct CornerValues {
        const Float* values;
        int components;
        int offset; // floats into a vertex
    };
    std::vector<CornerValues> corners_;
    // drawQuadVertices' attributes copied from the caller's vertices.
    struct Supplied {
        int from, to, components;
    };
    std::vector<Supplied> supplied_;
    std::vector<std::vector<float>> path_; // sub-paths, x, y pairs
    std::vector<char> pathClosed_;         // per sub-path: a shape (stroked all round)
    struct LineStyle {
        bool on = false;
        float thickness = 1;
        uint32_t color = 0;
        float alpha = 1;
        bool pixelHinting = false;
        CapsStyle caps = CapsStyle::ROUND;
    };
    LineStyle line_;
    float penX_ = 0, penY_ = 0;
    std::optional<BlendMode> blendOverride_;
    bool hasBounds_ = false;
    uint64_t version_ = 0;
    void changed();
    float minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
};

// A quad batch's recorded values for its shader's parameters, by parameter index, as a
// ShaderCorner reads them: each uniform's (ints as floats, then one 0, as a value left short
// reads) and each constant attribute's; null where nothing was recorded. Array attributes
// change from corner to corner and are left to the caller.
class RecordedValues {
public:
    void read(const GraphicsShader& shader, const Graphics::ShaderState& state);
    std::vector<const float*> values;

private:
    std::vector<float> floats_;
    std::vector<std::pair<size_t, size_t>> at_; // parameter, offset into floats_
};

} // namespace display
