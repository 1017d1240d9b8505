// Level-of-detail meshes and terrain pages on screen: a full-level mesh draws exactly as its
// input mesh, a coarse level draws its record's triangles, buffer objects follow level
// changes, and a terrain page shows its texture where the ground is and simplifies itself
// in Draw with few visible differences.
#include <GL/glew.h>

#include "tests/support/engine/RendererGLFixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ClodSamples.hpp"
#include "engine/render/OpenGLCamera.hpp"
#include "engine/surfaces/TerrainPage.hpp"

using namespace clod_test;
using testgl::Rgba;

namespace {

// A colour per vertex from its position, so that any vertex out of place shows.
SmartColorRGBDataContainer* PositionColours(const std::vector<Vector3>& positions) {
  auto* c = new SmartColorRGBDataContainer(static_cast<int>(positions.size()));
  for (size_t i = 0; i < positions.size(); ++i) {
    const Vector3& p = positions[i];
    // Coordinates within -1 ... 1 give channels within 0.05 ... 0.95, so no colour is clamped and
    // different positions keep different colours.
    c->GetElements()[i] = {0.5f + 0.45f * p.x, 0.5f + 0.45f * p.y, 0.5f + 0.45f * p.z};
  }
  return c;
}

// The sphere scaled into clip space.
Arrays ClipSphere() {
  Arrays a = Icosphere(2);
  // The displaced radius is at most 1.15, and 1.15 * 0.7 = 0.805, so the sphere stays inside the
  // clip volume and no part of it is cut off.
  for (Vector3& p : a.positions) p = p * 0.7f;
  return a;
}

// Draws meshes whose vertices are already in clip space, with plain vertex colours, so that pixels
// depend on the mesh arrays and not on a camera, light or texture.
class ClodGLTest : public testgl::RendererGLTest {
 protected:
  void SetUp() override {
    RendererGLTest::SetUp();
    // A fatal failure in the base SetUp ends just that function, so it is checked here before GL
    // or the renderer is used.
    if (HasFatalFailure()) return;
    // With both matrices at identity, the vertex positions are used directly as clip coordinates.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    renderer->EnableVertexArray();
  }

  std::vector<Rgba> DrawAndRead(TriMesh& mesh) {
    glClearColor(0, 0, 0, 1);
    // The depth buffer must be cleared too: under GL_LESS, a second mesh with the same depths
    // would fail against those left by the first.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    mesh.ComputeWorldTransform(0.0f);
    mesh.Draw(*renderer);
    return read_pixels(0, 0, kWidth, kHeight);
  }

  // Counts the pixels that are not near each other within the tolerance. The loop runs over the
  // size of a, so b must be at least as long.
  static int Differing(const std::vector<Rgba>& a, const std::vector<Rgba>& b, int tolerance) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += testgl::near(a[i], b[i], tolerance) ? 0 : 1;
    return n;
  }
};

