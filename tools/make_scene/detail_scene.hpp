#pragma once
// The default composition's two scenes of levels of detail, built through the engine's
// classes.
//
// The CLOD scene: a bumpy orange ball of 20 000 triangles, reduced once by the collapse
// builder, drawn by five CLOD meshes at about 100, 50, 25, 12 and 5 % of its triangles under
// a distance switch, while a keyframed camera dollies out from it and back; the farther the
// camera, the coarser the mesh drawn.
//   root "clod scene"     depth test, sun and sky, an orange material
//     "clod levels"       DlodNode: child i drawn for camera distances in its band
//       "clod level 0..4" ClodMesh sharing the ball's vertex arrays, each with its own
//                         index array and target record
//     "clod camera"       camera node on a dolly
//
// The terrain scene: one terrain page of 129 x 129 fractal heights wearing the document's
// picture `terrain_file` (drawn from the same heights by terrain_rgb), under a node that
// turns its z-up grid into the scene's y-up frame, and a camera flying low over it, kept
// above the ground.
//   root "terrain scene"  depth test, sun and sky
//     "terrain frame"     turns model (x, y, height) into world (x, height, -y)
//       "terrain page"    TerrainPage with the picture's texture and a white material
//     "flight camera"     camera node on a keyframed path
#include <cstdint>
#include <vector>

#include "engine/core/SmartPointer.hpp"
#include "engine/scene/Node.hpp"
#include "tools/composition_timing.hpp"

namespace detail_scene {

inline constexpr char TERRAIN_FILE[] = "terrain.png";
inline constexpr int TERRAIN_SIZE = 129;
inline constexpr int TERRAIN_PICTURE_SIZE = 128;
inline constexpr float TERRAIN_SPACING = 0.5f;
inline constexpr float TERRAIN_TOP = 9.0f;

// Each scene plays for half the section.
inline constexpr double SCENE_SECONDS = composition_timing::DETAIL_LENGTH / 2;
// The CLOD camera's distance from the ball: near at the start and the end, far halfway.
inline constexpr float DOLLY_NEAR = 3.2f, DOLLY_FAR = 30.0f;
// The triangles of the full ball, and the share each level keeps, in percent.
inline constexpr int BALL_TRIANGLES = 20000;
inline constexpr int LEVEL_PERCENT[5] = {100, 50, 25, 12, 5};

SmartPointer<Node> build_clod();
SmartPointer<Node> build_terrain(const char* terrain_file = TERRAIN_FILE);

// The page's heights (fixed seed), size * size samples, row by row along model y.
std::vector<uint16_t> terrain_heights();
// The terrain's picture as 8-bit RGB samples, top row first: coloured by height from green
// valleys over brown slopes to white tops, shaded by the slope towards the sun.
std::vector<uint8_t> terrain_rgb();

}  // namespace detail_scene
