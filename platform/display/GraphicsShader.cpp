/*
 * Builds lists of named parameters and inputs from a pair of GLSL sources by scanning their text,
 * without asking the GL driver. construct() puts the built-in program in place of empty sources,
 * then initShader() splits each source into tokens and rebuilds both lists. The getters search
 * those lists by name. After another initShader() the lists hold new objects, so parameters
 * fetched earlier no longer belong to the shader.
 */
#include "platform/display/GraphicsShader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace display {

namespace {

// The two colour varyings are written only when display_HasColorTransform is set; kFragment reads
// them under the same uniform, so unwritten values are never used. Offsets are scaled to the 0 to
// 1 range of texel colours: 51 becomes 0.2.
const char* kVertex = R"(
attribute float display_Alpha;
attribute vec4 display_ColorMultiplier;
attribute vec4 display_ColorOffset;
attribute vec4 display_Position;
attribute vec2 display_TextureCoord;
varying float display_Alphav;
varying vec4 display_ColorMultiplierv;
varying vec4 display_ColorOffsetv;
varying vec2 display_TextureCoordv;
uniform mat4 display_Matrix;
uniform bool display_HasColorTransform;
uniform vec2 display_TextureSize;

void main(void) {
    display_Alphav = display_Alpha;
    display_TextureCoordv = display_TextureCoord;
    if (display_HasColorTransform) {
        display_ColorMultiplierv = display_ColorMultiplier;
        display_ColorOffsetv = display_ColorOffset / 255.0;
    }
    gl_Position = display_Matrix * display_Position;
}
)";

// Texels count as premultiplied by alpha. The transform works on straight colour, so rgb is
// divided by alpha first and multiplied by the new alpha at the end: red 0.25 at alpha 0.5 is
// transformed as 0.5. The zero-alpha branch prevents a division by zero, and keeps empty texels
// empty even under a positive alpha offset.
const char* kFragment = R"(
varying float display_Alphav;
varying vec4 display_ColorMultiplierv;
varying vec4 display_ColorOffsetv;
varying vec2 display_TextureCoordv;
uniform bool display_HasColorTransform;
uniform vec2 display_TextureSize;
uniform sampler2D bitmap;

void main(void) {
    vec4 color = texture2D(bitmap, display_TextureCoordv);
    if (color.a == 0.0) {
        gl_FragColor = vec4(0.0, 0.0, 0.0, 0.0);
    } else if (display_HasColorTransform) {
        color = vec4(color.rgb / color.a, color.a);
        color = clamp(display_ColorOffsetv + color * display_ColorMultiplierv, 0.0, 1.0);
        gl_FragColor = vec4(color.rgb * color.a * display_Alphav, color.a * display_Alphav);
    } else {
        gl_FragColor = color * display_Alphav;
    }
}
)";

int componentsOf(const std::string& t) {
    if (t == "vec2" || t == "bvec2" || t == "ivec2") return 2;
    if (t == "vec3" || t == "bvec3" || t == "ivec3") return 3;
    if (t == "vec4" || t == "bvec4" || t == "ivec4" || t == "mat2") return 4;
    if (t == "mat3") return 9;
    if (t == "mat4") return 16;
    // Types not listed above, such as float, bool and int, count as one component.
    return 1;
}