TEST_F(ClodGLTest, TheFullLevelDrawsExactlyAsTheInputMesh) {
  const Arrays sphere = ClipSphere();
  SmartPointer<TriMesh> plain = new TriMesh(static_cast<int>(sphere.positions.size()), Positions(sphere), nullptr,
                                            PositionColours(sphere.positions), nullptr, sphere.Triangles(),
                                            Indices(sphere));
  SmartPointer<ClodMesh> clod = new ClodMesh(static_cast<int>(sphere.positions.size()), Positions(sphere), nullptr,
                                             PositionColours(sphere.positions), nullptr, sphere.Triangles(),
                                             Indices(sphere));
  // Makes sure the builder ran and reordered the arrays; otherwise the comparison would be between
  // two identical inputs.
  ASSERT_GT(clod->GetRecordQuantity(), 50);
  AttachDrawEffect(*plain);
  AttachDrawEffect(*clod);
  const std::vector<Rgba> expected = DrawAndRead(*plain);
  const std::vector<Rgba> got = DrawAndRead(*clod);
  // A pixel inside the sphere must not be black, since two blank images would also compare as
  // equal.
  EXPECT_FALSE(testgl::near(got[32 * kWidth + 32], {0, 0, 0, 255}, 20));
  // No tolerance is needed: the builder renumbers vertices and reorders triangles, but the same
  // triangles cover the same pixels with the same colours.
  EXPECT_EQ(Differing(expected, got, 0), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ClodGLTest, ACoarseLevelDrawsItsRecordsTriangles) {
  ASSERT_TRUE(GLEW_VERSION_3_0 || GLEW_VERSION_1_5);
  const Arrays sphere = ClipSphere();
  SmartPointer<ClodMesh> clod = new ClodMesh(static_cast<int>(sphere.positions.size()), Positions(sphere), nullptr,
                                             PositionColours(sphere.positions), nullptr, sphere.Triangles(),
                                             Indices(sphere));
  AttachDrawEffect(*clod);
  GLuint query = 0;
  glGenQueries(1, &query);
  // Ends on 0 to show that Draw also brings the mesh back from the coarsest level to the full one.
  for (int target : {clod->GetRecordQuantity() / 2, clod->GetRecordQuantity() - 1, 0}) {
    // There is no SelectLevel here, so the counts below hold only if Draw applies the target
    // itself.
    clod->SetTargetRecord(target);
    // This query counts primitives before clipping and face culling, so hidden triangles are
    // included and the number can be compared with the record directly.
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    DrawAndRead(*clod);
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint primitives = 0;
    // Asking for GL_QUERY_RESULT waits until the count is ready, so no polling is needed.
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
    EXPECT_EQ(static_cast<int>(primitives), clod->GetRecords()[size_t(target)].triangleQuantity) << target;
  }
  glDeleteQueries(1, &query);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Buffers are made while the mesh is at full resolution; a level change must still reach
// the screen.
TEST_F(ClodGLTest, BufferObjectsFollowALevelChange) {
  const Arrays sphere = Icosphere(3);  // large enough for buffer objects
  Arrays clip = sphere;
  for (Vector3& p : clip.positions) p = p * 0.7f;
  // Each call creates new containers, so a level change in one mesh cannot reach the other through
  // a shared index array.
  auto make = [&] {
    return SmartPointer<ClodMesh>(new ClodMesh(static_cast<int>(clip.positions.size()), Positions(clip), nullptr,
                                               PositionColours(clip.positions), nullptr, clip.Triangles(),
                                               Indices(clip)));
  };
  SmartPointer<ClodMesh> client = make(), buffered = make();
  AttachDrawEffect(*client);
  AttachDrawEffect(*buffered);
  // A coarse level nine tenths of the way down. Both meshes come from the same input, so the
  // number means the same level in each.
  const int coarse = client->GetRecordQuantity() * 9 / 10;

  buffered->SetBufferUsage();
  // A level change rewrites indices, so the index container is expected to be marked dynamic.
  EXPECT_EQ(buffered->GetIndices()->GetUsage(), SmartDataContainer::USAGE_DYNAMIC);
  // The casts give the three container types a common base pointer, which the initializer list
  // needs.
  for (SmartDataContainer* c : {static_cast<SmartDataContainer*>(buffered->GetVertices()),
                                static_cast<SmartDataContainer*>(buffered->GetColors()),
                                static_cast<SmartDataContainer*>(buffered->GetIndices())}) {
    ASSERT_TRUE(c->CreateBuffer());
    ASSERT_NE(c->GetBufferHandle(), 0u);
  }
  // The index buffer is used at full resolution before the target changes, so stale buffer
  // contents would show in the comparison below.
  DrawAndRead(*buffered);  // full resolution once
  client->SetTargetRecord(coarse);
  buffered->SetTargetRecord(coarse);
  const std::vector<Rgba> a = DrawAndRead(*client);
  const std::vector<Rgba> b = DrawAndRead(*buffered);
  // The client mesh, for which no buffers are made here, is the reference; an index buffer that
  // missed the change would draw other triangles.
  EXPECT_EQ(Differing(a, b, 0), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- terrain ----

// Smooth hills of heights 0 ... 1 over the page.
std::vector<uint16_t> Hills(int size) {
  std::vector<uint16_t> h(size_t(size * size));
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c) {
      // Both run from 0 to 1 across the page. The size must be at least 2, or this divides by
      // zero.
      const float u = float(c) / float(size - 1), v = float(r) / float(size - 1);
      // The two waves add at most 0.3 + 0.15, so z stays within 0.05 ... 0.95 and the clamp below
      // changes nothing with these factors.
      const float z = 0.5f + 0.3f * std::sin(6.0f * u + 1.0f) * std::cos(5.0f * v) + 0.15f * std::sin(17.0f * u * v);
      // Stored row by row, with 1.0 mapped to 65535; a height of 0.5 becomes 32767 because the
      // conversion cuts off the fraction.
      h[size_t(c + size * r)] = uint16_t(std::clamp(z, 0.0f, 1.0f) * 65535.0f);
    }
  return h;
}

// Draws terrain pages through a real camera with a two-colour texture, and keeps the camera's axes
// so that tests can work out where a world point lands on screen.
class TerrainGLTest : public testgl::RendererGLTest {
 protected:
  void SetUp() override {
    RendererGLTest::SetUp();
    if (HasFatalFailure()) return;
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Two texels: red below u = 0.5, blue above.
    const uint8_t texels[] = {255, 0, 0, 0, 0, 255};
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // The row is 6 bytes long, which is not a multiple of the default alignment of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    // The default minifying filter needs mipmaps, and with level 0 alone the texture would be
    // incomplete. Nearest filtering also keeps the border between red and blue sharp.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // With the default repeat mode, u = 1 would wrap round to the red texel at the blue edge of
    // the page.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The texel replaces the vertex colour, so ground pixels are plain red or blue.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    renderer->EnableVertexArray();
  }
  void TearDown() override {
    glDisable(GL_TEXTURE_2D);
    // Deleted before the base TearDown, while the context is still expected to be there.
    glDeleteTextures(1, &m_texture);
    RendererGLTest::TearDown();
  }

  // The camera at `eye` looking at `at` with z up (or y up when looking straight down).
  void Aim(OpenGLCamera& camera, const Vector3& eye, const Vector3& at) {
    Vector3 d = at - eye;
    d = d / d.Length();
    // Looking almost straight up or down, z is nearly parallel to d and the cross product nearly
    // zero, so normalising it would not give a usable axis.
    const Vector3 up0 = std::fabs(d.z) > 0.99f ? Vector3(0, 1, 0) : Vector3(0, 0, 1);
    // For example, looking down with d = (0, 0, -1) and up0 = (0, 1, 0) gives left = (-1, 0, 0)
    // and then up = (0, 1, 0), so x grows to the right on screen.
    Vector3 left = up0.Cross(d);
    left = left / left.Length();
    const Vector3 up = d.Cross(left);
    camera.SetFrustum(1.0f, 200.0f, -0.5f, 0.5f, 0.5f, -0.5f);
    camera.SetFrame(eye, left, up, d);
    // DrawPage and Project work from these copies, so Aim must be called before either of them.
    m_eye = eye;
    m_left = left;
    m_up = up;
    m_direction = d;
  }

  // The view matrix of the aimed camera and one frame of the page through Draw.
  std::vector<Rgba> DrawPage(TerrainPage& page, OpenGLCamera& camera) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.UpdateFrustum();
    camera.UpdateViewport();
    // GL eye space has x to the right and z towards the viewer, the opposite of the camera's left
    // and direction axes.
    const Vector3 right = m_left * -1.0f, back = m_direction * -1.0f;
    // Written column by column as glLoadMatrixf expects: the rows of the rotation are right, up
    // and back, and the last column moves the eye to the origin.
    const float view[16] = {right.x, m_up.x, back.x, 0, right.y, m_up.y, back.y, 0, right.z, m_up.z, back.z, 0,
                            -right.Dot(m_eye), -m_up.Dot(m_eye), -back.Dot(m_eye), 1};
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view);
    page.ComputeWorldTransform(0.0f);
    renderer->SetCamera(&camera);
    page.Draw(*renderer);
    // Takes the camera away from the renderer again, so that it does not keep the pointer after
    // the frame.
    renderer->SetCamera(nullptr);
    return read_pixels(0, 0, kWidth, kHeight);
  }

  // The pixel a world point projects to (frustum bounds +-0.5 at distance 1).
  void Project(const Vector3& p, int& x, int& y) const {
    const Vector3 q = p - m_eye;
    const float depth = q.Dot(m_direction);
    // Dividing by depth and by 0.5 gives -1 ... 1 across the view. From a height of 24, a ground
    // point 6 to the right gives 6 / 24 / 0.5 = 0.5, which lands at three quarters of the width.
    // The point must lie in front of the eye.
    const float sx = -q.Dot(m_left) / depth / 0.5f, sy = q.Dot(m_up) / depth / 0.5f;
    x = int(std::floor((sx + 1.0f) * 0.5f * kWidth));
    y = int(std::floor((sy + 1.0f) * 0.5f * kHeight));
  }

  Vector3 m_eye, m_left, m_up, m_direction;
  GLuint m_texture = 0;
};

TEST_F(TerrainGLTest, ThePageShowsItsTextureWhereTheGroundIs) {
  const int size = 33;
  // 32 cells of 0.5 span 16 units from -8 to 8, so the border between the texels at u = 0.5 lies
  // on x = 0.
  SmartPointer<TerrainPage> page = new TerrainPage(size, Hills(size), -8.0f, -8.0f, 0.0f, 3.0f, 0.5f);
  AttachDrawEffect(*page);
  SmartPointer<OpenGLCamera> camera = new OpenGLCamera(float(kWidth), float(kHeight));
  // From height 24 the view reaches 12 units to each side at z = 0, so the whole page is visible
  // and no block is missing from the triangle count below.
  Aim(*camera, {0.5f, 0.3f, 24.0f}, {0.5f, 0.3f, 0.0f});
  page->SetScreenTolerance(*renderer, 0.0f);
  const std::vector<Rgba> image = DrawPage(*page, *camera);
  EXPECT_EQ(page->GetTriangleQuantity(), 2 * 32 * 32);  // no tolerance: the full grid
  // The points lie on both sides of x = 0 and well away from it, so a small error in projection
  // cannot change the expected colour.
  const struct {
    float x, y;
    Rgba colour;
  } points[] = {{-5.5f, -3.0f, {255, 0, 0, 255}}, {-1.2f, 4.1f, {255, 0, 0, 255}},
                {2.3f, -6.0f, {0, 0, 255, 255}}, {6.1f, 2.2f, {0, 0, 255, 255}}};
  for (const auto& p : points) {
    int x, y;
    // Uses the page's own height at the point; projecting from z = 0 would shift the pixel
    // wherever the ground is raised.
    Project({p.x, p.y, page->GetHeight(p.x, p.y)}, x, y);
    // Keeps the pixel off the image border, which also keeps the index below in range.
    ASSERT_TRUE(x > 1 && y > 1 && x < kWidth - 2 && y < kHeight - 2) << x << "," << y;
    EXPECT_TRUE(testgl::near(image[size_t(y * kWidth + x)], p.colour, 3)) << p.x << "," << p.y << ": " << image[size_t(y * kWidth + x)];
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Through Draw alone, with no explicit step: the page simplifies itself for the camera and
// looks nearly the same as the full page.
TEST_F(TerrainGLTest, DrawAloneSimplifiesWithFewVisibleDifferences) {
  const int size = 65;
  // Two separate pages, because Draw changes the detail of the page it is called on.
  auto make = [&] { return SmartPointer<TerrainPage>(new TerrainPage(size, Hills(size), -16.0f, -16.0f, 0.0f, 2.0f, 0.5f)); };
  SmartPointer<TerrainPage> full = make(), simplified = make();
  AttachDrawEffect(*full);
  AttachDrawEffect(*simplified);
  SmartPointer<OpenGLCamera> camera = new OpenGLCamera(float(kWidth), float(kHeight));
  // A slanting view from one side, so that near and far ground need different detail under the
  // same tolerance.
  Aim(*camera, {0.0f, -30.0f, 14.0f}, {0.0f, 0.0f, 0.0f});
  full->SetScreenTolerance(*renderer, 0.0f);
  const std::vector<Rgba> a = DrawPage(*full, *camera);
  const std::vector<Rgba> b = DrawPage(*simplified, *camera);  // the page's own 1-pixel tolerance
  EXPECT_EQ(simplified->GetScreenTolerance(), 1.0f);
  EXPECT_LE(full->GetTriangleQuantity(), 2 * 64 * 64);  // blocks outside the view are culled
  EXPECT_GT(simplified->GetTriangleQuantity(), 2);
  // Less than half the triangles, so the close match below cannot come from a page that was hardly
  // simplified.
  EXPECT_LT(simplified->GetTriangleQuantity(), full->GetTriangleQuantity() / 2);
  int ground = 0, differing = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Ground is red or blue, so any pixel that is not exactly the black background counts as
    // ground.
    ground += testgl::near(a[i], {0, 0, 0, 255}, 0) ? 0 : 1;
    // The texture has flat colours, so differences can show along the outline of the ground and
    // the border between red and blue, not inside an evenly coloured area.
    differing += testgl::near(a[i], b[i], 3) ? 0 : 1;
  }
  // The ground must cover over a quarter of the image, or the limit on differences would say
  // little.
  EXPECT_GT(ground, kWidth * kHeight / 4);
  // Allows 2 percent of the ground pixels plus 8: with 2000 ground pixels, fewer than 48 may
  // differ.
  EXPECT_LT(differing, ground / 50 + 8);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
