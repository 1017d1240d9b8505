// Level of detail and terrain on the CPU:
// - the edge-collapse builder on a displaced torus of about 100 000 triangles, in collapses
//   per second, against a greedy reference written here with the same cost and the same
//   rules (a std::priority_queue with lazy invalidation and per-vertex triangle lists, no
//   ordered tables, no records): the ratio is what the tables and records cost;
// - level changes from the full level to the coarsest and back (also per applied record),
//   against two plain copies of the index array;
// - a terrain page of size 129 along a 300-frame flight: the per-frame reset, refinement and
//   rebuild against rebuilding the full page, in ms and triangles per frame.
// With meshoptimizer installed, its simplifier run to the builder's final triangle count is
// a third column (it keeps no collapse records).
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <queue>
#include <random>
#include <vector>

#include "bench/ratio.hpp"
#include "engine/core/PlayerContext.hpp"
#include "engine/render/GlewVertexBufferApi.hpp"
#include "engine/render/OpenGLCamera.hpp"
#include "engine/render/OstiOGLRenderer.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/EffectState.hpp"
#include "engine/surfaces/ClodMesh.hpp"
#include "engine/surfaces/TerrainPage.hpp"
#include "platform/gl.hpp"
#include "platform/window.hpp"
#include "platform/x11.hpp"
#if BENCH_HAS_MESHOPT
#include <meshoptimizer.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Seconds since the given point, as a fraction. The steady clock does not jump when the system
// time is set, so a span cannot come out negative.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A triangle list: three indices into positions per triangle, so indices.size() / 3 is the
// triangle count used throughout.
struct Mesh {
  std::vector<Vector3> positions;
  std::vector<int> indices;
};

// A torus of nu x nv quads, its tube radius displaced at random (fixed seed).
Mesh Torus(int nu, int nv) {
  Mesh m;
  std::mt19937 random(41);
  std::uniform_real_distribution<float> bump(-0.03f, 0.03f);
  // Vertices are laid down row by row, so vertex (i, j) gets index i * nv + j, which the index
  // lambda below relies on. Each draws one random bump, which gives a tube radius between about
  // 0.32 and 0.38.
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      const float u = 6.2831853f * float(i) / float(nu), v = 6.2831853f * float(j) / float(nv);
      const float r = 0.35f + bump(random);
      m.positions.push_back({(1.0f + r * std::cos(v)) * std::cos(u), (1.0f + r * std::cos(v)) * std::sin(u), r * std::sin(v)});
    }
  // Both directions wrap around, which closes the surface: with nu = 250 and nv = 200, at(250, 3)
  // is (500 % 250) * 200 + 3 = 3, the vertex of row 0. Without the wrap the last row and column
  // would index past their neighbours, and the mesh would have border edges that the reference
  // does not collapse.
  auto at = [nu, nv](int i, int j) { return ((i + nu) % nu) * nv + (j + nv) % nv; };
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      // Both triangles of a quad run the same way round, a-b-c and a-c-d, so the normals of
      // neighbouring triangles agree in direction.
      m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
    }
  return m;
}

// The greedy reference: same cost, same thrown-vertex choice and duplicate refusal.
class Reference {
 public:
  // Fills the triangle table and, for each vertex, the list of triangles that touch it. Positions
  // are copied and do not change later, since a collapse moves triangles onto a kept vertex and
  // computes no new point. No edge is queued until Run.
  explicit Reference(const Mesh& m) : m_p(m.positions), m_vt(m.positions.size()), m_stamp(m.positions.size(), 0) {
    for (size_t k = 0; k < m.indices.size(); k += 3) {
      const int t = static_cast<int>(m_t.size());
      m_t.push_back({m.indices[k], m.indices[k + 1], m.indices[k + 2]});
      m_alive.push_back(1);
      for (int c = 0; c < 3; ++c) m_vt[size_t(m.indices[k + size_t(c)])].push_back(t);
    }
  }

