#pragma once
// The default composition's scene of multi-pass nodes, built through the engine's classes:
// a red cube turning above a grey floor that mirrors it and takes its shadow, and beside it
// a white panel lit per pixel through a striped normal map, swinging about its vertical, and
// a dark blue plate whose highlight a gloss map lets through on its left half only, and
// behind them two walls crossing each other, drawn back to front through a partition tree;
// all seen from a room through a window into the hall, and through its open door beyond.
//
//   root "partition scene"       depth test, the sun, the lamp and the sky light
//     "rooms"                    ConvexRegionManager: the camera's room looks through a
//                                window into the hall, which looks through an open door
//                                into the gallery (a cyan wall) beside a closed door to the
//                                closet (a green wall, never drawn)
//       "hall contents"          the hall's representation:
//         "mirror floor"         PlanarReflection of the cube in the floor (reflectance
//                                0.4); holds the cube and the floor in its child slots
//           "cube"               mesh, red material, a keyframe controller turning it
//           "floor"              mesh, grey material, the y = 0 plane
//         "floor shadow"         PlanarShadow from the sun on the same floor, drawn after
//                                the mirror; its plane is "shadow mark", a copy of the floor
//                                that blends to nothing, so that it only marks the floor's
//                                pixels and the mirror image stays under the shadow
//           "shadow caster"      a second cube turning with the first, drawn over it (a
//                                part held by two such nodes would stay hidden for good)
//           "shadow mark"
//         "bump panel"           BumpMap (not modulated) of the panel with the normal map
//                                showing the document's picture `normal_map_file`
//           "panel"              mesh with coordinate sets 0 and B, white colours
//         "gloss map"            GlossMap of the plate with the picture `gloss_map_file`
//           "gloss plate"        mesh with a specular material only, facing the lamp
//         "crossing walls"       BspTree of two upright walls crossing each other, a blue
//                                and a yellow one, drawn back to front without the depth
//                                buffer
//     "partition camera"         camera node in front of the floor, above it
#include <cstdint>
#include <vector>

#include "engine/core/SmartPointer.hpp"
#include "engine/core/Vector3.hpp"
#include "engine/scene/CameraNode.hpp"
#include "engine/scene/Node.hpp"
#include "tools/composition_timing.hpp"

namespace partition_scene {

inline constexpr char NORMAL_MAP_FILE[] = "normal_map.png";
// The normal map: STRIPES vertical stripes across, the first (left) one encoding the
// panel's normal (0, 0, 1), the next a sideways direction (1, 0, 0), and so on in turn.
inline constexpr int NORMAL_MAP_SIZE = 64;
inline constexpr int STRIPES = 4;
inline constexpr char GLOSS_MAP_FILE[] = "gloss.png";
inline constexpr int GLOSS_MAP_SIZE = 32;
// The cube's turn repeats after this many seconds; the panel swings with it.
inline constexpr double LOOP_SECONDS = 4 * composition_timing::BAR;

// Where things stand, for the shot test: the cube's centre, its half size; the floor's
// half size (centred on the origin); the panel's centre and half size; the camera.
inline constexpr float CUBE_X = -1.2f, CUBE_Y = 1.3f, CUBE_Z = 0.3f, CUBE_HALF = 0.5f;
inline constexpr float FLOOR_HALF = 3.0f;
inline constexpr float PANEL_X = 2.1f, PANEL_Y = 1.3f, PANEL_Z = 0.5f, PANEL_HALF = 0.9f;
inline constexpr float EYE_X = 0.0f, EYE_Y = 2.6f, EYE_Z = 7.5f;
inline constexpr float TARGET_X = 0.0f, TARGET_Y = 0.6f, TARGET_Z = 0.0f;
// The gloss plate's centre and half size; it faces +z, up in the sky left of the cube.
inline constexpr float GLOSS_X = -2.3f, GLOSS_Y = 2.7f, GLOSS_Z = -1.5f, GLOSS_HALF = 0.6f;
// The crossing walls: their crossing on the floor, each wall's half length and height, and
// the colours of the first (blue) and the second (yellow).
inline constexpr float BSP_X = 0.0f, BSP_Z = -2.0f, BSP_HALF = 0.8f, BSP_HEIGHT = 1.2f;
inline constexpr float BSP_FIRST_R = 0.1f, BSP_FIRST_G = 0.3f, BSP_FIRST_B = 1.0f;
inline constexpr float BSP_SECOND_R = 1.0f, BSP_SECOND_G = 0.9f, BSP_SECOND_B = 0.1f;
// The rooms: the window between the camera's room and the hall, the plane between the hall
// and the two rooms behind it, the back walls there (their plane, height, colours).
inline constexpr float ROOM_WINDOW_Z = 4.0f, ROOMS_BACK_Z = -3.5f;
inline constexpr float BACK_WALL_Z = -4.5f, BACK_WALL_TOP = 3.0f;
inline constexpr float GALLERY_R = 0.1f, GALLERY_G = 0.9f, GALLERY_B = 0.9f;
inline constexpr float CLOSET_R = 0.1f, CLOSET_G = 0.9f, CLOSET_B = 0.1f;
// The sun's direction (not normalised here).
inline constexpr float SUN_X = 0.9f, SUN_Y = -1.0f, SUN_Z = -0.1f;

SmartPointer<Node> build(const char* normal_map_file = NORMAL_MAP_FILE,
                         const char* gloss_map_file = GLOSS_MAP_FILE);

// The gloss map as 8-bit RGBA samples, top row first: dark blue, opaque on the left half
// and clear on the right.
std::vector<uint8_t> gloss_map_rgba();

// The normal map as 8-bit RGB samples, top row first.
std::vector<uint8_t> normal_map_rgb();

// A camera node at `eye` looking at `target`, its up side towards +y (a camera looks along
// its node's -z axis), with a 50 degree field of view at 4:3.
SmartPointer<CameraNode> make_camera(const char* name, const Vector3& eye, const Vector3& target);

}  // namespace partition_scene
