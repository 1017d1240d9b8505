// What the engine's OpenGL renderer costs, at 640 x 480 in one window and context, each
// figure measured side by side with its floor over alternating rounds (a glFinish after
// every frame, so that llvmpipe's work is counted; medians of the rounds' milliseconds per
// frame):
//   1. one large mesh, a 512 x 512-quad grid with normals and one texture-coordinate set,
//      a mipmapped 256 x 256 texture from the PNG importer reached through an engine image,
//      one directional light, a material and the depth test, drawn as a 3D-scene effect
//      draws its scene every frame (state resolution, world update, the renderer's frame
//      with a drawing effect state doing the model effect's draw, a player context pushed);
//   2. the same arrays drawn by a minimal plain OpenGL program, state set once per round;
//   3. both from client arrays and from buffer objects (the containers' buffers made after
//      loading; the plain program with its own), ours / plain for each, and a checksum of
//      each path's frame, which must agree;
//   4. per-mesh overhead: 2,000 meshes of 128 triangles under one node against the plain
//      program's per-object matrix push, pointers and draw;
//   5. the peer engine (Irrlicht, when it was found at build time) drawing the same grid in
//      its own window and context, against our buffer-object path.
// Needs an X server with GLX (scripts/bench runs it under Xvfb). Exits 0 when every
// measurement ran; a checksum mismatch is reported, not failed.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "bench/ratio.hpp"
#include "bench/render_bench_peer.hpp"
#include "engine/core/PlayerContext.hpp"
#include "engine/effects/EffectModel.hpp"
#include "engine/render/GlImageBindApi.hpp"
#include "engine/render/GlewVertexBufferApi.hpp"
#include "engine/render/OstiOGLRenderer.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/Image.hpp"
#include "engine/scene/LightState.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"
#include "engine/scene/TriMesh.hpp"
#include "engine/scene/ZBufferState.hpp"
#include "platform/clock.hpp"
#include "platform/fs.hpp"
#include "platform/gl.hpp"
#include "platform/window.hpp"
#include "platform/x11.hpp"
#include "plugins/image/png_image.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/parameter.hpp"
#include "sdk/time_base.hpp"
#include "tools/image_encoders/encoders.hpp"
// Last: Xlib's macros (Bool, None) would break the headers above.
#include "bench/gl_window.hpp"

