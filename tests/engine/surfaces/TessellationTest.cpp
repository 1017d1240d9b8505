// Tessellation of every patch class against the tests' own evaluation of the surface.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>

#include "SurfaceSamples.hpp"
#include "engine/scene/TriMesh.hpp"

using namespace surface_test;

namespace {

// A sentinel no finite control net can produce, so a NaN left in an output array means that
// Tessellate never wrote the element. A comparison with NaN is always false, which is why the
// tests ask std::isnan instead of testing for equality.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Integers have no NaN, so a negative number marks untouched index entries; a written index is at
// least the vertex start and can't be mistaken for it.
constexpr int32_t kUnwritten = -7;

// An output mesh of `vertices` and `triangles` whose arrays hold NaN (indices -7), with the
// optional channels present on request.
SmartPointer<TriMesh> Output(int vertices, int triangles, bool normals = true, bool colors = true,
                             bool texcoords = true) {
  // Vertex positions are mandatory, so this container always gets its full size. An optional
  // channel switched off below still gets a container, but with zero elements, so a test can ask
  // for its count.
  auto* p = new SmartVector3fDataContainer(vertices);
  for (auto& v : p->GetElements()) v = {kNaN, kNaN, kNaN};
  auto* n = new SmartVector3fDataContainer(normals ? vertices : 0);
  for (auto& v : n->GetElements()) v = {kNaN, kNaN, kNaN};
  auto* c = new SmartColorRGBDataContainer(colors ? vertices : 0);
  for (auto& v : c->GetElements()) v = {kNaN, kNaN, kNaN};
  auto* t = new SmartVector2fDataContainer(texcoords ? vertices : 0);
  for (auto& v : t->GetElements()) v = {kNaN, kNaN};
  auto* i = new SmartIntDataContainer(3 * triangles);
  SmartPointer<TriMesh> mesh(new TriMesh(vertices, p, n, c, t, triangles, i));
  // After the mesh's own check, which would refuse these.
  for (auto& v : i->GetElements()) v = kUnwritten;
  return mesh;
}

// Control arrays in which the patch's control point k lies at entry 2k + 1 (the others
// hold junk), and the patch's indices to match.
struct Controls {
  std::vector<Vector3> positions;
  std::vector<ColorRGB> colors;
  std::vector<Vector2f> texcoords;
  std::vector<int32_t> indices;