  // Queues the edges of the whole mesh, then takes the cheapest until the queue is empty and
  // returns how many collapses succeeded. A refused edge is simply dropped; it comes back only if
  // a later collapse nearby queues it again. Run consumes the triangle table, so one object serves
  // for one run.
  int Run() {
    for (size_t v = 0; v < m_vt.size(); ++v) PushEdgesOf(int(v));
    int collapses = 0;
    while (!m_queue.empty()) {
      // Taken as a copy, because pop destroys the top element and Collapse pushes new entries into
      // the same queue.
      const Entry e = m_queue.top();
      m_queue.pop();
      // Lazy invalidation: std::priority_queue cannot remove or reorder an entry inside it, so
      // outdated ones stay until they surface. An entry counts only while both end vertices still
      // carry the stamps they had when it was queued; otherwise its metric belongs to an earlier
      // shape of the mesh.
      if (e.stampA != m_stamp[size_t(e.a)] || e.stampB != m_stamp[size_t(e.b)]) continue;
      if (Collapse(e.a, e.b)) ++collapses;
    }
    return collapses;
  }

 private:
  struct Entry {
    float metric;
    int a, b, stampA, stampB;
    // Reversed on purpose: std::priority_queue puts the largest element on top, and this makes the
    // smallest metric count as the largest.
    bool operator<(const Entry& o) const { return metric > o.metric; }
  };

  // Drops dead triangles from a vertex's list. A collapse marks triangles dead without visiting
  // the list of their third corner, so a list may hold dead entries until it is cleaned here;
  // loops over an uncleaned list must test m_alive themselves.
  void Clean(int v) {
    auto& list = m_vt[size_t(v)];
    list.erase(std::remove_if(list.begin(), list.end(), [this](int t) { return !m_alive[size_t(t)]; }), list.end());
  }
  bool Has(int t, int v) const { return m_t[size_t(t)][0] == v || m_t[size_t(t)][1] == v || m_t[size_t(t)][2] == v; }
  // Counts the live triangles that contain both a and b. At most two are stored in out, but the
  // count goes on, so an edge with three triangles returns 3 and callers can tell it from a
  // regular one. The contents of out are complete only when the result is at least 2.
  int EdgeTriangles(int a, int b, int out[2]) const {
    int n = 0;
    for (int t : m_vt[size_t(a)])
      if (m_alive[size_t(t)] && Has(t, b)) {
        if (n < 2) out[n] = t;
        ++n;
      }
    return n;
  }
  // Cost of collapsing an edge: the length of the cross product of its two triangles' normals plus
  // ten times the edge length. The normals are not normalised, so larger triangles weigh more.
  // Across a flat spot the first term is 0, and an edge of length 0.03 costs 0.3. An edge without
  // exactly two triangles gets the largest float, which keeps it out of the queue.
  float Metric(int a, int b) const {
    int t[2];
    if (EdgeTriangles(a, b, t) != 2) return std::numeric_limits<float>::max();
    auto normal = [this](int i) {
      const auto& c = m_t[size_t(i)];
      return (m_p[size_t(c[1])] - m_p[size_t(c[0])]).Cross(m_p[size_t(c[2])] - m_p[size_t(c[0])]);
    };
    return normal(t[0]).Cross(normal(t[1])).Length() + 10.0f * (m_p[size_t(b)] - m_p[size_t(a)]).Length();
  }
  // Queues the edges from v to higher-numbered neighbours, so an entry always has a < b and a pass
  // over all vertices does not queue an edge from both ends. An edge shared by two triangles is
  // still met twice and queued twice; once one copy has collapsed, the stamps reject the other.
  void PushEdgesOf(int v) {
    for (int t : m_vt[size_t(v)]) {
      if (!m_alive[size_t(t)]) continue;
      for (int u : m_t[size_t(t)])
        if (u > v) {
          const float metric = Metric(v, u);
          if (metric < std::numeric_limits<float>::max())
            m_queue.push({metric, v, u, m_stamp[size_t(v)], m_stamp[size_t(u)]});
        }
    }
  }
  // True when each edge at v has exactly two live triangles, so v lies neither on a border nor on
  // an edge where more than two triangles meet. Throwing away such a vertex leaves outlines as
  // they are.
  bool AllShared(int v) const {
    int t[2];
    for (int tri : m_vt[size_t(v)])
      if (m_alive[size_t(tri)])
        for (int u : m_t[size_t(tri)])
          if (u != v && EdgeTriangles(v, u, t) != 2) return false;
    return true;
  }
  // Merges one end of the edge into the other. All checks come before the first change to a
  // triangle, so a refusal leaves the surface as it was. The lower-numbered end a is thrown away
  // when it qualifies, otherwise b; if neither does, the collapse is refused.
  bool Collapse(int a, int b) {
    int throwVertex = AllShared(a) ? a : AllShared(b) ? b : -1;
    if (throwVertex < 0) return false;
    const int keep = throwVertex == a ? b : a;
    // The loops below do not test m_alive, so both lists have to be free of dead triangles first.
    Clean(throwVertex);
    Clean(keep);
    for (int t : m_vt[size_t(throwVertex)]) {
      if (Has(t, keep)) continue;
      std::array<int, 3> c = m_t[size_t(t)];
      for (int& x : c)
        if (x == throwVertex) x = keep;
      // Corners are compared in sorted order, so two triangles on the same three vertices match
      // whatever their starting corner or winding. Moving such a triangle would lay it over one
      // that keep already has, so the collapse is refused.
      std::array<int, 3> sorted = c;
      std::sort(sorted.begin(), sorted.end());
      for (int k : m_vt[size_t(keep)]) {
        std::array<int, 3> other = m_t[size_t(k)];
        std::sort(other.begin(), other.end());
        if (other == sorted) return false;
      }
    }
    for (int t : m_vt[size_t(throwVertex)]) {
      // A triangle holding both ends would shrink to a line, so it dies; the others get keep in
      // place of the thrown vertex, in the same slot, which preserves their winding. Dead
      // triangles keep their place in m_t, so triangle numbers stay valid.
      if (Has(t, keep)) {
        m_alive[size_t(t)] = 0;
        continue;
      }
      for (int& x : m_t[size_t(t)])
        if (x == throwVertex) x = keep;
      m_vt[size_t(keep)].push_back(t);
    }
    m_vt[size_t(throwVertex)].clear();
    // From here the entries of the changed neighbourhood are made stale. Stamps are only compared
    // for equality, so the size of a step does not matter. If two vertices of six triangles each
    // merge, 4 + 4 = 8 triangles remain around keep: its stamp rises by 1 + 8 - 1 = 8, and that of
    // a neighbour sharing two of them by 2.
    ++m_stamp[size_t(throwVertex)];
    ++m_stamp[size_t(keep)];
    Clean(keep);
    for (int t : m_vt[size_t(keep)])
      for (int u : m_t[size_t(t)]) ++m_stamp[size_t(u)];
    --m_stamp[size_t(keep)];
    // New entries must be queued after all stamps have been raised, because PushEdgesOf records
    // the stamps of that moment; queued earlier, they would be stale at once.
    for (int t : m_vt[size_t(keep)])
      for (int u : m_t[size_t(t)])
        if (u != keep) PushEdgesOf(u);
    PushEdgesOf(keep);
    return true;
  }