namespace {

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int GRID_QUADS = 512;
constexpr int SMALL_COLUMNS = 50, SMALL_ROWS = 40;  // 2,000 meshes
constexpr int SMALL_QUADS = 8;                      // 8 x 8 quads: 128 triangles
constexpr int TEXTURE_SIZE = 256;
constexpr int ROUNDS = 7;
constexpr int LARGE_FRAMES = 8;
constexpr int SMALL_FRAMES = 8;
constexpr const char* TEXTURE_NAME = "grid.png";

// The view, light and material both programs (and the peer) use.
const Vector3 EYE{0.0f, -2.0f, 2.2f};
const Vector3 TARGET{0.0f, 0.0f, 0.0f};
const Vector3 WORLD_UP{0.0f, 0.0f, 1.0f};
constexpr float FOV_Y = 45.0f, NEAR_DISTANCE = 0.1f, FAR_DISTANCE = 100.0f;
const ColorRGB BACKGROUND{0.125f, 0.25f, 0.5f};
const Vector3 LIGHT_DIRECTION{-0.3f, 0.4f, -1.0f};
const ColorRGB LIGHT_AMBIENT{0.2f, 0.2f, 0.2f}, LIGHT_DIFFUSE{1.0f, 1.0f, 1.0f};
const ColorRGB MATERIAL_AMBIENT{0.2f, 0.2f, 0.2f}, MATERIAL_DIFFUSE{0.8f, 0.8f, 0.8f};

double now_ms() {
  return double(plat::performance_counter()) * 1000.0 / double(plat::performance_frequency());
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0.0 : n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// ---- the scene's data ----

// A grid of quads_x x quads_y quads over the rectangle from (x0, y0), w x h, as two
// counter-clockwise triangles a quad seen from +z; a gentle wave of height `wave` gives the
// light something to shade. Texture coordinates repeat `repeat` times across the grid.
struct GridC {
  std::vector<Vector3> positions, normals;
  std::vector<Vector2f> texcoords;
  std::vector<int32_t> indices;
};

GridC make_grid(int quads_x, int quads_y, float x0, float y0, float w, float h, float wave,
                float repeat) {
  GridC grid;
  const int nx = quads_x + 1, ny = quads_y + 1;
  constexpr float K = 6.0f;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const float u = float(i) / float(quads_x), v = float(j) / float(quads_y);
      const float x = x0 + u * w, y = y0 + v * h;
      const float z = wave * std::sin(K * x) * std::cos(K * y);
      Vector3 normal(-wave * K * std::cos(K * x) * std::cos(K * y),
                     wave * K * std::sin(K * x) * std::sin(K * y), 1.0f);
      normal.Normalize();
      grid.positions.emplace_back(x, y, z);
      grid.normals.push_back(normal);
      grid.texcoords.push_back({u * repeat, v * repeat});
    }
  grid.indices.reserve(size_t(quads_x) * size_t(quads_y) * 6);
  for (int j = 0; j < quads_y; ++j)
    for (int i = 0; i < quads_x; ++i) {
      const int32_t a = j * nx + i, b = a + 1, c = a + nx, d = c + 1;
      grid.indices.insert(grid.indices.end(), {a, b, d, a, d, c});
    }
  return grid;
}

// A mesh of the grid's arrays in containers of its own, drawn by the model effect.
SmartPointer<TriMesh> make_mesh(const GridC& grid) {
  auto* positions = new SmartVector3fDataContainer;
  positions->GetElements() = grid.positions;
  auto* normals = new SmartVector3fDataContainer;
  normals->GetElements() = grid.normals;
  auto* texcoords = new SmartVector2fDataContainer;
  texcoords->GetElements() = grid.texcoords;
  auto* indices = new SmartIntDataContainer;
  indices->GetElements() = grid.indices;
  SmartPointer<TriMesh> mesh(new TriMesh(int(grid.positions.size()), positions, normals, nullptr,
                                         texcoords, int(grid.indices.size() / 3), indices));
  mesh->AppendEffectState(new EffectModel);
  return mesh;
}

// What a loaded scene's vertex-buffer pass does to a mesh: static usage for its containers,
// then a buffer object for each.
bool create_buffers(TriMesh& mesh) {
  mesh.SetBufferUsage();
  bool ok = true;
  for (SmartDataContainer* container :
       {static_cast<SmartDataContainer*>(mesh.GetVertices()),
        static_cast<SmartDataContainer*>(mesh.GetNormals()),
        static_cast<SmartDataContainer*>(mesh.GetTexcoords(0)),
        static_cast<SmartDataContainer*>(mesh.GetIndices())})
    ok = container->CreateBuffer() && container->GetBufferHandle() != 0 && ok;
  return ok;
}

// ---- what the player context reaches ----

// The document's one image file, by name.
class FileTableC : public ImportInterfaceC {
 public:
  FileTableC(const char* name, FileHandleC* file) : name_(name), file_(file) {}
  FileHandleC* find_file(const char* name, const ClassKindC&, const ClassUidC&) override {
    return name && name_ == name ? file_ : nullptr;
  }

 private:
  std::string name_;
  FileHandleC* file_;
};

// The effect's scene parameters: named groups and the parameters published into them.
class SceneParamsC : public SceneParamPublisher {
 public:
  int32_t find_or_add_named_group(const char* name) override {
    const auto found = groups_.emplace(name ? name : "", 1000 + int32_t(groups_.size()));
    return found.first->second;
  }
  int32_t publish(int32_t owner, int32_t id, int32_t, ParameterC* param, bool) override {
    if (!param) return -1;
    owned_.emplace_back(param);
    published_.emplace(std::make_pair(owner, id), param);
    return int32_t(owned_.size()) - 1;
  }
  ParameterC* find_published(int32_t owner, int32_t id) override {
    const auto found = published_.find({owner, id});
    return found == published_.end() ? nullptr : found->second;
  }

