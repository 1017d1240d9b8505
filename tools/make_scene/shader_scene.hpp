#pragma once
// The default composition's shader scene, built through the engine's own classes: two
// turning objects in front of one camera, each drawn by programs of its own.
//
//   root "shader scene"    depth test
//     "program ball"       sphere on the left drawn by a vertex and a pixel program (ARB,
//                          versions 9 and 10): the vertex program colours each vertex by its
//                          own normal, the pixel program multiplies that by the table's tint;
//                          it turns about the vertical, so a fixed pixel changes colour
//     "effect box"         box on the right drawn through the effect file EFFECT_FILE (two
//                          passes, its vertex program placed by the bound WorldViewProjection
//                          matrix; the second pass adds its colour onto the first's); it turns
//                          about a tilted axis
//     "shader camera"      camera node on the +z axis looking down -z at the origin
#include <string>

#include "engine/core/SmartPointer.hpp"
#include "engine/scene/Node.hpp"
#include "tools/composition_timing.hpp"

namespace shader_scene {

// The document's effect file the box's state names, by its file name.
inline constexpr char EFFECT_FILE[] = "shader_box.cgfx";
inline constexpr char BALL_NAME[] = "program ball";
inline constexpr char BOX_NAME[] = "effect box";
inline constexpr char CAMERA_NAME[] = "shader camera";

// The pixel program's tint, a stored constant of the ball's pixel table (register 0).
inline constexpr float BALL_TINT[4] = {1.0f, 0.75f, 0.5f, 1.0f};
// The effect's two pass colours; the box shows their sum.
inline constexpr float BOX_BASE[4] = {0.55f, 0.1f, 0.35f, 1.0f};
inline constexpr float BOX_ADDED[4] = {0.25f, 0.5f, 0.1f, 1.0f};

// Both objects turn once in this many seconds of scene time (four bars of the music).
inline constexpr double TURN_SECONDS = 4 * composition_timing::BAR;

// The effect file's text: the box's two passes.
std::string effect_text();

SmartPointer<Node> build(const char* effect_file = EFFECT_FILE);

}  // namespace shader_scene