  std::vector<Vector3> m_p;
  std::vector<std::array<int, 3>> m_t;
  std::vector<char> m_alive;
  std::vector<std::vector<int>> m_vt;
  // Version number per vertex, raised when a collapse changes the triangles around it; queue
  // entries remember the values they were made with.
  std::vector<int> m_stamp;
  std::priority_queue<Entry> m_queue;
};

// Times the builder and the reference on the same torus, then reuses the builder's result for the
// level changes. 250 x 200 quads make 50 000 vertices and 100 000 triangles.
void BuilderFigures() {
  const Mesh torus = Torus(250, 200);
  const int triangles = int(torus.indices.size() / 3);
  std::printf("torus: %zu vertices, %d triangles\n", torus.positions.size(), triangles);

  // The builder works in place on the arrays it is given, so it gets a copy; the reference and
  // meshoptimizer start from the untouched torus.
  Mesh work = torus;
  std::vector<CollapseRecord> records;
  ClodMeshBuilder::PhaseSeconds phases;
  auto start = Clock::now();
  // The constructor does all the work and the temporary is dropped at once; what remains is in
  // work, records and phases.
  ClodMeshBuilder(int(work.positions.size()), triangles, work.positions.data(), nullptr, nullptr, nullptr,
                  work.indices.data(), records, &phases);
  const double builderSeconds = Seconds(start);
  std::printf("builder phases: insert and heap %.3f s, collapse %.3f s, rewrite and records %.3f s\n", phases.insert,
              phases.collapse, phases.records);
  // The first record stands for the full level, so there is one record more than there are
  // collapses.
  const int collapses = int(records.size()) - 1;

  // Built before the clock starts: the reference's time covers filling the queue and collapsing,
  // not setting up its lists.
  Reference reference(torus);
  start = Clock::now();
  const int referenceCollapses = reference.Run();
  const double referenceSeconds = Seconds(start);
  std::printf("builder: %d collapses in %.3f s; reference: %d collapses in %.3f s; coarsest %d triangles\n", collapses,
              builderSeconds, referenceCollapses, referenceSeconds, records.back().triangleQuantity);
  // Time per collapse, the builder's against the reference's.
  bench::print_figure("lod_builder_us_per_collapse", 1e6 * builderSeconds / std::max(1, collapses),
                      1e6 * referenceSeconds / std::max(1, referenceCollapses), "us");
#if BENCH_HAS_MESHOPT
  // The library simplifies to an index count with a metric of its own and keeps no records:
  // its collapses are counted as (T - final) / 2.
  {
    std::vector<unsigned int> in(torus.indices.begin(), torus.indices.end()), out(in.size());
    const size_t target = 3 * size_t(records.back().triangleQuantity);
    start = Clock::now();
    const size_t kept = meshopt_simplify(out.data(), in.data(), in.size(), &torus.positions[0].x, torus.positions.size(),
                                         sizeof(Vector3), target, 1.0f, 0, nullptr);
    const double seconds = Seconds(start);
    // Collapsing an inner edge removes two triangles: going from 100 000 to 1 000 triangles counts
    // as 49 500 collapses. The count uses what the library really left, since it may stop before
    // reaching the target.
    const double libraryCollapses = (double(triangles) - double(kept / 3)) / 2.0;
    std::printf("meshoptimizer: %zu triangles left in %.3f s\n", kept / 3, seconds);
    bench::print_figure("lod_builder_us_per_collapse_vs_meshoptimizer", 1e6 * builderSeconds / std::max(1, collapses),
                        1e6 * seconds / std::max(1.0, libraryCollapses), "us");
  }
#endif

  // Level changes: full -> coarsest -> full, per applied record, against copying the index
  // array once.
  auto* vertices = new SmartVector3fDataContainer(int(work.positions.size()));
  // Taken from work and not from torus, because the records refer to the arrays as the builder
  // rewrote them.
  vertices->GetElements() = work.positions;
  auto* indices = new SmartIntDataContainer(int(work.indices.size()));
  indices->GetElements().assign(work.indices.begin(), work.indices.end());
  SmartPointer<ClodMesh> mesh = new ClodMesh(int(work.positions.size()), vertices, nullptr, nullptr, nullptr, triangles, indices, records);
  constexpr int kSweeps = 20;
  start = Clock::now();
  for (int s = 0; s < kSweeps; ++s) {
    mesh->SetTargetRecord(mesh->GetRecordQuantity() - 1);
    mesh->SelectLevel();
    mesh->SetTargetRecord(0);
    mesh->SelectLevel();
  }
  const double perSweep = Seconds(start) / kSweeps;
  std::vector<int32_t> copy(indices->GetElements().size());
  start = Clock::now();
  for (int s = 0; s < kSweeps; ++s) {
    std::memcpy(copy.data(), indices->GetElements().data(), copy.size() * sizeof(int32_t));
    // Tells the compiler that the copied memory may be read here; otherwise it could drop the
    // memcpy, whose result nothing uses.
    asm volatile("" : : "r"(copy.data()) : "memory");
  }
  const double perCopy = Seconds(start) / kSweeps;
  // A sweep passes over each collapse twice, once down and once up. A sweep of 1 ms over 50 000
  // collapses would give 1e6 ns / 100 000 = 10 ns per record.
  std::printf("level changes: %.1f ns per applied record\n", 1e9 * perSweep / (2.0 * std::max(1, collapses)));
  // One sweep writes each changed entry twice: against two copies of the whole array.
  bench::print_figure("lod_level_sweep_vs_two_index_copies", 1e3 * perSweep, 2e3 * perCopy, "ms");
}