 private:
  std::map<std::string, int32_t> groups_;
  std::map<std::pair<int32_t, int32_t>, ParameterC*> published_;
  std::vector<std::unique_ptr<ParameterC>> owned_;
};

// The image binding's matrix calls, and the importers' mipmapped texture.
class ImporterBindApiC : public GlImageBindApi {
 public:
  bool HasTextureGetter() const override { return true; }
  void GetTexture(ImageImportableC& importable, GfxDeviceC* device, bool* uploaded) override {
    static_cast<TextureImportableC&>(importable).get_texture(device, uploaded);
  }
};

// ---- the view ----

// The camera's frame and frustum, and the same as OpenGL matrices (column order).
struct ViewC {
  Vector3 right, up, direction;
  float left, right_extent, top, bottom;
  float model_view[16];
};

ViewC make_view(Camera& camera) {
  ViewC view{};
  view.direction = TARGET - EYE;
  view.direction.Normalize();
  view.right = view.direction.Cross(WORLD_UP);
  view.right.Normalize();
  view.up = view.right.Cross(view.direction);
  camera.SetFrustum(FOV_Y, float(WIDTH) / float(HEIGHT), NEAR_DISTANCE, FAR_DISTANCE);
  camera.SetFrame(EYE, -1.0f * view.right, view.up, view.direction);
  float n = 0.0f, f = 0.0f;
  camera.GetFrustum(n, f, view.left, view.right_extent, view.top, view.bottom);
  const Vector3 rows[3] = {view.right, view.up, -1.0f * view.direction};
  float* m = view.model_view;
  for (int r = 0; r < 3; ++r) {
    m[0 + r] = rows[r].x;
    m[4 + r] = rows[r].y;
    m[8 + r] = rows[r].z;
    m[12 + r] = -rows[r].Dot(EYE);
  }
  m[3] = m[7] = m[11] = 0.0f;
  m[15] = 1.0f;
  return view;
}

// The viewport and both matrices, model-view the mode afterwards.
void load_view(const ViewC& view) {
  glViewport(0, 0, WIDTH, HEIGHT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(view.left, view.right_extent, view.bottom, view.top, NEAR_DISTANCE, FAR_DISTANCE);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(view.model_view);
}

// ---- frames read back ----

struct FrameC {
  std::vector<uint8_t> rgba;  // bottom row first
  bool empty() const { return rgba.empty(); }
};

FrameC read_frame() {
  FrameC frame;
  frame.rgba.assign(size_t(WIDTH) * HEIGHT * 4, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
  return frame;
}

// FNV-1a of the colour channels.
uint64_t checksum(const FrameC& frame) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < frame.rgba.size(); ++i) {
    if (i % 4 == 3) continue;
    h = (h ^ frame.rgba[i]) * 1099511628211ull;
  }
  return h;
}

// The share of pixels drawn: neither the background nor the black each round starts from.
double coverage(const FrameC& frame) {
  if (frame.empty()) return 0.0;
  const int bg[3] = {int(std::lround(BACKGROUND.r * 255)), int(std::lround(BACKGROUND.g * 255)),
                     int(std::lround(BACKGROUND.b * 255))};
  size_t covered = 0;
  for (size_t p = 0; p < frame.rgba.size(); p += 4) {
    bool background = true, black = true;
    for (int c = 0; c < 3; ++c) {
      background = background && std::abs(frame.rgba[p + c] - bg[c]) <= 2;
      black = black && frame.rgba[p + c] <= 2;
    }
    covered += !background && !black;
  }
  return double(covered) / double(frame.rgba.size() / 4);
}

// One line comparing two paths' frames, and a second one with the size of a mismatch.
void print_checksums(const char* name, const char* first_name, const FrameC& first,
                     const char* second_name, const FrameC& second) {
  const uint64_t a = checksum(first), b = checksum(second);
  std::printf("checksum %s: %s %016llx (covers %.1f%%), %s %016llx (covers %.1f%%)", name,
              first_name, (unsigned long long)a, 100.0 * coverage(first), second_name,
              (unsigned long long)b, 100.0 * coverage(second));
  if (a == b) {
    std::printf(": agree\n");
    return;
  }
  size_t differ = 0;
  int largest = 0;
  for (size_t p = 0; p < first.rgba.size() && p < second.rgba.size(); p += 4) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(first.rgba[p + c] - second.rgba[p + c]));
    differ += d > 0;
    largest = std::max(largest, d);
  }
  std::printf("\nchecksum %s: MISMATCH, %zu of %d pixels differ, by up to %d\n", name, differ,
              WIDTH * HEIGHT, largest);
}

// ---- the two programs ----

// Everything the rounds share: the window and context, the renderer, the scenes and the
// texture.
struct BenchC {
  plat::Window* window = nullptr;
  plat::GLContext* context = nullptr;
  std::unique_ptr<OstiOGLRenderer> renderer;
  SmartPointer<Camera> camera;
  ViewC view{};
  PlayerContext record{PlayerContext::Draw};
  GLuint texture = 0;
  SmartPointer<Node> large_client, large_vbo, small;
  SmartPointer<TriMesh> large_client_mesh, large_vbo_mesh;
  std::vector<SmartPointer<TriMesh>> small_meshes;
  // The plain program's buffers of the grid: positions, normals, texcoords, indices.
  GLuint plain_buffers[4] = {};
  float time = 0.0f;
};

