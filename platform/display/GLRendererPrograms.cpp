// The renderer's own programs (fills, solid colours, bitmaps) and those built for shaders.

#include "platform/display/GLRendererState.h"

namespace display {

namespace {

const char* kVertexPrefix =
    "#version 330 core\n#define attribute in\n#define varying out\n#define texture2D texture\n";
const char* kFragmentPrefix = "#version 330 core\n#define varying in\n#define texture2D texture\n"
                              "out vec4 display_FragColor;\n#define gl_FragColor display_FragColor\n";

const char* kFillVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUV;
uniform mat4 uMatrix;
out vec2 vFill;
void main() {
    vFill = aUV;
    gl_Position = uMatrix * vec4(aPosition, 0.0, 1.0);
}
)";

const char* kFillFragment = R"(#version 330 core
in vec2 vFill;
out vec4 fragColor;
uniform int uMode; // 0 solid, 1 linear gradient, 2 radial gradient, 3 bitmap
uniform vec4 uColor;
uniform sampler2D uTexture;
uniform vec4 uMul;
uniform vec4 uOff;
void main() {
    vec4 c;
    if (uMode == 0) {
        c = uColor;
    } else {
        if (uMode == 3) {
            c = texture(uTexture, vFill);
        } else {
            float t = uMode == 1 ? (vFill.x + 819.2) / 1638.4 : length(vFill) / 819.2;
            c = texture(uTexture, vec2((clamp(t, 0.0, 1.0) * 255.0 + 0.5) / 256.0, 0.5));
        }
        c = c.a > 0.0 ? vec4(c.rgb / c.a, c.a) : vec4(0.0);
    }
    c = clamp(c * uMul + uOff, 0.0, 1.0);
    fragColor = vec4(c.rgb * c.a, c.a);
}
)";

// Solid fills and the stencil passes: one colour, premultiplied and with the colour transform
// applied before the draw. A software rasteriser runs this far faster than the fill program
// above, whose other branches it cannot skip.
const char* kSolidFragment = R"(#version 330 core
out vec4 fragColor;
uniform vec4 uColor;
void main() {
    fragColor = uColor;
}
)";

// Bitmap runs without a colour transform: the default shader's work for them alone. The
// driver sets up and interpolates only the values these read, where the default program
// carries its colour transform varyings through every triangle; the pixels are the same.
const char* kBitmapVertex = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec2 aUV;
layout(location = 2) in float aAlpha;
uniform mat4 uMatrix;
out vec2 vUV;
out float vAlpha;
void main() {
    vAlpha = aAlpha;
    vUV = aUV;
    gl_Position = uMatrix * aPosition;
}
)";

const char* kBitmapFragment = R"(#version 330 core
in vec2 vUV;
in float vAlpha;
out vec4 fragColor;
uniform sampler2D uTexture;
void main() {
    vec4 color = texture(uTexture, vUV);
    if (color.a == 0.0) {
        fragColor = vec4(0.0, 0.0, 0.0, 0.0);
    } else {
        fragColor = color * vAlpha;
    }
}
)";

// Removes a #version line: the prefix brings its own.
std::string withoutVersion(const std::string& src) {
    std::string out = src;
    size_t at = out.find("#version");
    if (at != std::string::npos) {
        size_t end = out.find('\n', at);
        out.replace(at, end == std::string::npos ? out.size() - at : end - at, "");
    }
    return out;
}

GLuint compile(GLenum type, const std::string& source, std::string& log) {
    GLuint sh = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(sh, 1, &text, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048] = {};
        glGetShaderInfoLog(sh, sizeof buf, nullptr, buf);
        log = buf;
        glDeleteShader(sh);
        return 0;
    }
    return sh;
}

GLuint link(const std::string& vs, const std::string& fs, std::string& log) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, log);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, log);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    // Position first: a generic attribute 0 that is no array sends the driver down a slow path.
    glBindAttribLocation(p, 0, "display_Position");
    glBindAttribLocation(p, 1, "display_TextureCoord");
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[2048] = {};
        glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
        log = buf;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

} // namespace

