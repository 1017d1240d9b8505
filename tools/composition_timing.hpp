#pragma once
// The one timing of the default composition, shared by the tools that make its parts: the
// soundtrack's bars, the document's length and sections, and the 3D scene's keys all follow
// from these figures, so that a longer composition lengthens the music with it.
namespace composition_timing {

constexpr double BEATS_PER_MINUTE = 96.0;
constexpr double BEAT = 60.0 / BEATS_PER_MINUTE;  // seconds
constexpr double BAR = 4 * BEAT;                  // 2.5 s
// The 2D part: pictures, sparks, blur and scroller over the plasma.
constexpr int PICTURE_BARS = 24;
// The 3D part at the end: scenes in a layer over the plasma, the torus first, then a curved
// surface growing finer, one tessellation level a bar from 0 to 4.
constexpr int TORUS_BARS = 8;
constexpr int CURVE_LEVELS = 5;
constexpr int CURVE_BARS = CURVE_LEVELS;
// Last, a model that changes with the camera's distance as the camera dollies out and back.
constexpr int LOD_BARS = 4;
constexpr int SCENE_BARS = TORUS_BARS + CURVE_BARS + LOD_BARS;
constexpr int BARS = PICTURE_BARS + SCENE_BARS;

constexpr double LENGTH = BARS * BAR;              // 102.5 s
constexpr double SCENE_START = PICTURE_BARS * BAR;  // 60 s
constexpr double SCENE_LENGTH = SCENE_BARS * BAR;   // 42.5 s
constexpr double TORUS_LENGTH = TORUS_BARS * BAR;   // 20 s
constexpr double CURVE_START = SCENE_START + TORUS_LENGTH;  // 80 s
constexpr double LOD_START = CURVE_START + CURVE_BARS * BAR;  // 92.5 s

}  // namespace composition_timing
