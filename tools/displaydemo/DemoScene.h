#pragma once
// A fixed scene that exercises the display renderer: a PNG bitmap, a rotated and scaled sprite
// inside a rotated scroll rectangle, a drawQuads batch with per-quad alpha and colour
// transforms, a gradient shape, polygons, textured triangles and a colour-transformed container.

#include <string>

#include "platform/display/GraphicsShader.h"
#include "platform/display/Stage.h"

namespace displaydemo {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// tilePng: a small PNG used as the bitmap of the scene.
Ref<display::Stage> buildScene(const std::string& tilePng);

// The engine's sprite shader: per-corner alpha and colour transform attributes.
Ref<display::GraphicsShader> makeQuadShader();

} // namespace displaydemo