void GLRenderer::init() {
    if (s_->ready) return;
    if (epoxy_gl_version() < 33) throw Error("The display renderer needs an OpenGL 3.3 context");
    s_->generation = gl::newGeneration();
    glGenVertexArrays(1, &s_->vao);
    glGenBuffers(1, &s_->vbo);
    glGenBuffers(1, &s_->ibo);
    glGenBuffers(1, &s_->replayVbo);
    glBindVertexArray(s_->vao);
    glBindBuffer(GL_ARRAY_BUFFER, s_->arrayBuffer = s_->vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_->ibo);
    glGenSamplers(4, &s_->samplers[0][0]);
    for (int lin = 0; lin < 2; ++lin)
        for (int rep = 0; rep < 2; ++rep) {
            GLuint smp = s_->samplers[lin][rep];
            GLint f = lin ? GL_LINEAR : GL_NEAREST, w = rep ? GL_REPEAT : GL_CLAMP_TO_EDGE;
            glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, f);
            glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, f);
            glSamplerParameteri(smp, GL_TEXTURE_WRAP_S, w);
            glSamplerParameteri(smp, GL_TEXTURE_WRAP_T, w);
        }
    std::string log;
    s_->fillProgram = link(kFillVertex, kFillFragment, log);
    if (!s_->fillProgram) throw Error("Cannot build the fill program: " + log);
    GLuint p = s_->fillProgram;
    s_->fMatrix = glGetUniformLocation(p, "uMatrix");
    s_->fMode = glGetUniformLocation(p, "uMode");
    s_->fColor = glGetUniformLocation(p, "uColor");
    s_->fTexture = glGetUniformLocation(p, "uTexture");
    s_->fMul = glGetUniformLocation(p, "uMul");
    s_->fOff = glGetUniformLocation(p, "uOff");
    s_->solidProgram = link(kFillVertex, kSolidFragment, log);
    if (!s_->solidProgram) throw Error("Cannot build the solid fill program: " + log);
    s_->sMatrix = glGetUniformLocation(s_->solidProgram, "uMatrix");
    s_->sColor = glGetUniformLocation(s_->solidProgram, "uColor");
    s_->bitmapProgram = link(kBitmapVertex, kBitmapFragment, log);
    if (!s_->bitmapProgram) throw Error("Cannot build the bitmap program: " + log);
    s_->bMatrix = glGetUniformLocation(s_->bitmapProgram, "uMatrix");
    s_->bTexture = glGetUniformLocation(s_->bitmapProgram, "uTexture");
    s_->defaultShader = make<GraphicsShader>();
    s_->ready = true;
}

ProgramInfo* GLRenderer::programFor(const GraphicsShader& shader, const char* plainFragment) {
    std::shared_ptr<void>& slot = plainFragment ? shader.plainProgramInfo : shader.programInfo;
    auto bound = std::static_pointer_cast<ShaderBinding>(slot);
    if (bound && bound->generation == s_->generation && bound->sourceVersion == shader.sourceVersion() &&
        bound->plainFragment == plainFragment)
        return bound->info->failed ? nullptr : bound->info.get();
    // Shaders with the same sources share one program: every graphic of a game may carry its
    // own instance of the same sprite shader. Same sources also mean the same parameters.
    std::string key = shader.glVertexSource;
    key.push_back('\0');
    key += plainFragment ? plainFragment : shader.glFragmentSource;
    std::shared_ptr<ProgramInfo>& cached = s_->programsBySource[key];
    if (!cached) cached = buildProgram(shader, plainFragment);
    bound = std::make_shared<ShaderBinding>();
    bound->info = cached;
    bound->generation = s_->generation;
    bound->sourceVersion = shader.sourceVersion();
    bound->plainFragment = plainFragment;
    slot = bound;
    return cached->failed ? nullptr : cached.get();
}

// The shader's plain fragment source for the batch's recorded values, if it has one.
const char* GLRenderer::plainFragmentFor(const GraphicsShader& shader, const Graphics::ShaderState& state) {
    s_->batchValues.read(shader, state);
    ShaderCorner corner;
    corner.values = s_->batchValues.values;
    return shader.plainFragmentSource(corner);
}

std::shared_ptr<ProgramInfo> GLRenderer::buildProgram(const GraphicsShader& shader, const char* plainFragment) {
    auto info = std::make_shared<ProgramInfo>();
    ++programsBuilt;
    std::string log;
    GLuint p = link(kVertexPrefix + withoutVersion(shader.glVertexSource),
                    kFragmentPrefix + withoutVersion(plainFragment ? plainFragment : shader.glFragmentSource), log);
    if (!p) {
        // Reported once per source text; the batches of such shaders are skipped.
        TRACE("shader program failed: ", log);
        info->failed = true;
        return info;
    }
    s_->programs.insert(p);
    info->program = p;
    info->position = glGetAttribLocation(p, "display_Position");
    info->texCoord = glGetAttribLocation(p, "display_TextureCoord");
    info->alpha = glGetAttribLocation(p, "display_Alpha");
    info->colorMultiplier = glGetAttribLocation(p, "display_ColorMultiplier");
    info->colorOffset = glGetAttribLocation(p, "display_ColorOffset");
    info->matrix = glGetUniformLocation(p, "display_Matrix");
    info->hasColorTransform = glGetUniformLocation(p, "display_HasColorTransform");
    info->textureSize = glGetUniformLocation(p, "display_TextureSize");
    for (const auto& prm : shader.parameters())
        info->parameter.push_back(prm->isAttribute ? glGetAttribLocation(p, prm->name.c_str())
                                                   : glGetUniformLocation(p, prm->name.c_str()));
    for (const auto& in : shader.inputs())
        info->sampler.push_back(glGetUniformLocation(p, in->name.c_str()));
    return info;
}

} // namespace display