// Fractal heights (midpoint displacement, fixed seed).
std::vector<uint16_t> Fractal(int size) {
  // Heights start at 0.5, and the four corners stay there, since neither pass below writes them.
  // The halving steps need size to be a power of two plus one: 129 gives steps 128, 64, down to 2.
  std::vector<float> h(size_t(size * size), 0.5f);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> any(-1.0f, 1.0f);
  float amplitude = 0.4f;
  for (int step = size - 1; step > 1; step /= 2, amplitude *= 0.55f) {
    const int half = step / 2;
    // First pass: the centre of each square becomes the mean of its four corners plus a random
    // offset. It has to finish before the second pass, which reads these centres.
    for (int r = half; r < size; r += step)
      for (int c = half; c < size; c += step) {
        auto at = [&](int x, int y) { return h[size_t(x + size * y)]; };
        h[size_t(c + size * r)] = 0.25f * (at(c - half, r - half) + at(c + half, r - half) + at(c - half, r + half) +
                                           at(c + half, r + half)) + amplitude * any(random);
      }
    for (int r = 0; r < size; r += half)
      for (int c = (r / half) % 2 ? 0 : half; c < size; c += step) {
        float sum = 0.0f;
        int n = 0;
        for (auto [dx, dy] : {std::pair{-half, 0}, {half, 0}, {0, -half}, {0, half}}) {
          const int x = c + dx, y = r + dy;
          // Neighbours outside the grid are left out and the mean is taken over the rest: the
          // midpoint (64, 0) of the top side has three, as (64, -64) does not exist.
          if (x >= 0 && y >= 0 && x < size && y < size) sum += h[size_t(x + size * y)], ++n;
        }
        h[size_t(c + size * r)] = sum / float(n) + amplitude * any(random);
      }
  }
  std::vector<uint16_t> out(h.size());
  // Clamped first, because the summed offsets can leave 0 to 1 and the conversion to 16 bits needs
  // a value in range. An untouched 0.5 becomes 32767.
  for (size_t i = 0; i < h.size(); ++i) out[i] = uint16_t(std::clamp(h[i], 0.0f, 1.0f) * 65535.0f);
  return out;
}