// One frame of a scene as the 3D-scene effect draws it.
void our_frame(BenchC& b, Node& root) {
  OstiOGLRenderer& r = *b.renderer;
  b.time += 1.0f / 60.0f;
  r.ClearAllBuffers();
  root.UpdateRenderStates(nullptr);
  root.RunPreprocessControllers(b.time);
  root.ComputeWorldTransform(b.time);
  root.ComputeWorldBound();
  root.RunPostprocessControllers(b.time);
  r.SetCamera(b.camera);
  r.EnableVertexArray();
  r.SetStateOverride(false);
  r.ApplyDefaultStates();
  if (r.BeginDraw()) {
    r.DrawScene(root);
    r.EndDraw();
  }
  r.DisableShaders();
  r.SetCamera(nullptr);
  glFinish();
}

// What a round of ours starts from: the view the camera stands for, the background.
void begin_ours(BenchC& b) {
  load_view(b.view);
  b.renderer->SetBackgroundColor(BACKGROUND);
}

// The plain program's state, set once a round: the same light, material, texture and
// depth test as the scene's, and every other state as the renderer's defaults leave it.
void begin_plain(BenchC& b) {
  load_view(b.view);
  glClearColor(BACKGROUND.r, BACKGROUND.g, BACKGROUND.b, 1.0f);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);
  glDisable(GL_DITHER);
  glDisable(GL_FOG);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_POLYGON_OFFSET_LINE);
  glDisable(GL_POLYGON_OFFSET_POINT);
  glShadeModel(GL_SMOOTH);
  glDisable(GL_COLOR_MATERIAL);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glDisable(GL_LINE_STIPPLE);
  glEnable(GL_NORMALIZE);

  const float black[4] = {0, 0, 0, 1};
  glEnable(GL_LIGHTING);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  const float ambient[4] = {LIGHT_AMBIENT.r, LIGHT_AMBIENT.g, LIGHT_AMBIENT.b, 1};
  const float diffuse[4] = {LIGHT_DIFFUSE.r, LIGHT_DIFFUSE.g, LIGHT_DIFFUSE.b, 1};
  Vector3 d = LIGHT_DIRECTION;
  d.Normalize();
  const float position[4] = {-d.x, -d.y, -d.z, 0};
  const float spot[3] = {0, 0, -1};
  glEnable(GL_LIGHT0);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, black);
  glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1);
  glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0);
  glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0);
  glLightfv(GL_LIGHT0, GL_POSITION, position);  // under the view
  glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180);
  glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, spot);
  glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 0);
  for (int i = 1; i < 8; ++i) glDisable(GL_LIGHT0 + i);

  const float m_ambient[4] = {MATERIAL_AMBIENT.r, MATERIAL_AMBIENT.g, MATERIAL_AMBIENT.b, 1};
  const float m_diffuse[4] = {MATERIAL_DIFFUSE.r, MATERIAL_DIFFUSE.g, MATERIAL_DIFFUSE.b, 1};
  const float m_black[4] = {0, 0, 0, 1};
  glMaterialfv(GL_FRONT, GL_EMISSION, m_black);
  glMaterialfv(GL_FRONT, GL_AMBIENT, m_ambient);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, m_diffuse);
  glMaterialfv(GL_FRONT, GL_SPECULAR, m_black);
  glMaterialf(GL_FRONT, GL_SHININESS, 0);

  GLint units = 1;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  for (int u = std::min(units, 4) - 1; u >= 0; --u) {
    glActiveTexture(GL_TEXTURE0 + u);
    glDisable(GL_TEXTURE_3D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisable(GL_TEXTURE_2D);
    glClientActiveTexture(GL_TEXTURE0 + u);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, b.texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  const float clear4[4] = {0, 0, 0, 0};
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, clear4);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, clear4);
  for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
    glDisable(gen);

  glDisableClientState(GL_COLOR_ARRAY);
  glColor4f(1, 1, 1, 1);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);  // client unit 0
}

