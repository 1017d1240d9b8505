// Tessellation of Bezier meshes by midpoint subdivision against a straightforward
// evaluation of the same grid point by point with Bernstein sums (position, colour,
// texture coordinate, both partial derivatives and the normalised cross product) into new
// arrays, for 64 bicubic rectangles and 64 cubic triangles at level 6. Times per vertex,
// best of a few runs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/ratio.hpp"
#include "engine/surfaces/BezierMesh.hpp"
#include "engine/surfaces/BezierRectangle.hpp"
#include "engine/surfaces/BezierTriangle.hpp"

namespace {

// Builds a net of control points for each patch kind, runs the engine's tessellation and a
// reference evaluation on it, and prints the cost of both per vertex. MakeMesh turns the net's
// index lists into engine patches, while the reference functions read the same lists directly, so
// both sides start from the same data. Measure takes the patch class and the reference function
// separately, and both must fit the net's layout: 16 indices per rectangle or 10 per triangle, row
// by row. At level 6 the reference divides each patch edge into 64 steps.
constexpr int kLevel = 6;
constexpr int kRuns = 5;

// The three containers run in parallel: one index from a patch list selects the position, colour
// and texture coordinate of the same control point, so each must receive an element whenever the
// others do.
struct Net {
  SmartPointer<SmartVector3fDataContainer> positions{new SmartVector3fDataContainer};
  SmartPointer<SmartColorRGBDataContainer> colors{new SmartColorRGBDataContainer};
  SmartPointer<SmartVector2fDataContainer> texcoords{new SmartVector2fDataContainer};
  std::vector<std::vector<int32_t>> patches;
};

// A 25 x 25 grid of wavy control points shared by 8 x 8 bicubic rectangles.
Net RectangleNet() {
  Net net;
  for (int j = 0; j <= 24; ++j)
    for (int i = 0; i <= 24; ++i) {
      net.positions->GetElements().push_back({float(i), float(j), std::sin(0.7f * i) * std::cos(0.4f * j)});
      net.colors->GetElements().push_back({i / 24.0f, j / 24.0f, 0.5f});
      net.texcoords->GetElements().push_back({i / 24.0f, j / 24.0f});
    }
  for (int pj = 0; pj < 8; ++pj)
    for (int pi = 0; pi < 8; ++pi) {
      std::vector<int32_t> indices;
      // Patches advance by 3 points, not 4, so neighbours share a border row or column. For pj =
      // 1, pi = 2, j = 0, i = 3 the index is 3 * 25 + 6 + 3 = 84, which is also the i = 0 point of
      // patch pi = 3. The last patch ends at row and column 21 + 3 = 24, the edge of the grid.
      for (int j = 0; j <= 3; ++j)
        for (int i = 0; i <= 3; ++i) indices.push_back((3 * pj + j) * 25 + 3 * pi + i);
      net.patches.push_back(indices);
    }
  return net;
}

// 64 cubic triangles, each over its own 10 control points of a wavy sheet.
Net TriangleNet() {
  Net net;
  for (int p = 0; p < 64; ++p) {
    std::vector<int32_t> indices;
    // Rows shrink as r grows, giving 4 + 3 + 2 + 1 = 10 points. ReferenceTriangles walks its
    // weights in this same order, so the two loops have to change together.
    for (int r = 0; r <= 3; ++r)
      for (int c = 0; c + r <= 3; ++c) {
        const float x = float(p % 8) + c / 3.0f, y = float(p / 8) + r / 3.0f;
        // The index is taken before the push, while the container's size is still the position of
        // the point about to be added.
        indices.push_back(static_cast<int32_t>(net.positions->GetElements().size()));
        net.positions->GetElements().push_back({x, y, std::sin(0.7f * x) * std::cos(0.4f * y)});
        net.colors->GetElements().push_back({x / 8, y / 8, 0.5f});
        net.texcoords->GetElements().push_back({x / 8, y / 8});
      }
    net.patches.push_back(indices);
  }
  return net;
}

template <class Patch>
SmartPointer<BezierMesh> MakeMesh(const Net& net) {
  std::vector<SmartPointer<BezierPatch>> patches;
  for (const auto& list : net.patches) {
    // Each patch is handed its own index array and takes ownership of it through the move; the net
    // keeps its lists for the reference pass.
    auto indices = std::make_unique<int32_t[]>(list.size());
    std::copy(list.begin(), list.end(), indices.get());
    patches.push_back(SmartPointer<BezierPatch>(new Patch(std::move(indices))));
  }
  return SmartPointer<BezierMesh>(new BezierMesh(net.positions->GetCount(), net.positions, true, net.colors,
                                                 net.texcoords, patches));
}

// Every channel of a sample: position, colour, texture coordinate, d/du, d/dv.
struct Sample {
  float v[14];
};

struct Reference {
  std::vector<Vector3> positions, normals;
  std::vector<ColorRGB> colors;
  std::vector<Vector2f> texcoords;
  void Resize(size_t n) {
    positions.resize(n);
    normals.resize(n);
    colors.resize(n);
    texcoords.resize(n);
  }
  // Expects Resize to have made room for index `at`. The normal is du x dv scaled to unit length;
  // where the derivatives are parallel or vanish, the length falls below the threshold and the
  // division is skipped.
  void Store(size_t at, const Sample& s) {
    positions[at] = {s.v[0], s.v[1], s.v[2]};
    colors[at] = {s.v[3], s.v[4], s.v[5]};
    texcoords[at] = {s.v[6], s.v[7]};
    Vector3 du{s.v[8], s.v[9], s.v[10]}, dv{s.v[11], s.v[12], s.v[13]};
    Vector3 n = du.Cross(dv);
    float length = n.Length();
    normals[at] = length > 1.1920929e-7f ? n / length : Vector3();
  }
};

// The control values of one patch as samples (position, colour, texture coordinate).
std::vector<Sample> Controls(const Net& net, const std::vector<int32_t>& indices) {
  std::vector<Sample> out;
  for (int32_t k : indices) {
    const Vector3& p = net.positions->GetElements()[k];
    const ColorRGB& c = net.colors->GetElements()[k];
    const Vector2f& t = net.texcoords->GetElements()[k];
    // Only the first 8 channels are given; aggregate initialisation zeroes the 6 derivative
    // channels, which the reference loops don't read from control samples.
    out.push_back({{p.x, p.y, p.z, c.r, c.g, c.b, t.x, t.y}});
  }
  return out;
}

// Fills b with the four cubic weights at t and d with their derivatives. The weights add up to 1
// and the derivatives to 0: t = 0.5 gives b = 0.125, 0.375, 0.375, 0.125 and d = -0.75, -0.75,
// 0.75, 0.75.
void Bernstein3(float t, float b[4], float d[4]) {
  const float s = 1 - t;
  b[0] = s * s * s;
  b[1] = 3 * t * s * s;
  b[2] = 3 * t * t * s;
  b[3] = t * t * t;
  d[0] = -3 * s * s;
  d[1] = 3 * s * s - 6 * t * s;
  d[2] = 6 * t * s - 3 * t * t;
  d[3] = 3 * t * t;
}

void ReferenceRectangles(const Net& net, Reference& out) {
  const int n = 1 << kLevel;
  // 64 patches of 65 x 65 samples make 270400 entries. Border samples are stored once per patch,
  // even where patches meet.
  out.Resize(net.patches.size() * (n + 1) * (n + 1));
  size_t at = 0;
  for (const auto& indices : net.patches) {
    const std::vector<Sample> c = Controls(net, indices);
    for (int j = 0; j <= n; ++j) {
      float bv[4], dv[4];
      Bernstein3(float(j) / n, bv, dv);
      for (int i = 0; i <= n; ++i) {
        float bu[4], du[4];
        Bernstein3(float(i) / n, bu, du);
        Sample s{};
        for (int q = 0; q <= 3; ++q)
          for (int p = 0; p <= 3; ++p) {
            const float* x = c[4 * q + p].v;
            // The surface weight is a product of one weight per direction; replacing one factor by
            // its derivative gives the partial derivative in that direction. Only the three
            // position channels need those, for the normal.
            const float w = bu[p] * bv[q], wu = du[p] * bv[q], wv = bu[p] * dv[q];
            for (int k = 0; k < 8; ++k) s.v[k] += w * x[k];
            for (int k = 0; k < 3; ++k) {
              s.v[8 + k] += wu * x[k];
              s.v[11 + k] += wv * x[k];
            }
          }
        out.Store(at++, s);
      }
    }
  }
}

void ReferenceTriangles(const Net& net, Reference& out) {
  const int b = 1 << kLevel;
  // The product is formed before the halving, and (b + 1) * (b + 2) is even, so the division is
  // exact: 64 * 65 * 66 / 2 = 137280.
  out.Resize(net.patches.size() * (b + 1) * (b + 2) / 2);
  size_t at = 0;
  // Coefficients 3! / (col! r! q!) in the order of the control points. The sixth entry belongs to
  // r = 1, col = 1, q = 1 and is 6.
  static const int kMultinomial[10] = {1, 3, 3, 1, 3, 6, 3, 3, 3, 1};
  for (const auto& indices : net.patches) {
    const std::vector<Sample> c = Controls(net, indices);
    for (int i = 0; i <= b; ++i)
      for (int j = 0; i + j <= b; ++j) {
        const float s = float(j) / b, t = float(i) / b, w = 1 - s - t;
        const float ps[4] = {1, s, s * s, s * s * s}, pt[4] = {1, t, t * t, t * t * t}, pw[4] = {1, w, w * w, w * w * w};
        Sample out_s{};
        int k = 0;
        for (int r = 0; r <= 3; ++r)
          for (int col = 0; col + r <= 3; ++col, ++k) {
            const int q = 3 - col - r;
            const float m = float(kMultinomial[k]);
            const float basis = m * ps[col] * pt[r] * pw[q];
            // d/ds and d/dt of s^c t^r w^q with w = 1 - s - t.
            const float ds = m * ((col ? col * ps[col - 1] : 0) * pt[r] * pw[q] - (q ? q * pw[q - 1] : 0) * ps[col] * pt[r]);
            // Raising t lowers w by the same amount, hence the subtracted second term. The tests
            // on r and q give zero for a power of 0 and keep the index from reaching -1.
            const float dt = m * ((r ? r * pt[r - 1] : 0) * ps[col] * pw[q] - (q ? q * pw[q - 1] : 0) * ps[col] * pt[r]);
            const float* x = c[k].v;
            for (int e = 0; e < 8; ++e) out_s.v[e] += basis * x[e];
            for (int e = 0; e < 3; ++e) {
              out_s.v[8 + e] += ds * x[e];
              out_s.v[11 + e] += dt * x[e];
            }
          }
        out.Store(at++, out_s);
      }
  }
}

template <class F>
double BestSeconds(F&& f) {
  // Starts above any real run time so the first run replaces it. Taking the minimum drops runs
  // that were slowed by other activity on the machine.
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    f();
    const auto end = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(end - start).count());
  }
  return best;
}

