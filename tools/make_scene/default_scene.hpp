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
#include "engine/core/SmartPointer.hpp"
#include "engine/scene/Node.hpp"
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

// The animation repeats after this many seconds of scene time (four bars of the music).
inline constexpr double LOOP_SECONDS = 4 * composition_timing::BAR;

SmartPointer<Node> build(const char* image_file = IMAGE_FILE);

// The scene written by the engine stream, with its header line; false when it cannot be.
bool save(Node* root, const char* path);

}  // namespace default_scene