// The sources as words and single punctuation characters, comments and preprocessor lines dropped.
std::vector<std::string> tokens(const std::string& src) {
    std::vector<std::string> out;
    size_t i = 0, n = src.size();
    // True while only blanks or comments have been seen on the line, so a '#' after other text is
    // kept as punctuation.
    bool lineStart = true;
    while (i < n) {
        char c = src[i];
        if (c == '\n') {
            lineStart = true;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '#' && lineStart) {
            while (i < n && src[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            while (i < n && src[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            size_t e = src.find("*/", i + 2);
            // An unclosed block comment swallows the rest of the source.
            i = e == std::string::npos ? n : e + 2;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            // Numbers are split at the point, so 1.0 gives "1", "." and "0"; initShader() only
            // needs whole names and array lengths.
            size_t b = i;
            while (i < n && (std::isalnum(static_cast<unsigned char>(src[i])) || src[i] == '_'))
                ++i;
            out.push_back(src.substr(b, i - b));
            lineStart = false;
        } else {
            out.push_back(std::string(1, c));
            ++i;
            lineStart = false;
        }
    }
    return out;
}

} // namespace

const char* GraphicsShader::defaultVertexSource() {
    return kVertex;
}
const char* GraphicsShader::defaultFragmentSource() {
    return kFragment;
}

void GraphicsShader::construct() {
    // Each source is filled in separately, so a shader may set one and keep the default for the
    // other.
    if (glVertexSource.empty()) glVertexSource = kVertex;
    if (glFragmentSource.empty()) glFragmentSource = kFragment;
    initShader();
}

GraphicsShader::~GraphicsShader() = default;

bool GraphicsShader::keepsOpaque(const ShaderCorner&) const {
    return false;
}

bool GraphicsShader::samplesAtTextureCoordinate() const {
    // Compares the text, not the pointers, so any change to either source gives false.
    return glVertexSource == kVertex && glFragmentSource == kFragment;
}

const char* GraphicsShader::plainFragmentSource(const ShaderCorner&) const {
    return nullptr;
}

void GraphicsShader::initShader() {
    parameters_.clear();
    inputs_.clear();
    bitmap = nullptr;
    ++sourceVersion_;
    // The vertex source goes first, so its declarations get the lower indices.
    for (const std::string* src : {&glVertexSource, &glFragmentSource}) {
        bool vertex = src == &glVertexSource;
        std::vector<std::string> t = tokens(*src);
        for (size_t k = 0; k + 2 < t.size(); ++k) {
            const std::string& qualifier = t[k];
            if (qualifier != "attribute" && qualifier != "uniform" && qualifier != "in") continue;
            // A qualifier must open a statement. This rejects function parameters such as "(in
            // vec2 p)", where "in" follows a bracket.
            if (k > 0 && t[k - 1] != ";" && t[k - 1] != "}" && t[k - 1] != "{") continue;
            size_t j = k + 1;
            if (t[j] == "lowp" || t[j] == "mediump" || t[j] == "highp") ++j;
            if (j + 1 >= t.size()) continue;
            std::string type = t[j], name = t[j + 1];
            size_t after = j + 2;
            int arrayLength = 1;
            // For "uniform float w[4];" the tokens after the name are "[", "4" and "]", giving
            // length 4. The length is kept at 1 or more, also where atoi finds no number.
            if (after + 2 < t.size() && t[after] == "[" && t[after + 2] == "]") {
                arrayLength = std::max(1, std::atoi(t[after + 1].c_str()));
                after += 3;
            }
            // Only a declaration that ends here is taken; one with an initialiser or a second name
            // after a comma is passed over.
            if (after >= t.size() || t[after] != ";") continue;
            if (name.rfind("display_", 0) == 0 || name.rfind("gl_", 0) == 0) continue;
            // "in" in a fragment program is a varying, not an input of ours.
            if (qualifier == "in" && !vertex) continue;
            // The first declaration wins: a uniform declared in both sources gets one entry, and
            // no name is in both lists.
            if (getParameter(name) || getInput(name)) continue;
            if (type == "sampler2D") {
                auto input = make<ShaderInput>();
                input->name = name;
                // Inputs are numbered apart from parameters, so a sampler leaves no gap in the
                // parameter indices.
                input->index = static_cast<int>(inputs_.size());
                inputs_.push_back(input);
                if (name == "bitmap") bitmap = input;
                continue;
            }
            Ref<ShaderParameter> p;
            if (type == "bool" || type.rfind("bvec", 0) == 0)
                p = make<ShaderParameterBool>();
            else if (type == "int" || type.rfind("ivec", 0) == 0)
                p = make<ShaderParameterInt>();
            else
                p = make<ShaderParameterFloat>();
            p->name = name;
            p->glType = type;
            // True for "attribute" and for "in" of the vertex source.
            p->isAttribute = qualifier != "uniform";
            p->components = componentsOf(type);
            p->arrayLength = arrayLength;
            // Taken before the push, so it equals the position in parameters_, which
            // ShaderCorner::values is indexed by.
            p->index = static_cast<int>(parameters_.size());
            parameters_.push_back(p);
        }
    }
}

Ref<ShaderParameter> GraphicsShader::getParameter(const std::string& name) const {
    for (const auto& p : parameters_)
        if (p->name == name) return p;
    return nullptr;
}

Ref<ShaderParameterFloat> GraphicsShader::floatParameter(const std::string& name) const {
    // Null both for an unknown name and for a parameter of another kind, such as a bool; the other
    // typed getters behave alike.
    return std::dynamic_pointer_cast<ShaderParameterFloat>(getParameter(name));
}

Ref<ShaderParameterBool> GraphicsShader::boolParameter(const std::string& name) const {
    return std::dynamic_pointer_cast<ShaderParameterBool>(getParameter(name));
}

Ref<ShaderParameterInt> GraphicsShader::intParameter(const std::string& name) const {
    return std::dynamic_pointer_cast<ShaderParameterInt>(getParameter(name));
}

Ref<ShaderInput> GraphicsShader::getInput(const std::string& name) const {
    for (const auto& i : inputs_)
        if (i->name == name) return i;
    return nullptr;
}

} // namespace display