  // A net of 6 points gives arrays of 13 entries: the points sit at 1, 3, ..., 11 and the even
  // entries, both ends included, keep the value 1e6. Code that reads control point k directly
  // instead of through indices[k] picks up a huge value and misses every tolerance.
  explicit Controls(const std::vector<Value>& net) {
    const size_t size = 2 * net.size() + 1;
    positions.assign(size, {1e6f, 1e6f, 1e6f});
    colors.assign(size, {1e6f, 1e6f, 1e6f});
    texcoords.assign(size, {1e6f, 1e6f});
    for (size_t k = 0; k < net.size(); ++k) {
      // The eight components of a Value are laid out as position 0-2, colour 3-5 and texture
      // coordinate 6-7. The comparison in the exact-surface test relies on the same order.
      const double* v = net[k].v;
      positions[2 * k + 1] = {float(v[0]), float(v[1]), float(v[2])};
      colors[2 * k + 1] = {float(v[3]), float(v[4]), float(v[5])};
      texcoords[2 * k + 1] = {float(v[6]), float(v[7])};
      indices.push_back(static_cast<int32_t>(2 * k + 1));
    }
  }
};

// The grid parameter of vertex `v` of a patch's block.
void GridParameter(const Shape& shape, int level, int cylinderLevel, int v, double& u, double& w) {
  // Triangle rows shrink by one vertex each, so the row has to be found by walking: at level 1 the
  // rows hold 3, 2 and 1 vertices, and vertex 4 lies past the first row, giving first = 3, row = 1
  // and the parameter (0.5, 0.5).
  const int n = 1 << level;
  if (shape.type == 0) {
    int row = 0, first = 0;
    while (v >= first + n + 1 - row) first += n + 1 - row++;
    u = double(v - first) / n;
    w = double(row) / n;
  } else {
    // A rectangle has the same number of steps both ways, while a cylinder takes its row count
    // from its own level. With level 1 and cylinder level 2, vertex 7 is column 1 of 2 and row 2
    // of 4, again (0.5, 0.5).
    const int m = shape.type == 1 ? n : 1 << cylinderLevel;
    u = double(v % (n + 1)) / n;
    w = double(v / (n + 1)) / m;
  }
}

std::string Name(const Shape& s) {
  return std::string(s.type == 0 ? "triangle" : s.type == 1 ? "rectangle" : "cylinder") + std::to_string(s.degree);
}

// The counts of the formulas, and a tessellation that writes exactly its block: every
// element from the starts on, nothing before or after.
TEST(Tessellation, CountsAndTheWrittenBlockFollowTheFormulas) {
  std::mt19937 random(7);
  for (const Shape& shape : SHAPES) {
    for (int cylinderLevel : {0, 1, 3}) {
      // The cylinder level enters only the cylinder formulas, so the other shapes run once, with
      // 0.
      if (shape.type != 2 && cylinderLevel != 0) continue;
      for (int level = 0; level <= 5; ++level) {
        SCOPED_TRACE(Name(shape) + " level " + std::to_string(level) + " cylinder level " +
                     std::to_string(cylinderLevel));
        const int n = 1 << level, m = 1 << cylinderLevel;
        // At level 2 a triangle has 5 * 6 / 2 = 15 vertices and 16 triangles, a rectangle 25 and
        // 32; a cylinder with cylinder level 3 has 5 * 9 = 45 and 2 * 4 * 8 = 64.
        const int vertices = shape.type == 0 ? (n + 1) * (n + 2) / 2 : shape.type == 1 ? (n + 1) * (n + 1) : (n + 1) * (m + 1);
        const int triangles = shape.type == 0 ? n * n : shape.type == 1 ? 2 * n * n : 2 * n * m;
        Controls controls(GentleNet(shape, random));
        SmartPointer<BezierPatch> patch = MakePatch(shape, controls.indices, cylinderLevel);
        EXPECT_EQ(patch->GetVertexCount(level), vertices);
        EXPECT_EQ(patch->GetTriangleCount(level), triangles);

        // The starts are nonzero and differ from each other, so ignoring one or swapping the two
        // shows up. The 4 spare vertices and 3 spare triangles at the end catch writes past the
        // block.
        const int vertexStart = 7, triangleStart = 5;
        SmartPointer<TriMesh> out = Output(vertexStart + vertices + 4, triangleStart + triangles + 3);
        // Both are in-out arguments: they enter as the first free slots and leave just past the
        // block, so consecutive patches can be appended to one mesh.
        int vs = vertexStart, ts = triangleStart;
        ASSERT_TRUE(patch->Tessellate(level, controls.positions.data(), controls.colors.data(),
                                      controls.texcoords.data(), out, vs, ts));
        EXPECT_EQ(vs, vertexStart + vertices);
        EXPECT_EQ(ts, triangleStart + triangles);
        for (int v = 0; v < out->GetVertices()->GetCount(); ++v) {
          const bool inside = v >= vertexStart && v < vertexStart + vertices;
          EXPECT_EQ(!std::isnan(out->GetVertices()->GetElements()[v].x), inside) << "vertex " << v;
          EXPECT_EQ(!std::isnan(out->GetNormals()->GetElements()[v].y), inside) << "normal " << v;
          EXPECT_EQ(!std::isnan(out->GetColors()->GetElements()[v].b), inside) << "colour " << v;
          EXPECT_EQ(!std::isnan(out->GetTexcoords(0)->GetElements()[v].y), inside) << "texcoord " << v;
        }
        const auto& indices = out->GetIndices()->GetElements();
        // Indices are absolute in the output mesh, hence the offset by vertexStart. Collecting
        // them in a set shows that no vertex of the block is left unreferenced.
        std::set<int32_t> used;
        for (int i = 0; i < static_cast<int>(indices.size()); ++i) {
          if (i >= 3 * triangleStart && i < 3 * (triangleStart + triangles)) {
            EXPECT_GE(indices[i], vertexStart);
            EXPECT_LT(indices[i], vertexStart + vertices);
            used.insert(indices[i]);
          } else {
            EXPECT_EQ(indices[i], kUnwritten) << "index " << i;
          }
        }
        EXPECT_EQ(static_cast<int>(used.size()), vertices) << "every vertex belongs to a triangle";
      }
    }
  }
}

TEST(Tessellation, LevelsOutsideTheRangeAndShortOutputsAreRefused) {
  std::mt19937 random(3);
  for (const Shape& shape : SHAPES) {
    Controls controls(GentleNet(shape, random));
    SmartPointer<BezierPatch> patch = MakePatch(shape, controls.indices);
    // The output fits level 1 exactly. Of the levels tried below, -1 and 13 are refused for their
    // range, while 2 is a valid level whose block is too large for this mesh.
    SmartPointer<TriMesh> out = Output(patch->GetVertexCount(1), patch->GetTriangleCount(1));
    for (int level : {-1, 13, 2}) {
      int vs = 0, ts = 0;
      EXPECT_FALSE(patch->Tessellate(level, controls.positions.data(), nullptr, nullptr, out, vs, ts)) << level;
      EXPECT_EQ(vs, 0);
      EXPECT_EQ(ts, 0);
    }
    // Outside the range the count functions answer 0 rather than shifting by a bad amount.
    EXPECT_EQ(patch->GetVertexCount(13), 0);
    EXPECT_EQ(patch->GetTriangleCount(-1), 0);
    EXPECT_TRUE(std::isnan(out->GetVertices()->GetElements()[0].x)) << "nothing written";
  }
}

// Every written value against the evaluation at its grid parameter, for random nets.
TEST(Tessellation, EveryChannelIsTheExactSurfaceAtItsGridParameter) {
  std::mt19937 random(11);
  for (const Shape& shape : SHAPES) {
    for (int level = 0; level <= 5; ++level) {
      // Cylinders cycle through cylinder levels 0, 1, 2, 0, 1, 2, so the two subdivisions are
      // mostly unequal and an exchange of them is noticed.
      const int cylinderLevel = shape.type == 2 ? level % 3 : 0;
      SCOPED_TRACE(Name(shape) + " level " + std::to_string(level));
      const std::vector<Value> net = GentleNet(shape, random, 0.3);
      Controls controls(net);
      SmartPointer<BezierPatch> patch = MakePatch(shape, controls.indices, cylinderLevel);
      const int vertices = patch->GetVertexCount(level), triangles = patch->GetTriangleCount(level);
      SmartPointer<TriMesh> out = Output(vertices, triangles);
      int vs = 0, ts = 0;
      ASSERT_TRUE(patch->Tessellate(level, controls.positions.data(), controls.colors.data(),
                                    controls.texcoords.data(), out, vs, ts));
      // The net spans about 2 in every channel.
      const double tolerance = 1e-5 * 2.0;
      int normalsChecked = 0;
      for (int v = 0; v < vertices; ++v) {
        double u, w;
        GridParameter(shape, level, cylinderLevel, v, u, w);
        Value at, du, dv;
        Evaluate(shape, net, u, w, at, du, dv);
        const Vector3& p = out->GetVertices()->GetElements()[v];
        const ColorRGB& c = out->GetColors()->GetElements()[v];
        const Vector2f& t = out->GetTexcoords(0)->GetElements()[v];
        const float got[8] = {p.x, p.y, p.z, c.r, c.g, c.b, t.x, t.y};
        for (int k = 0; k < 8; ++k)
          ASSERT_NEAR(got[k], at.v[k], tolerance) << "vertex " << v << " component " << k << " at " << u << ", " << w;
        // The expected normal is the cross product of the two parameter derivatives, du x dv,
        // taken from the position components; this order also fixes which side the normals point
        // to.
        const double nx = du.v[1] * dv.v[2] - du.v[2] * dv.v[1], ny = du.v[2] * dv.v[0] - du.v[0] * dv.v[2],
                     nz = du.v[0] * dv.v[1] - du.v[1] * dv.v[0];
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        // Where the derivatives are nearly parallel or vanish, the direction is too sensitive to
        // rounding to compare. The count after the loop keeps this skip from hiding the whole
        // check: of 9 vertices at least 5 must be compared.
        if (length < 1e-2) continue;
        const Vector3& normal = out->GetNormals()->GetElements()[v];
        EXPECT_NEAR(normal.x, nx / length, 1e-4) << "normal " << v;
        EXPECT_NEAR(normal.y, ny / length, 1e-4) << "normal " << v;
        EXPECT_NEAR(normal.z, nz / length, 1e-4) << "normal " << v;
        ++normalsChecked;
      }
      EXPECT_GT(normalsChecked, vertices / 2);
      // Winding: each triangle's face normal points the way of the normal at its first corner.
      if (level < 2) continue;
      const auto& index = out->GetIndices()->GetElements();
      const auto& pos = out->GetVertices()->GetElements();
      for (int tri = 0; tri < triangles; ++tri) {
        const int a = index[3 * tri], b = index[3 * tri + 1], c = index[3 * tri + 2];
        // Corners run counter-clockwise seen from the normal's side. A reversed triangle gives a
        // negative dot product and one without area gives 0, so both fail the strict comparison.
        const Vector3 face = (pos[b] - pos[a]).Cross(pos[c] - pos[a]);
        EXPECT_GT(face.Dot(out->GetNormals()->GetElements()[a]), 0.0f) << "triangle " << tri;
      }
    }
  }
}

// The named cases: level-1 midpoints, flat and degenerate nets, the rulings of a cylinder.
TEST(Tessellation, NamedCases) {
  std::mt19937 random(5);
  // The lambda returns a value, so it can't use ASSERT_TRUE, which needs a void function. Colours
  // and texture coordinates are passed as null, leaving positions and normals as the only results.
  auto run = [](const Shape& shape, const std::vector<Value>& net, int level, int cylinderLevel = 0) {
    Controls controls(net);
    SmartPointer<BezierPatch> patch = MakePatch(shape, controls.indices, cylinderLevel);
    SmartPointer<TriMesh> out = Output(patch->GetVertexCount(level), patch->GetTriangleCount(level));
    int vs = 0, ts = 0;
    EXPECT_TRUE(patch->Tessellate(level, controls.positions.data(), nullptr, nullptr, out, vs, ts));
    return out;
  };
  auto near = [](const Vector3& got, const Value& want) {
    EXPECT_NEAR(got.x, want.v[0], 1e-6);
    EXPECT_NEAR(got.y, want.v[1], 1e-6);
    EXPECT_NEAR(got.z, want.v[2], 1e-6);
  };
  {
    SCOPED_TRACE("level-1 midpoints");
    std::vector<Value> p = GentleNet({0, 2}, random, 0.3);
    auto out = run({0, 2}, p, 1);
    const auto& v = out->GetVertices()->GetElements();
    // Level-1 vertices are numbered 0 1 2 / 3 4 / 5, and the six quadratic control points follow
    // the same rows. Each edge midpoint therefore depends on its own edge's three points, with
    // Bernstein weights 1/4, 1/2, 1/4.
    near(v[1], p[0] * 0.25 + p[1] * 0.5 + p[2] * 0.25);
    near(v[4], p[2] * 0.25 + p[4] * 0.5 + p[5] * 0.25);
    near(v[3], p[0] * 0.25 + p[3] * 0.5 + p[5] * 0.25);
    std::vector<Value> r = GentleNet({1, 2}, random, 0.3);
    // Vertex 4 is the centre of the 3 x 3 grid; its weights are the products of (1, 2, 1) with
    // itself, which add up to 16.
    near(run({1, 2}, r, 1)->GetVertices()->GetElements()[4],
         (r[0] + r[1] * 2 + r[2] + r[3] * 2 + r[4] * 4 + r[5] * 2 + r[6] + r[7] * 2 + r[8]) * (1.0 / 16));
    std::vector<Value> c2 = GentleNet({2, 2}, random, 0.3);
    // Vertex 1 lies on the first row, so only the first of the cylinder's two curves counts.
    near(run({2, 2}, c2, 1)->GetVertices()->GetElements()[1], (c2[0] + c2[1] * 2 + c2[2]) * 0.25);
    std::vector<Value> c3 = GentleNet({2, 3}, random, 0.3);
    near(run({2, 3}, c3, 1)->GetVertices()->GetElements()[1], (c3[0] + c3[1] * 3 + c3[2] * 3 + c3[3]) * 0.125);
  }
  {
    SCOPED_TRACE("a planar grid: even spacing, one normal");
    std::vector<Value> flat = GentleNet({1, 3}, random, 0.0);
    for (auto& f : flat) f.v[2] = 0.0;
    auto out = run({1, 3}, flat, 3);
    // Level 3 gives 9 x 9 vertices: number 13 is column 4, row 1, expected at (0.5, 0.125).
    for (int v = 0; v < 81; ++v) {
      EXPECT_NEAR(out->GetVertices()->GetElements()[v].x, (v % 9) / 8.0, 1e-6);
      EXPECT_NEAR(out->GetVertices()->GetElements()[v].y, (v / 9) / 8.0, 1e-6);
      EXPECT_NEAR(out->GetNormals()->GetElements()[v].z, 1.0, 1e-6);
    }
  }
  {
    SCOPED_TRACE("coincident control points and identical curves: zero normals");
    for (const Shape& shape : SHAPES) {
      std::vector<Value> same(static_cast<size_t>(shape.IndexCount()), GentleNet(shape, random)[0]);
      auto out = run(shape, same, 2, 1);
      // The normals start as NaN, so an exact zero proves that they were written and that no
      // zero-length vector was divided by its length.
      for (const Vector3& n : out->GetNormals()->GetElements()) EXPECT_EQ(n.SquaredLength(), 0.0f) << Name(shape);
    }
    for (int degree : {2, 3}) {
      std::vector<Value> net = GentleNet({2, degree}, random);
      // The second curve becomes a copy of the first, for degree 2 entries 3-5 from 0-2. The
      // derivative along the rulings is then zero, and so is each cross product.
      for (int i = 0; i <= degree; ++i) net[degree + 1 + i] = net[i];
      auto out = run({2, degree}, net, 2, 2);
      for (const Vector3& n : out->GetNormals()->GetElements()) EXPECT_EQ(n.SquaredLength(), 0.0f);
    }
  }
  {
    SCOPED_TRACE("level 0, cylinder level 2: rows evenly spaced on the rulings");
    for (int degree : {2, 3}) {
      std::vector<Value> net = GentleNet({2, degree}, random, 0.3);
      auto out = run({2, degree}, net, 0, 2);
      // Level 0 leaves two vertices per row and cylinder level 2 gives five rows. The fatal check
      // comes first because the loop indexes up to element 9.
      ASSERT_EQ(out->GetVertices()->GetCount(), 10);
      for (int row = 0; row <= 4; ++row) {
        // Row 1 must lie a quarter of the way along: 3/4 of the first curve's end point plus 1/4
        // of the second's.
        near(out->GetVertices()->GetElements()[2 * row], net[0] * (1 - row / 4.0) + net[degree + 1] * (row / 4.0));
        near(out->GetVertices()->GetElements()[2 * row + 1],
             net[degree] * (1 - row / 4.0) + net[2 * degree + 1] * (row / 4.0));
      }
    }
  }
}

// The optional channels: written only with both an output array and control values.
TEST(Tessellation, AChannelNeedsBothTheOutputArrayAndTheControlValues) {
  std::mt19937 random(9);
  for (const Shape& shape : SHAPES) {
    Controls controls(GentleNet(shape, random));
    SmartPointer<BezierPatch> patch = MakePatch(shape, controls.indices);
    const int vertices = patch->GetVertexCount(2), triangles = patch->GetTriangleCount(2);
    // Control colours and texture coordinates, no arrays for them, no normals.
    SmartPointer<TriMesh> bare = Output(vertices, triangles, false, false, false);
    int vs = 0, ts = 0;
    EXPECT_TRUE(patch->Tessellate(2, controls.positions.data(), controls.colors.data(), controls.texcoords.data(),
                                  bare, vs, ts));
    // The empty array must stay empty rather than be grown, and the last position shows that the
    // missing channels didn't stop the rest of the block.
    EXPECT_EQ(bare->GetColors()->GetCount(), 0);
    EXPECT_FALSE(std::isnan(bare->GetVertices()->GetElements()[vertices - 1].x));
    // Arrays but no control values: left as they were.
    SmartPointer<TriMesh> full = Output(vertices, triangles);
    // The previous call advanced both starts past its block; without the reset this call would
    // find no room in the full mesh.
    vs = ts = 0;
    EXPECT_TRUE(patch->Tessellate(2, controls.positions.data(), nullptr, nullptr, full, vs, ts));
    for (int v = 0; v < vertices; ++v) {
      EXPECT_TRUE(std::isnan(full->GetColors()->GetElements()[v].r));
      EXPECT_TRUE(std::isnan(full->GetTexcoords(0)->GetElements()[v].x));
    }
  }
}

}  // namespace
