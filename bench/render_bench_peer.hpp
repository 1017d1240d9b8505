// The peer engine's side of the renderer benchmark: the same grid, texture, light and
// material drawn by Irrlicht in a device window and context of its own. Its headers stay
// in render_bench_peer.cpp, which is built only when the library is found
// (BENCH_HAS_PEER); this header includes neither them nor GL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// What the peer draws. Arrays are the benchmark's own, tightly packed: three floats a
// position and a normal, two a texture coordinate, three indices a triangle.
struct PeerSceneC {
  int width = 0, height = 0;
  const float* positions = nullptr;
  const float* normals = nullptr;
  const float* texcoords = nullptr;
  int vertex_count = 0;
  const int32_t* indices = nullptr;
  int index_count = 0;
  std::string texture_path;  // the PNG file the benchmark's own side imports as well
  float eye[3] = {}, target[3] = {}, up[3] = {};
  float fov_y_degrees = 45.0f, near_distance = 0.1f, far_distance = 100.0f;
  float clear_colour[3] = {};
  // A directional light shining along `light_direction`.
  float light_direction[3] = {};
  float light_ambient[3] = {}, light_diffuse[3] = {};
  float material_ambient[3] = {}, material_diffuse[3] = {};
};

class PeerC;

// Opens the peer's device window (its context current afterwards) and builds the scene in
// it; null, with the reason in `error`, when the device or its OpenGL driver cannot be made.
PeerC* open_peer(const PeerSceneC& scene, std::string& error);
// The library, its renderer string and whether it draws from buffer objects.
std::string describe_peer(PeerC* peer);
// Makes the peer's context current on its window (the benchmark's own context is then no
// longer current on this thread).
bool make_peer_current(PeerC* peer);
// One frame as an application of the engine draws it (events, begin, draw all, end with
// the swap), then glFinish; false when its device has stopped.
bool draw_peer_frame(PeerC* peer);
// A frame like draw_peer_frame whose colour buffer is read back (RGBA, bottom row first)
// before the swap.
bool read_peer_frame(PeerC* peer, std::vector<uint8_t>& rgba);
void close_peer(PeerC* peer);

}  // namespace bench
