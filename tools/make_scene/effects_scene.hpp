#pragma once
// The default composition's scene of procedural effects, built through the engine's own
// classes: eight small set pieces in a four by two grid facing one camera, each drawn by one
// kind of effect (two for the curves). The scene has no backdrop: the plasma shows between
// the pieces.
//
//   top row, left to right
//     "sprite cloud"   glowing orange sprites on the corners of a turning cube stored with
//                      duplicated vertices, added onto what is behind them
//     "flare stream"   a stream of cyan flares flowing to the right, each flare growing and
//                      fading along the stream through its own width and alpha keys
//     "box relief"     red boxes raised from the relief picture's alpha, lit by the sun,
//                      their height keyed up and down
//     "comet"          a yellow sprite on a mesh moved round a loop, with a blended trail
//   bottom row
//     "blobs"          five green metaballs keyed to merge in the middle and part again
//     "urchin"         a turning violet sphere with spikes, culling off
//     "curves"         a cone of white curves growing from nothing and one wandering line
//     "scroller"       the stripes picture scrolled and turned by the texture transformer
#include "engine/core/SmartPointer.hpp"
#include "engine/scene/Node.hpp"
#include "tools/composition_timing.hpp"

namespace effects_scene {

// The document's pictures the scene shows, by file name: a white glow fading to a
// transparent rim, a relief whose alpha is the height, and diagonal stripes.
inline constexpr char GLOW_FILE[] = "glow.png";
inline constexpr char RELIEF_FILE[] = "relief.png";
inline constexpr char STRIPES_FILE[] = "stripes.png";

// The camera looks down -z at the grid from this distance, with a 50 degree field of view
// and a 4:3 frame.
inline constexpr float CAMERA_DISTANCE = 18.0f;
// The grid's cell centres: columns at x = COLUMN[i], rows at y = +ROW (top) and -ROW.
inline constexpr float COLUMN[4] = {-5.4f, -1.8f, 1.8f, 5.4f};
inline constexpr float ROW = 2.6f;

// The blobs merge at this time of the scene's clock and are apart at its start and end.
inline constexpr float MERGE_SECONDS = float(composition_timing::EFFECTS_LENGTH / 2);

SmartPointer<Node> build();

}  // namespace effects_scene
