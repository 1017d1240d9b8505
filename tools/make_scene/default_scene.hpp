#pragma once
// The default composition's 3D scene, built through the engine's own classes and saved as an
// engine stream file: a textured torus tumbling and bobbing above a ground plate, lit by a
// directional and an ambient light, seen by two perspective cameras.
//
//   root "default scene"   depth test, the two lights, the torus texture (showing the
//                          document's picture `image_file`)
//     "torus"              mesh with its model effect and a white material; a keyframe
//                          controller turns it a quarter turn and lifts or lowers it each
//                          bar, looping every four bars
//     "ground plate"       mesh with its model effect, a blue material and no texture
//     "front camera"       camera node in front of the torus, slightly above it
//     "high camera"        camera node to the side, looking down more steeply
//   and, around the torus, small pieces animated by exported tracks of every kind (keys on
//   the 1/32 s grid, looping every four bars):
//     "hopper"             white cube on the left, a 3-vector track moving it
//     "spinner"            white cube on the right, a quaternion track with TCB keys
//                          turning it
//     "tumbler"            white cube at the back left, an Euler track of three angle tracks
//                          turning it
//     "beacon"             cube at the back left whose material "beacon paint" a colour
//                          track shades from white to yellow
//     "blinker"            yellow cube at the back right, a one-byte track switching its
//                          visibility each bar
//     "diamond"            white double pyramid that a morph track blends between a flat
//                          and a tall shape
#include <cmath>
#include <initializer_list>
#include <vector>

#include "engine/core/SmartPointer.hpp"
#include "engine/core/Vector3.hpp"
#include "engine/scene/AmbientLight.hpp"
#include "engine/scene/CameraNode.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/KeyframeController.hpp"
#include "engine/scene/LightState.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/TriMesh.hpp"
#include "engine/scene/ZBufferState.hpp"
#include "tools/composition_timing.hpp"