void TerrainFigures() {
  const int size = 129;
  // Fractal starts from the same seed at each call, so both pages hold identical heights and
  // differ only in the tolerance used below.
  SmartPointer<TerrainPage> page = new TerrainPage(size, Fractal(size), -64.0f, -64.0f, 0.0f, 20.0f, 1.0f);
  SmartPointer<TerrainPage> full = new TerrainPage(size, Fractal(size), -64.0f, -64.0f, 0.0f, 20.0f, 1.0f);
  // Only the camera and the width are read here: no context is needed.
  OstiOGLRenderer renderer(640, 480);
  SmartPointer<Camera> camera = new Camera;
  camera->SetFrustum(60.0f, 640.0f / 480.0f, 0.5f, 400.0f);
  renderer.SetCamera(camera);
  constexpr int kFrames = 300;
  // Places the camera for one frame of a circular flight of radius 40, six units above the ground
  // and looking at a point 0.3 radians further on. That point is about 12 units away and 3 lower,
  // so the view tilts down by some 14 degrees.
  auto aim = [&](int frame) {
    const float a = 6.2831853f * float(frame) / kFrames;
    const Vector3 eye(40.0f * std::cos(a), 40.0f * std::sin(a), 0.0f);
    const Vector3 at(40.0f * std::cos(a + 0.3f), 40.0f * std::sin(a + 0.3f), 0.0f);
    Vector3 e = eye;
    e.z = page->GetHeight(eye.x, eye.y) + 6.0f;
    Vector3 d = Vector3(at.x, at.y, e.z - 3.0f) - e;
    d = d / d.Length();
    // Left comes from the vertical axis and the view direction and needs normalising, as those two
    // are not perpendicular. Up then has unit length by itself. This holds as long as the view is
    // not vertical.
    Vector3 left = Vector3(0, 0, 1).Cross(d);
    left = left / left.Length();
    camera->SetFrame(e, left, d.Cross(left), d);
    return std::pair{e, d};
  };
  long triangles = 0, fullTriangles = 0;
  auto start = Clock::now();
  for (int f = 0; f < kFrames; ++f) {
    auto [e, d] = aim(f);
    // The tolerance depends on the camera, so aim runs first; the queue is then reset, refined for
    // this view and turned into triangles. The count is valid only after BuildTriangles.
    page->SetScreenTolerance(renderer, 1.0f);
    page->ResetBlockQueue();
    page->SimplifyForView(renderer, e, d, false);
    page->BuildTriangles();
    triangles += page->GetTriangleQuantity();
  }
  const double simplified = Seconds(start) / kFrames;
  start = Clock::now();
  for (int f = 0; f < kFrames; ++f) {
    auto [e, d] = aim(f);
    full->SetScreenTolerance(renderer, 0.0f);
    full->ResetBlockQueue();
    full->SimplifyForView(renderer, e, d, false);
    full->BuildTriangles();
    fullTriangles += full->GetTriangleQuantity();
  }
  const double fullFrame = Seconds(start) / kFrames;
  std::printf("terrain: %.0f triangles per frame at 1 pixel, %.0f with no tolerance (of %d)\n",
              double(triangles) / kFrames, double(fullTriangles) / kFrames, 2 * (size - 1) * (size - 1));
  bench::print_figure("terrain_cpu_ms_per_frame_vs_full_page", 1e3 * simplified, 1e3 * fullFrame, "ms");
  bench::print_figure("terrain_triangles_per_frame_vs_full_page", double(triangles) / kFrames,
                      double(fullTriangles) / kFrames, "triangles");
  // The camera is declared after the renderer and so is destroyed before it; unsetting it here
  // keeps the renderer from holding it at that point.
  renderer.SetCamera(nullptr);
}