template <class Patch>
void Measure(const char* name, const Net& net, void (*reference)(const Net&, Reference&)) {
  SmartPointer<BezierMesh> mesh = MakeMesh<Patch>(net);
  // The mesh is built outside the timing. Because the fastest run counts, the figure needs every
  // call to redo the full tessellation, even when the level is unchanged.
  const double ours = BestSeconds([&] { mesh->SetTessellationLevel(kLevel); });
  const double vertices = mesh->GetMesh()->GetVertexQuantity();
  // Like the tessellation, each run writes into new arrays.
  size_t written = 0;
  // The reference's arrays are allocated, filled and freed inside the timed call, so their memory
  // cost is part of the result.
  const double floor = BestSeconds([&] {
    Reference ref;
    reference(net, ref);
    written = ref.positions.size();
  });
  std::printf("%s: %.0f vertices; subdivision %.2f Mvertices/s, Bernstein sums %.2f Mvertices/s\n", name, vertices,
              vertices / ours / 1e6, written / floor / 1e6);
  // Each time is divided by its own side's vertex count, so the two stay comparable if the counts
  // differ. For example, 0.02704 s for 270400 vertices is 100 ns per vertex, or 10 Mvertices/s.
  bench::print_ratio(name, 1e9 * ours / vertices, 1e9 * floor / double(written), "ns/vertex", 1.0);
}

}  // namespace

int main() {
  Measure<BezierRectangle3>("bezier_rectangle3_level6", RectangleNet(), ReferenceRectangles);
  Measure<BezierTriangle3>("bezier_triangle3_level6", TriangleNet(), ReferenceTriangles);
  return 0;
}
