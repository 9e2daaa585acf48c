/*
 * Displaces the texture coordinate by a sine wave before the bitmap is sampled. The phase is a
 * coordinate times uFrequency plus uTime times uSpeed, and uWaveAmplitude scales the result in
 * texture coordinates. For pattern 0 with frequency 10, speed 2, time 0.5 and amplitude 0.01, a
 * pixel at y 0.1 has phase 1 + 1 = 2, and sin(2) is about 0.909, so it samples about 0.0091
 * further along x. The pattern numbers in the fragment program repeat the constants of the class,
 * so both lists must change together.
 */
#include "source/WiggleShader.h"

namespace {

// The patterns are tested in order and the first match applies; any other value leaves the
// coordinate alone. The flag's two offsets both come from the undisplaced coordinate.
const char* kFragment = R"(
varying vec2 display_TextureCoordv;
uniform sampler2D bitmap;
uniform float uTime;
uniform int effectType;
uniform float uSpeed;
uniform float uFrequency;
uniform float uWaveAmplitude;

const int EFFECT_TYPE_DREAMY = 0;
const int EFFECT_TYPE_WAVY = 1;
const int EFFECT_TYPE_HEAT_WAVE_HORIZONTAL = 2;
const int EFFECT_TYPE_HEAT_WAVE_VERTICAL = 3;
const int EFFECT_TYPE_FLAG = 4;

vec2 sineWave(vec2 pt) {
    float t = uTime * uSpeed;
    float x = 0.0;
    float y = 0.0;
    if (effectType == EFFECT_TYPE_DREAMY) {
        x = sin(pt.y * uFrequency + t) * uWaveAmplitude;
    } else if (effectType == EFFECT_TYPE_WAVY) {
        y = sin(pt.x * uFrequency + t) * uWaveAmplitude;
    } else if (effectType == EFFECT_TYPE_HEAT_WAVE_HORIZONTAL) {
        x = sin(pt.x * uFrequency + t) * uWaveAmplitude;
    } else if (effectType == EFFECT_TYPE_HEAT_WAVE_VERTICAL) {
        y = sin(pt.y * uFrequency + t) * uWaveAmplitude;
    } else if (effectType == EFFECT_TYPE_FLAG) {
        x = sin(pt.x * uFrequency + 5.0 * pt.y + t) * uWaveAmplitude;
        y = sin(pt.y * uFrequency + 10.0 * pt.x + t) * uWaveAmplitude;
    }
    return vec2(pt.x + x, pt.y + y);
}

void main(void) {
    gl_FragColor = texture2D(bitmap, sineWave(display_TextureCoordv));
}
)";

} // namespace

// The fragment source is set before the base class is constructed, and the parameters are fetched
// after it. Each name passed here must match a uniform declared in kFragment.
void WiggleShader::construct() {
    glFragmentSource = kFragment;
    NxGraphicsShader::construct();
    uTime = floatParameter("uTime");
    effectType = intParameter("effectType");
    uSpeed = floatParameter("uSpeed");
    uFrequency = floatParameter("uFrequency");
    uWaveAmplitude = floatParameter("uWaveAmplitude");
}

// The pattern constants are not registered here, so a caller working by field name selects a
// pattern by its number, 0 to 4.
RT_REFLECT(WiggleShader, "WiggleShader", NxGraphicsShader) {
    r.field("uTime", &WiggleShader::uTime);
    r.field("effectType", &WiggleShader::effectType);
    r.field("uSpeed", &WiggleShader::uSpeed);
    r.field("uFrequency", &WiggleShader::uFrequency);
    r.field("uWaveAmplitude", &WiggleShader::uWaveAmplitude);
    r.factory();
}