// ---- the flight on screen ----

// Draws its mesh's triangle list, as the player's model effect does.
class DrawMeshEffect : public EffectState {
 public:
  static constexpr TypeRecord TYPE{"BenchLodDrawEffect", &EffectState::TYPE};
  const TypeRecord& GetTypeRecord() const override { return TYPE; }
  int GetEffectType() const override { return 0; }
  bool Draw() override {
    // The effect has no mesh of its own: it draws whatever it is attached to, and reports false
    // when that is no TriMesh or has no indices.
    auto* mesh = GetOwner() ? static_cast<TriMesh*>(GetOwner()->CastTo(TriMesh::TYPE)) : nullptr;
    if (!mesh || !mesh->GetIndices()) return false;
    mesh->GetIndices()->BindBuffer();
    // The draw pointer is fetched between binding and unbinding because OpenGL reads this argument
    // as an offset while an index buffer is bound and as a memory address otherwise. The triangle
    // count is read at each draw, so it follows the page's current level.
    glDrawElements(GL_TRIANGLES, 3 * mesh->GetTriangleQuantity(), GL_UNSIGNED_INT, mesh->GetIndices()->GetDrawPointer());
    mesh->GetIndices()->UnbindBuffer();
    return true;
  }
};

intptr_t WindowProc(plat::Window*, uint32_t, uintptr_t, intptr_t) { return 0; }

