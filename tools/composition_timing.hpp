#pragma once
// The one timing of the default composition, shared by the tools that make its parts: the
// soundtrack's bars, the document's length and sections, and the 3D scenes' keys all follow
// from these figures, so that a longer composition lengthens the music with it. Each section
// starts where the one before it ends.
namespace composition_timing {

constexpr double BEATS_PER_MINUTE = 96.0;
constexpr double BEAT = 60.0 / BEATS_PER_MINUTE;  // seconds
constexpr double BAR = 4 * BEAT;                  // 2.5 s

// The 2D part: pictures, sparks, blur and scroller over the plasma.
constexpr int PICTURE_BARS = 24;
// The 3D sections after it, each with scenes in a layer over the plasma.
// First the scene section: the torus among pieces animated by tracks of every kind, then a
// curved surface growing finer, one tessellation level a bar from 0 to 4, then a model that
// changes with the camera's distance as the camera dollies out and back;
constexpr int TORUS_BARS = 8;
constexpr int CURVE_LEVELS = 5;
constexpr int CURVE_BARS = CURVE_LEVELS;
constexpr int LOD_BARS = 4;
constexpr int SCENE_BARS = TORUS_BARS + CURVE_BARS + LOD_BARS;
// the procedural effects;
constexpr int EFFECTS_BARS = 8;
// binary space partitions, portals, a mirror, a shadow, bump and gloss maps;
constexpr int PARTITION_BARS = 8;
// continuous level of detail and a terrain flight;
constexpr int DETAIL_BARS = 6;
// vertex and pixel programs and an effect file.
constexpr int SHADER_BARS = 6;
constexpr int BARS = PICTURE_BARS + SCENE_BARS + EFFECTS_BARS + PARTITION_BARS + DETAIL_BARS + SHADER_BARS;

constexpr double LENGTH = BARS * BAR;  // 172.5 s

constexpr double SCENE_START = PICTURE_BARS * BAR;  // 60 s
constexpr double SCENE_LENGTH = SCENE_BARS * BAR;   // 42.5 s
constexpr double SCENE_END = SCENE_START + SCENE_LENGTH;
constexpr double TORUS_LENGTH = TORUS_BARS * BAR;             // 20 s
constexpr double CURVE_START = SCENE_START + TORUS_LENGTH;    // 80 s
constexpr double LOD_START = CURVE_START + CURVE_BARS * BAR;  // 92.5 s
constexpr double EFFECTS_START = SCENE_END;  // 102.5 s
constexpr double EFFECTS_LENGTH = EFFECTS_BARS * BAR;
constexpr double EFFECTS_END = EFFECTS_START + EFFECTS_LENGTH;
constexpr double PARTITION_START = EFFECTS_END;  // 122.5 s
constexpr double PARTITION_LENGTH = PARTITION_BARS * BAR;
constexpr double PARTITION_END = PARTITION_START + PARTITION_LENGTH;
constexpr double DETAIL_START = PARTITION_END;  // 142.5 s
constexpr double DETAIL_LENGTH = DETAIL_BARS * BAR;
constexpr double DETAIL_END = DETAIL_START + DETAIL_LENGTH;
constexpr double SHADER_START = DETAIL_END;  // 157.5 s
constexpr double SHADER_LENGTH = SHADER_BARS * BAR;
constexpr double SHADER_END = SHADER_START + SHADER_LENGTH;
static_assert(LOD_START + LOD_BARS * BAR == SCENE_END, "the scene section's parts fill it");
static_assert(SHADER_END == LENGTH, "the sections fill the composition");

}  // namespace composition_timing
