#pragma once
// A GLSL program pair for Graphics fills (beginShaderFill / drawQuads).
//
// Sources are written in the GLSL 1.x style (attribute, varying, texture2D, gl_FragColor) and
// run on a GL 3.3 core context. Declarations whose names begin with "display_" are filled by
// the framework for every draw:
//   display_Position (attribute vec4)   quad corner in the object's space
//   display_TextureCoord (attribute vec2) texture coordinate of the corner
//   display_Alpha (attribute float)      the display object's concatenated alpha
//   display_ColorMultiplier, display_ColorOffset (attribute vec4) its concatenated colour
//                                        transform; offsets in -255 .. 255
//   display_Matrix (uniform mat4)        object space to clip space
//   display_HasColorTransform (uniform bool) the colour transform is not the identity
//   display_TextureSize (uniform vec2)   size in pixels of the "bitmap" input
// Every other declared attribute or uniform becomes a parameter reachable by name; every
// sampler2D becomes an input. Attribute values hold one entry per quad corner (4 corners
// per quad, in quad order); fewer values than that are used as one value for all corners.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/GLResources.h"

namespace display {

enum class TextureFilter : int { LINEAR = 4, NEAREST = 5 };
enum class TextureWrap { CLAMP, REPEAT };

class ShaderParameter : public rt::Object {
public:
    // Which of the value types below this is (NONE: a bare parameter).
    enum class Kind { NONE, FLOAT, BOOL, INT };
    ShaderParameter() = default;
    Kind kind() const { return kind_; }

    std::string name;
    std::string glType; // "float", "vec4", "bool", "mat4", ...
    bool isAttribute = false;
    int components = 1;  // per element: 4 for vec4, 16 for mat4
    int arrayLength = 1; // uniform arrays: the declared length
    int index = 0;       // declaration order among parameters

protected:
    explicit ShaderParameter(Kind kind) : kind_(kind) {}

private:
    Kind kind_ = Kind::NONE;
};

class ShaderParameterFloat : public ShaderParameter {
public:
    ShaderParameterFloat() : ShaderParameter(Kind::FLOAT) {}
    std::vector<Float> value;
};

class ShaderParameterBool : public ShaderParameter {
public:
    ShaderParameterBool() : ShaderParameter(Kind::BOOL) {}
    std::vector<bool> value;
};

class ShaderParameterInt : public ShaderParameter {
public:
    ShaderParameterInt() : ShaderParameter(Kind::INT) {}
    std::vector<Int> value;
};

class ShaderInput : public rt::Object {
public:
    std::string name;
    Ref<BitmapData> input;
    TextureFilter filter = TextureFilter::NEAREST;
    TextureWrap wrap = TextureWrap::CLAMP;
    int index = 0; // texture unit
};

// One quad corner as a draw feeds a program: the display object's alpha multiplier and alpha
// offset, and per parameter index the values it gets: an attribute's for this corner (null:
// left empty, read as 0), a uniform's as recorded, as floats (null: not recorded, so unknown).
struct ShaderCorner {
    double alphaMultiplier = 1, alphaOffset = 0;
    std::span<const float* const> values;
};

class GraphicsShader : public rt::Object {
public:
    // Empty means "not set": construct() then fills in the framework's default program.
    std::string glVertexSource;
    std::string glFragmentSource;
    // The input named "bitmap", when the sources declare one.
    Ref<ShaderInput> bitmap;

    void construct();
    ~GraphicsShader() override;

    // Reads the declarations of the current sources and makes the parameters and inputs
    // again (their values start empty). Called by construct(); call again after changing sources.
    void initShader();

    const std::vector<Ref<ShaderParameter>>& parameters() const { return parameters_; }
    const std::vector<Ref<ShaderInput>>& inputs() const { return inputs_; }
    Ref<ShaderParameter> getParameter(const std::string& name) const;
    Ref<ShaderParameterFloat> floatParameter(const std::string& name) const;
    Ref<ShaderParameterBool> boolParameter(const std::string& name) const;
    Ref<ShaderParameterInt> intParameter(const std::string& name) const;
    Ref<ShaderInput> getInput(const std::string& name) const;

    // Whether a fully opaque texel of the "bitmap" input comes out fully opaque at this corner,
    // so that a quad of such texels hides what is under it. Nothing can be told of sources
    // the framework does not know: false, unless a subclass knows its own program.
    virtual bool keepsOpaque(const ShaderCorner& corner) const;
    // Whether the program reads the "bitmap" input only at the interpolated texture coordinate,
    // unchanged: then where every pixel centre falls on a texel centre, a smoothed read is the
    // texel itself. True for the framework's own sources; a subclass may know its own.
    virtual bool samplesAtTextureCoordinate() const;
    // A fragment source that paints exactly the pixels this program paints for a batch whose
    // uniforms have the corner's values (by parameter index; null where not recorded), with
    // less work per pixel, which a software rasteriser pays for every pixel; null when there
    // is none. It is linked with this shader's vertex source and read through its parameters.
    virtual const char* plainFragmentSource(const ShaderCorner& corner) const;

    // Changes whenever initShader runs, so the renderer compiles the sources again.
    uint64_t sourceVersion() const { return sourceVersion_; }

    static const char* defaultVertexSource();
    static const char* defaultFragmentSource();

    // The renderer's program of these sources (shared by shaders with the same sources), and
    // of these with the plain fragment source.
    mutable std::shared_ptr<void> programInfo, plainProgramInfo;

private:
    std::vector<Ref<ShaderParameter>> parameters_;
    std::vector<Ref<ShaderInput>> inputs_;
    uint64_t sourceVersion_ = 0;
};

} // namespace display