// 300 frames of the page drawn through Draw alone (which simplifies it for the camera),
// against the full grid as a plain mesh with the same cameras; glFinish ends each frame.
void TerrainOnScreen() {
  constexpr int kWidth = 640, kHeight = 480, kFrames = 300, size = 129;
  static constexpr plat::PixelFormat kFormat = {32, 8, 24, 8, true};
  plat::x11_process_init();
  plat::WindowDesc desc;
  desc.width = kWidth;
  desc.height = kHeight;
  desc.title = "lod_bench";
  desc.gl_format = &kFormat;
  desc.proc = &WindowProc;
  plat::Window* window = plat::create_window(desc);
  plat::GLContext* context = window ? plat::gl_create_context(window, nullptr) : nullptr;
  // The extension entry points can be loaded only once a context is current, so the order of these
  // tests matters.
  if (!context || !plat::gl_make_current(window, context) || !plat::gl_init_extensions()) {
    std::printf("terrain on screen: no window with an OpenGL context, skipped\n");
    return;
  }
  plat::show_window(window, true);
  // The previous interface is kept and put back at the end, so this buffer path is in force for
  // this function alone.
  VertexBufferApi* previous = VertexBufferApi::Install(&GlewVertexBufferApi::Instance());
  {
    // The inner block makes the meshes, cameras and renderers go out of scope while the context is
    // still current and the buffer interface still installed; both are taken down after it.
    PlayerContext record(PlayerContext::Draw);
    PlayerContextScope scope(record);
    OstiOGLRenderer renderer(kWidth, kHeight);
    renderer.DetectCapabilities();
    SmartPointer<OpenGLCamera> camera = new OpenGLCamera(float(kWidth), float(kHeight));
    camera->SetFrustum(60.0f, float(kWidth) / float(kHeight), 0.5f, 400.0f);

    SmartPointer<TerrainPage> page = new TerrainPage(size, Fractal(size), -64.0f, -64.0f, 0.0f, 20.0f, 1.0f);
    page->AppendEffectState(new DrawMeshEffect);
    // The full grid once, as a plain mesh of the page's arrays.
    SmartPointer<TerrainPage> source = new TerrainPage(size, Fractal(size), -64.0f, -64.0f, 0.0f, 20.0f, 1.0f);
    OstiOGLRenderer cpu(kWidth, kHeight);
    cpu.SetCamera(camera);
    // Looks straight down from a height of 200. With tolerance 0 this builds the detailed grid
    // once, outside the timed loops.
    camera->SetFrame({0, 0, 200}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1});
    source->SetScreenTolerance(cpu, 0.0f);
    source->ResetBlockQueue();
    source->SimplifyForView(cpu, {0, 0, 200}, {0, 0, -1}, false);
    source->BuildTriangles();
    cpu.SetCamera(nullptr);
    // Uses the arrays of source directly, so source must not be simplified or rebuilt after this.
    SmartPointer<TriMesh> full = new TriMesh(source->GetVertexQuantity(), source->GetVertices(), nullptr, nullptr,
                                            source->GetTexcoords(0), source->GetTriangleQuantity(), source->GetIndices());
    full->AppendEffectState(new DrawMeshEffect);

    // Draws one frame of either mesh. The eye height is taken from page in both cases, so the two
    // runs see the same camera path.
    auto frame = [&](int f, Spatial& mesh) {
      const float a = 6.2831853f * float(f) / kFrames;
      Vector3 eye(40.0f * std::cos(a), 40.0f * std::sin(a), 0.0f);
      eye.z = page->GetHeight(eye.x, eye.y) + 6.0f;
      Vector3 d = Vector3(40.0f * std::cos(a + 0.3f), 40.0f * std::sin(a + 0.3f), eye.z - 3.0f) - eye;
      d = d / d.Length();
      Vector3 left = Vector3(0, 0, 1).Cross(d);
      left = left / left.Length();
      const Vector3 up = d.Cross(left), right = left * -1.0f, back = d * -1.0f;
      camera->SetFrame(eye, left, up, d);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      camera->UpdateFrustum();
      camera->UpdateViewport();
      // OpenGL reads matrices column by column, so each group of four is a column, and right, up
      // and back form the rows. The eye itself maps to the origin, and a point one unit ahead to
      // (0, 0, -1), as OpenGL looks along negative z.
      const float view[16] = {right.x, up.x, back.x, 0, right.y, up.y, back.y, 0, right.z, up.z, back.z, 0,
                              -right.Dot(eye), -up.Dot(eye), -back.Dot(eye), 1};
      glMatrixMode(GL_MODELVIEW);
      glLoadMatrixf(view);
      mesh.ComputeWorldTransform(0.0f);
      renderer.SetCamera(camera);
      renderer.EnableVertexArray();
      mesh.Draw(renderer);
      renderer.SetCamera(nullptr);
      // Waits until the drawing is complete, so the time includes the rendering and not just the
      // issuing of commands. No buffers are swapped, so the display's refresh does not limit the
      // rate.
      glFinish();
    };
    glEnable(GL_DEPTH_TEST);
    long triangles = 0;
    auto start = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
      frame(f, *page);
      // Read after the frame, since Draw is what selects the triangles for this camera.
      triangles += page->GetTriangleQuantity();
    }
    const double simplified = Seconds(start) / kFrames;
    start = Clock::now();
    for (int f = 0; f < kFrames; ++f) frame(f, *full);
    const double fullFrame = Seconds(start) / kFrames;
    std::printf("terrain on screen: %.0f triangles per frame through Draw, %d for the full page\n",
                double(triangles) / kFrames, full->GetTriangleQuantity());
    bench::print_figure("terrain_gl_ms_per_frame_vs_full_page", 1e3 * simplified, 1e3 * fullFrame, "ms");
  }
  VertexBufferApi::Install(previous);
  // The context is released before it is deleted, and the window it was made for goes last.
  plat::gl_make_current(nullptr, nullptr);
  plat::gl_delete_context(context);
  plat::destroy_window(window);
}

}  // namespace

// The first two parts need no display. The last skips itself without an OpenGL context, and the
// exit code is 0 in that case too.
int main() {
  BuilderFigures();
  TerrainFigures();
  TerrainOnScreen();
  return 0;
}