// The grid's pointers into client memory (the mesh's own arrays) or into the plain
// program's buffers.
void plain_pointers(const BenchC& b, const TriMesh& mesh, bool buffers) {
  if (buffers) {
    glBindBuffer(GL_ARRAY_BUFFER, b.plain_buffers[0]);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, b.plain_buffers[1]);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, b.plain_buffers[2]);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.plain_buffers[3]);
    return;
  }
  glVertexPointer(3, GL_FLOAT, 0, mesh.GetVertices()->GetArray());
  glNormalPointer(GL_FLOAT, 0, mesh.GetNormals()->GetArray());
  glTexCoordPointer(2, GL_FLOAT, 0, mesh.GetTexcoords(0)->GetArray());
}

void plain_large_frame(const BenchC& b, bool buffers) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const SmartIntDataContainer& indices = *b.large_client_mesh->GetIndices();
  glDrawElements(GL_TRIANGLES, indices.GetCount(), GL_UNSIGNED_INT,
                 buffers ? nullptr : indices.GetArray());
  glFinish();
}

// The small meshes: per object its matrix pushed, its pointers and its draw.
void plain_small_frame(const BenchC& b) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (const SmartPointer<TriMesh>& mesh : b.small_meshes) {
    float m[16];
    const Matrix4& world = mesh->offsetWorldMatrix;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) m[4 * c + r] = world(r, c);
    glPushMatrix();
    glMultMatrixf(m);
    plain_pointers(b, *mesh, false);
    const SmartIntDataContainer& indices = *mesh->GetIndices();
    glDrawElements(GL_TRIANGLES, indices.GetCount(), GL_UNSIGNED_INT, indices.GetArray());
    glPopMatrix();
  }
  glFinish();
}

// What every round leaves behind: our context current, no buffer bound, and the frame
// wiped to black, so that a path that draws nothing reads back as nothing.
void end_round(BenchC& b) {
  plat::gl_make_current(b.window, b.context);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// A path of a comparison: how its round starts, one frame, and what it read back.
struct PathC {
  PathC(std::string name_, std::function<bool()> begin_, std::function<bool()> frame_,
        std::function<FrameC()> read_)
      : name(std::move(name_)), begin(std::move(begin_)), frame(std::move(frame_)),
        read(std::move(read_)) {}

  std::string name;
  std::function<bool()> begin;
  std::function<bool()> frame;
  std::function<FrameC()> read;
  std::vector<double> ms;
  FrameC last;
  bool failed = false;
};

// Runs every path `frames` frames a round (after one frame that is not counted), the paths
// one after the other within each round, and reads each path's last frame back. A path
// whose round fails is left out of the later rounds; false when one failed.
bool run_rounds(BenchC& b, const std::vector<PathC*>& paths, int frames) {
  end_round(b);
  for (int round = 0; round < ROUNDS; ++round)
    for (PathC* path : paths) {
      if (path->failed) continue;
      bool ok = path->begin() && path->frame();
      const double start = now_ms();
      for (int i = 0; ok && i < frames; ++i) ok = path->frame();
      const double ms = (now_ms() - start) / frames;
      if (ok) {
        path->ms.push_back(ms);
        if (round == ROUNDS - 1) path->last = path->read();
      } else {
        std::fprintf(stderr, "render_bench: %s: a round did not run\n", path->name.c_str());
        path->failed = true;
      }
      end_round(b);
    }
  for (const PathC* path : paths)
    if (path->failed) return false;
  return true;
}

void print_times(const PathC& path) {
  std::printf("%s: %.2f ms/frame (median of %zu rounds)\n", path.name.c_str(), median(path.ms),
              path.ms.size());
}

// ---- set-up ----

bool open_window(BenchC& b) {
  bench::GLWindowC window = bench::open_gl_window(WIDTH, HEIGHT, "render_bench");
  b.window = window.window;
  b.context = window.context;
  return bool(window);
}

// The texture's pixels: coloured gradients under a checkerboard.
std::vector<uint8_t> texture_png() {
  testimg::PngSpec spec;
  spec.width = spec.height = TEXTURE_SIZE;
  spec.colour_type = 2;
  for (int y = 0; y < TEXTURE_SIZE; ++y)
    for (int x = 0; x < TEXTURE_SIZE; ++x) {
      const bool light = ((x / 32) + (y / 32)) % 2 == 0;
      spec.samples.push_back(uint16_t(x));
      spec.samples.push_back(uint16_t(y));
      spec.samples.push_back(uint16_t(light ? 230 : 60));
    }
  return testimg::encode_png(spec);
}

// The states every scene root carries.
void put_states(Node& root, Texture* texture) {
  auto* light = new DirectionalLight;
  light->direction = LIGHT_DIRECTION;
  light->direction.Normalize();
  light->ambient = LIGHT_AMBIENT;
  light->diffuse = LIGHT_DIFFUSE;
  light->specular = ColorRGB(0, 0, 0);
  auto* lights = new LightState;
  lights->AttachLight(light);
  root.PutRenderState(lights);

  auto* material = new MaterialState;
  material->ambient = MATERIAL_AMBIENT;
  material->diffuse = MATERIAL_DIFFUSE;
  material->specular = ColorRGB(0, 0, 0);
  material->emissive = ColorRGB(0, 0, 0);
  material->shininess = 0.0f;
  material->alpha = 1.0f;
  root.PutRenderState(material);

  auto* depth = new ZBufferState;
  depth->enabled = true;
  depth->writable = true;
  depth->compareFunction = AlphaState::CF_LEQUAL;
  root.PutRenderState(depth);

  auto* textures = new TextureState;
  textures->SetTexture(0, texture);
  root.PutRenderState(textures);
}

}  // namespace