namespace default_scene {

// The document's picture the torus shows, by its file name.
inline constexpr char IMAGE_FILE[] = "tiles.png";
// The torus texture: the group its "Image" parameter is published under.
inline constexpr char TEXTURE_NAME[] = "torus skin";
inline constexpr char TORUS_NAME[] = "torus";
inline constexpr char PLATE_NAME[] = "ground plate";
// In the order the scene holds them: camera 0 and camera 1.
inline constexpr char FRONT_CAMERA_NAME[] = "front camera";
inline constexpr char HIGH_CAMERA_NAME[] = "high camera";
// The animated pieces, and the names their tracks publish under (the group is the animated
// object's name, the parameter the track's name).
inline constexpr char HOPPER_NAME[] = "hopper";
inline constexpr char HOPPER_TRACK[] = "hop";
inline constexpr char SPINNER_NAME[] = "spinner";
inline constexpr char TUMBLER_NAME[] = "tumbler";
inline constexpr char BEACON_NAME[] = "beacon";
inline constexpr char BEACON_PAINT_NAME[] = "beacon paint";
inline constexpr char BEACON_TRACK[] = "glow";
inline constexpr char BLINKER_NAME[] = "blinker";
inline constexpr char BLINKER_TRACK[] = "blink";
inline constexpr char DIAMOND_NAME[] = "diamond";
// Where the pieces the composition re-keys stand (their exported tracks keep them there).
inline constexpr float HOPPER_PLACE[3] = {-2.1f, 0.3f, 0.5f};

// The animation repeats after this many seconds of scene time (four bars of the music).
inline constexpr double LOOP_SECONDS = 4 * composition_timing::BAR;

SmartPointer<Node> build(const char* image_file = IMAGE_FILE);

// The curved scene: a vase turning slowly about its upright axis, lit yellow over no
// background of its own, made of Bezier patches of every kind: a body of four cubic
// cylinder patches (a round wall, straight up and down), a neck of four quadratic cylinder
// patches narrowing above it, and under it an octagonal foot: a bicubic square in the middle,
// four biquadratic strips along its sides and triangles (two quadratic, two cubic) at its
// corners. Five Bezier meshes hold the same patches and control points at tessellation levels
// 0 to 4; a one-byte track on each shows it during its bar only (level L in bar L), so the
// vase grows rounder with the music.
//   root "curved scene"    depth test, a light from the camera's side and an ambient light
//     "vase"               node with the keyframe controller that turns it a quarter turn
//                          every CURVE_TURN_SECONDS, looping
//       "curve level 0".."curve level 4"   the meshes, each with its track "show"
//     "curve camera"       camera node on the z axis looking at the origin
inline constexpr char CURVE_CAMERA_NAME[] = "curve camera";
inline constexpr char CURVE_TRACK[] = "show";
inline constexpr char VASE_NAME[] = "vase";
// "curve level <level>".
const char* curve_level_name(int level);
// The body: radius, the heights of its lower and upper rim, and the angle (in degrees, from
// the x axis towards the z axis) of its first seam; the seams follow a quarter turn apart.
inline constexpr float CURVE_RADIUS = 1.0f;
inline constexpr float CURVE_BODY_LOW = -0.7f, CURVE_BODY_HIGH = 0.5f;
inline constexpr float CURVE_SEAM_DEGREES = 54.6f;
// A cubic quarter circle's inner control points lie this far along the tangents (times the
// radius).
inline constexpr float CURVE_HANDLE = 0.5523f;
// Control point i (0 to 3) of the body's cubic patch `patch` (0 to 3) along its rim at height
// y: the patch runs from seam `patch` to the next one.
inline Vector3 curve_body_control(int patch, int i, float y) {
  const float from = (CURVE_SEAM_DEGREES + 90.0f * float(patch)) * 3.14159265f / 180.0f;
  const float to = from + 3.14159265f / 2.0f;
  const float r = CURVE_RADIUS, h = CURVE_HANDLE * CURVE_RADIUS;
  switch (i) {
    case 0: return Vector3(r * std::cos(from), y, r * std::sin(from));
    case 1: return Vector3(r * std::cos(from) - h * std::sin(from), y,
                           r * std::sin(from) + h * std::cos(from));
    case 2: return Vector3(r * std::cos(to) + h * std::sin(to), y,
                           r * std::sin(to) - h * std::cos(to));
    default: return Vector3(r * std::cos(to), y, r * std::sin(to));
  }
}
// The vase turns a quarter turn about the y axis (the way Quaternion::FromAngleAxis turns)
// in this many seconds, from no turn at its scene time 0.
inline constexpr double CURVE_TURN_SECONDS = 4 * composition_timing::BAR;
// The camera's place on the z axis and its field of view across the picture's width.
inline constexpr float CURVE_CAMERA_DISTANCE = 6.0f;
inline constexpr float CURVE_FIELD_OF_VIEW = 50.0f;

SmartPointer<Node> build_curve();

// The distance scene: a distance level-of-detail node with three tori facing the camera
// (fine and yellow near, coarser and cyan further, coarsest and violet far), seen by a camera
// on the z axis that dollies from LOD_NEAR to LOD_FAR in two bars and back in two more.
//   root "distance scene"  depth test, a light from the camera's side, an ambient light
//     "lod"                the level-of-detail node: "lod near" below LOD_NEAR_EDGE,
//                          "lod middle" below LOD_FAR_EDGE, "lod far" beyond
//     "spray"              white particles at x = -+LOD_SPRAY_X on rows 0 and -+0.45,
//                          drifting outwards at LOD_SPRAY_SPEED per second, anew every
//                          four bars
//     "arm"                a red skinned two-bone arm above the tori, in front of them,
//                          whose hand the solver takes to a goal moving from LOD_GOAL_HIGH
//                          to LOD_GOAL_LOW in two bars and back in two; a spot light at
//                          LOD_SPOT_PLACE is aimed at the hand
//     "dolly camera"
inline constexpr char LOD_CAMERA_NAME[] = "dolly camera";
inline constexpr char LOD_SPRAY_NAME[] = "spray";
inline constexpr float LOD_SPRAY_X = 1.9f, LOD_SPRAY_SIZE = 0.15f, LOD_SPRAY_SPEED = 0.15f;
inline constexpr float LOD_NEAR = 5.0f, LOD_FAR = 14.0f;
inline constexpr float LOD_NEAR_EDGE = 7.0f, LOD_FAR_EDGE = 11.0f;
// The tori's ring radius (the middle of their tube) and the tube's radius.
inline constexpr float LOD_RING = 1.0f, LOD_TUBE = 0.42f;
inline constexpr char LOD_ARM_NAME[] = "arm";
inline constexpr float LOD_BONE = 0.9f, LOD_PALM = 0.2f, LOD_ARM_WIDTH = 0.2f;
inline const Vector3 LOD_SHOULDER{-1.2f, 0.9f, 1.5f};
inline const Vector3 LOD_GOAL_HIGH{0.4f, 1.1f, 1.5f}, LOD_GOAL_LOW{0.4f, 0.6f, 1.5f};
inline const Vector3 LOD_SPOT_PLACE{0.4f, 0.9f, 4.0f};
inline constexpr float LOD_SPOT_ANGLE = 6.0f;

SmartPointer<Node> build_distance();

// The scene written by the engine stream, with its header line; false when it cannot be.
bool save(Node* root, const char* path);

// The parts every scene of the composition is lit and depth-tested with: the depth test on
// with writes (less or equal); a directional light along `direction` (normalised here); an
// ambient light; and the light state holding the given lights in their order.
ZBufferState* make_depth_test();
DirectionalLight* make_sun(const char* name, Vector3 direction, ColorRGB diffuse, ColorRGB specular = {});
AmbientLight* make_sky(const char* name, ColorRGB ambient);
LightState* make_lights(std::initializer_list<Light*> lights);

// A camera node at `eye` looking at `target`, its up side towards +y (a free camera looks
// along its node's -z axis with the node's y axis up), with a 50 degree field of view at 4:3
// from 0.5 to `farDistance`.
SmartPointer<CameraNode> make_camera(const char* name, const Vector3& eye, const Vector3& target,
                                     float farDistance = 100.0f);

// A cube of half size `half` about its centre, four vertices a face with the face's normal,
// counter-clockwise seen from outside.
SmartPointer<TriMesh> make_cube(const char* name, float half);

// A controller moving its object through `places` at even times over `seconds`, turned by
// `turn` throughout, at scale 1, with the given repeat rule.
KeyframeController* make_path(const char* name, const std::vector<Vector3>& places, const Quaternion& turn,
                              double seconds, Controller::RepeatType repeat);

}  // namespace default_scene