int main() {
  plat::x11_process_init();
  BenchC b;
  if (!open_window(b)) {
    std::fprintf(stderr, "render_bench: no %dx%d window with an OpenGL context\n", WIDTH, HEIGHT);
    return 1;
  }
  std::printf("OpenGL: %s, %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  VertexBufferApi* previous_buffers = VertexBufferApi::Install(&GlewVertexBufferApi::Instance());
  b.renderer = std::make_unique<OstiOGLRenderer>(WIDTH, HEIGHT);
  const bool renderer_buffers = b.renderer->DetectCapabilities();
  ImporterBindApiC bind_api;
  ImageBindApi* previous_bind = ImageBindApi::Install(&bind_api);

  // The texture: a PNG file imported by the program's importer, found by an engine image
  // through the player context as a published file parameter.
  const std::string png_path = "/tmp/render_bench_" + std::to_string(getpid()) + ".png";
  const std::vector<uint8_t> png_bytes = texture_png();
  PngImageC png;
  if (!plat::write_whole_file(png_path, png_bytes.data(), png_bytes.size()) ||
      !png.import_file(png_path.c_str(), nullptr)) {
    std::fprintf(stderr, "render_bench: cannot import %s\n", png_path.c_str());
    return 1;
  }
  FileHandleC file;
  file.set_importable(&png);
  FileTableC files(TEXTURE_NAME, &file);
  SceneParamsC params;
  TimeBaseC time_base{120, 4, 2};
  b.record.fileList = &files;
  b.record.timeBase = &time_base;
  b.record.sceneParams = &params;
  PlayerContextScope scope(b.record);

  SmartPointer<Image> image(new Image(TEXTURE_NAME));
  SmartPointer<Texture> texture(new Texture);
  texture->SetName("grid");
  texture->SetImage(image);
  texture->apply = Texture::AM_MODULATE;
  texture->uvMode = Texture::WM_WRAP_S_WRAP_T;
  texture->filter = Texture::FM_LINEAR;
  texture->mipmap = Texture::MM_LINEAR_LINEAR;
  texture->correction = Texture::CM_PERSPECTIVE;
  image->BindFileHandles(&b.record);
  texture->PublishParams(&b.record);
  // Bound once the way the renderer's texture state binds it: uploaded with its mipmaps.
  bool uploaded = false, mipmapped = false;
  const int32_t bound = image->BindFromPlayer(&uploaded, &mipmapped);
  b.texture = png.get_texture_name();
  if (bound != Image::BOUND || !mipmapped || b.texture == 0 || image->GetFileHandle() != &file) {
    std::fprintf(stderr, "render_bench: the image did not bind its file's mipmapped texture\n");
    return 1;
  }

  // The scenes: the grid twice (client arrays, buffer objects) and the small meshes.
  const GridC grid = make_grid(GRID_QUADS, GRID_QUADS, -1.0f, -1.0f, 2.0f, 2.0f, 0.04f, 4.0f);
  b.camera = new Camera;
  b.view = make_view(*b.camera);
  b.large_client = new Node(1);
  b.large_client_mesh = make_mesh(grid);
  b.large_client->AddChild(b.large_client_mesh);
  put_states(*b.large_client, texture);
  b.large_vbo = new Node(1);
  b.large_vbo_mesh = make_mesh(grid);
  b.large_vbo->AddChild(b.large_vbo_mesh);
  put_states(*b.large_vbo, texture);
  const bool our_buffers = create_buffers(*b.large_vbo_mesh);
  glGenBuffers(4, b.plain_buffers);
  const std::pair<const void*, size_t> plain_data[4] = {
      {grid.positions.data(), grid.positions.size() * sizeof(Vector3)},
      {grid.normals.data(), grid.normals.size() * sizeof(Vector3)},
      {grid.texcoords.data(), grid.texcoords.size() * sizeof(Vector2f)},
      {grid.indices.data(), grid.indices.size() * sizeof(int32_t)}};
  for (int i = 0; i < 4; ++i) {
    const GLenum target = i == 3 ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    glBindBuffer(target, b.plain_buffers[i]);
    glBufferData(target, GLsizeiptr(plain_data[i].second), plain_data[i].first, GL_STATIC_DRAW);
    glBindBuffer(target, 0);
  }
  std::printf("grid: %zu vertices, %zu triangles; buffer objects: renderer %s, grid %s\n",
              grid.positions.size(), grid.indices.size() / 3, renderer_buffers ? "yes" : "no",
              our_buffers ? "made" : "NOT made");

  b.small = new Node(SMALL_COLUMNS * SMALL_ROWS);
  const float cell_w = 2.0f / SMALL_COLUMNS, cell_h = 2.0f / SMALL_ROWS;
  const GridC patch = make_grid(SMALL_QUADS, SMALL_QUADS, 0.0f, 0.0f, 0.9f * cell_w, 0.9f * cell_h,
                                0.0f, 1.0f);
  for (int row = 0; row < SMALL_ROWS; ++row)
    for (int column = 0; column < SMALL_COLUMNS; ++column) {
      SmartPointer<TriMesh> mesh = make_mesh(patch);
      mesh->localTranslate = Vector3(-1.0f + column * cell_w, -1.0f + row * cell_h, 0.0f);
      b.small->AddChild(mesh);
      b.small_meshes.push_back(mesh);
    }
  put_states(*b.small, texture);
  // The plain program reads the small meshes' world matrices.
  b.small->ComputeWorldTransform(0.0f);
  std::printf("small meshes: %zu of %zu triangles each\n", b.small_meshes.size(),
              patch.indices.size() / 3);

  // ---- 1 to 3: the large mesh, client arrays and buffer objects ----
  PathC ours_client{"large mesh, ours, client arrays",
                    [&] { begin_ours(b); return true; },
                    [&] { our_frame(b, *b.large_client); return true; }, read_frame};
  PathC plain_client{"large mesh, plain OpenGL, client arrays",
                     [&] { begin_plain(b); plain_pointers(b, *b.large_client_mesh, false); return true; },
                     [&] { plain_large_frame(b, false); return true; }, read_frame};
  PathC ours_vbo{"large mesh, ours, buffer objects",
                 [&] { begin_ours(b); return our_buffers; },
                 [&] { our_frame(b, *b.large_vbo); return true; }, read_frame};
  PathC plain_vbo{"large mesh, plain OpenGL, buffer objects",
                  [&] { begin_plain(b); plain_pointers(b, *b.large_client_mesh, true); return true; },
                  [&] { plain_large_frame(b, true); return true; }, read_frame};

  // ---- 5: the peer ----
  std::vector<PathC*> large_paths = {&ours_client, &plain_client, &ours_vbo, &plain_vbo};
  bench::PeerC* peer = nullptr;
  PathC peer_path{"large mesh, peer engine, buffer objects", nullptr, nullptr, nullptr};
  bool peer_failed = false;
#if BENCH_HAS_PEER
  {
    bench::PeerSceneC desc;
    desc.width = WIDTH;
    desc.height = HEIGHT;
    desc.positions = &grid.positions[0].x;
    desc.normals = &grid.normals[0].x;
    desc.texcoords = &grid.texcoords[0].x;
    desc.vertex_count = int(grid.positions.size());
    desc.indices = grid.indices.data();
    desc.index_count = int(grid.indices.size());
    desc.texture_path = png_path;
    const Vector3* vectors[4] = {&EYE, &TARGET, &WORLD_UP, &LIGHT_DIRECTION};
    float* vector_targets[4] = {desc.eye, desc.target, desc.up, desc.light_direction};
    for (int i = 0; i < 4; ++i) {
      vector_targets[i][0] = vectors[i]->x;
      vector_targets[i][1] = vectors[i]->y;
      vector_targets[i][2] = vectors[i]->z;
    }
    desc.fov_y_degrees = FOV_Y;
    desc.near_distance = NEAR_DISTANCE;
    desc.far_distance = FAR_DISTANCE;
    const ColorRGB* colours[5] = {&BACKGROUND, &LIGHT_AMBIENT, &LIGHT_DIFFUSE, &MATERIAL_AMBIENT,
                                  &MATERIAL_DIFFUSE};
    float* targets[5] = {desc.clear_colour, desc.light_ambient, desc.light_diffuse,
                         desc.material_ambient, desc.material_diffuse};
    for (int i = 0; i < 5; ++i) {
      targets[i][0] = colours[i]->r;
      targets[i][1] = colours[i]->g;
      targets[i][2] = colours[i]->b;
    }
    std::string error;
    peer = bench::open_peer(desc, error);
    plat::gl_make_current(b.window, b.context);
    if (!peer) {
      std::printf("peer: could not be opened: %s\n", error.c_str());
      peer_failed = true;
    } else {
      std::printf("peer: %s; its vertices carry a colour (ours do not), which its material "
                  "ignores; its frames include its buffer swap\n",
                  bench::describe_peer(peer).c_str());
      peer_path.begin = [&] { return bench::make_peer_current(peer); };
      peer_path.frame = [&] { return bench::draw_peer_frame(peer); };
      peer_path.read = [&] {
        FrameC frame;
        if (!bench::read_peer_frame(peer, frame.rgba)) frame.rgba.clear();
        return frame;
      };
      large_paths.push_back(&peer_path);
    }
  }
#else
  std::printf("peer: not built\n");
#endif

  bool ran = run_rounds(b, large_paths, LARGE_FRAMES);
  for (const PathC* path : large_paths)
    if (!path->ms.empty()) print_times(*path);
  if (ran) {
    bench::print_ratio("large mesh, client arrays, ours / plain OpenGL", median(ours_client.ms),
                       median(plain_client.ms), "ms/frame", 1.05);
    bench::print_ratio("large mesh, buffer objects, ours / plain OpenGL", median(ours_vbo.ms),
                       median(plain_vbo.ms), "ms/frame", 1.05);
    print_checksums("large mesh, client arrays", "ours", ours_client.last, "plain",
                    plain_client.last);
    print_checksums("large mesh, buffer objects", "ours", ours_vbo.last, "plain",
                    plain_vbo.last);
    print_checksums("large mesh, ours", "client arrays", ours_client.last, "buffer objects",
                    ours_vbo.last);
    if (peer) {
      std::printf("peer frame covers %.1f%% of the window\n", 100.0 * coverage(peer_path.last));
      bench::print_ratio("large mesh, buffer objects, ours / peer engine", median(ours_vbo.ms),
                         median(peer_path.ms), "ms/frame", 1.0);
      bench::print_figure("large mesh, buffer objects, peer engine / plain OpenGL",
                          median(peer_path.ms), median(plain_vbo.ms), "ms/frame");
    }
  }
  bench::close_peer(peer);
  plat::gl_make_current(b.window, b.context);

  // ---- 4: per-mesh overhead ----
  PathC ours_small{"small meshes, ours", [&] { begin_ours(b); return true; },
                   [&] { our_frame(b, *b.small); return true; }, read_frame};
  PathC plain_small{"small meshes, plain OpenGL", [&] { begin_plain(b); return true; },
                    [&] { plain_small_frame(b); return true; }, read_frame};
  const bool small_ran = run_rounds(b, {&ours_small, &plain_small}, SMALL_FRAMES);
  for (const PathC* path : {&ours_small, &plain_small})
    if (!path->ms.empty()) print_times(*path);
  if (small_ran) {
    bench::print_ratio("2000 small meshes, ours / plain OpenGL", median(ours_small.ms),
                       median(plain_small.ms), "ms/frame", 1.5);
    print_checksums("small meshes", "ours", ours_small.last, "plain", plain_small.last);
  }

  glDeleteBuffers(4, b.plain_buffers);
  b.large_client_mesh = nullptr;
  b.large_vbo_mesh = nullptr;
  b.small_meshes.clear();
  b.large_client = b.large_vbo = b.small = nullptr;
  b.camera = nullptr;
  b.renderer.reset();
  ImageBindApi::Install(previous_bind);
  png.delete_texture(nullptr);
  VertexBufferApi::Install(previous_buffers);
  std::remove(png_path.c_str());
  return ran && small_ran && our_buffers && !peer_failed ? 0 : 1;
}
