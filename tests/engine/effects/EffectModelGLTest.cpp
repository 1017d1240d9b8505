// The model effect draws its mesh with the arrays a renderer has bound: these tests bind the
// mesh's positions themselves (identity matrices, so the square fills the window) and count
// what the effect draws with a primitives query.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <vector>

#include "engine/effects/EffectModel.hpp"
#include "engine/scene/Node.hpp"
#include "tests/engine/effects/MeshSamples.hpp"
#include "tests/support/engine/RendererGLFixture.hpp"

namespace {

class EffectModelGLTest : public testgl::RendererGLTest {
 protected:
  void SetUp() override {
    RendererGLTest::SetUp();
    if (HasFatalFailure()) return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glGenQueries(1, &m_query);
  }
  void TearDown() override {
    glDeleteQueries(1, &m_query);
    glDisableClientState(GL_VERTEX_ARRAY);
    RendererGLTest::TearDown();
  }

  // Clears, binds the mesh's positions, runs every effect of the mesh once in list order
  // and returns the triangles drawn.
  GLuint DrawMesh(TriMesh& mesh) {
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 0, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, mesh.GetVertices()->GetArray());
    glBeginQuery(GL_PRIMITIVES_GENERATED, m_query);
    mesh.ApplyEffects();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint count = 0;
    glGetQueryObjectuiv(m_query, GL_QUERY_RESULT, &count);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return count;
  }

  GLuint m_query = 0;
};

TEST_F(EffectModelGLTest, DrawsListsAndStripsOnlyAndOncePerEffect) {
  SmartPointer<TriMesh> list = effects_test::MakeStripedSquare(4);
  list->AppendEffectState(new EffectModel);
  EXPECT_EQ(DrawMesh(*list), 8u);
  EXPECT_TRUE(testgl::near(pixel(kWidth / 2, kHeight / 2), {255, 0, 0, 255}));

  // Ten triangles of a strip are one strip of twelve indices.
  SmartPointer<TriMesh> strip = effects_test::MakeStripSquare(10);
  strip->AppendEffectState(new EffectModel);
  EXPECT_EQ(DrawMesh(*strip), 10u);
  EXPECT_TRUE(testgl::near(pixel(3, 3), {255, 0, 0, 255}));

  // A second model effect draws the mesh a second time.
  list->AppendEffectState(new EffectModel);
  EXPECT_EQ(DrawMesh(*list), 16u);

  // Points, no triangles, or fewer indices than the triangles need: nothing is drawn.
  SmartPointer<TriMesh> points = effects_test::MakeStripedSquare(2);
  points->SetPrimitiveType(TriMesh::POINTS);
  points->AppendEffectState(new EffectModel);
  EXPECT_EQ(DrawMesh(*points), 0u);
  EXPECT_TRUE(testgl::near(pixel(kWidth / 2, kHeight / 2), {0, 0, 0, 255}));

  SmartPointer<TriMesh> empty = effects_test::MakeStripedSquare(2);
  empty->Resize(4, 0);
  empty->AppendEffectState(new EffectModel);
  EXPECT_EQ(DrawMesh(*empty), 0u);

  SmartPointer<TriMesh> shortIndices = effects_test::MakeStripedSquare(2);
  shortIndices->GetIndices()->GetElements().resize(6);
  shortIndices->Validate();
  shortIndices->AppendEffectState(new EffectModel);
  EXPECT_EQ(DrawMesh(*shortIndices), 0u);
}

TEST_F(EffectModelGLTest, OnAPlainNodeItDrawsNothing) {
  SmartPointer<Node> node(new Node);
  auto* effect = new EffectModel;
  node->AppendEffectState(effect);
  SmartPointer<TriMesh> mesh = effects_test::MakeStripedSquare(1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, mesh->GetVertices()->GetArray());
  glBeginQuery(GL_PRIMITIVES_GENERATED, m_query);
  EXPECT_TRUE(effect->Draw());
  glEndQuery(GL_PRIMITIVES_GENERATED);
  GLuint count = 1;
  glGetQueryObjectuiv(m_query, GL_QUERY_RESULT, &count);
  EXPECT_EQ(count, 0u);
}

TEST_F(EffectModelGLTest, TheIndexBufferAndTheClientArrayGiveTheSamePixels) {
  // Enough triangles for the index container to get a buffer object.
  SmartPointer<TriMesh> mesh = effects_test::MakeStripedSquare(200);
  mesh->AppendEffectState(new EffectModel);
  ASSERT_GE(mesh->GetIndices()->GetByteSize(), SmartDataContainer::MIN_BUFFER_BYTES);
  EXPECT_EQ(DrawMesh(*mesh), 400u);
  const std::vector<testgl::Rgba> client = read_pixels(0, 0, kWidth, kHeight);

  mesh->GetIndices()->SetUsage(SmartDataContainer::USAGE_STATIC);
  ASSERT_TRUE(mesh->GetIndices()->CreateBuffer());
  ASSERT_NE(mesh->GetIndices()->GetBufferHandle(), 0u);
  EXPECT_EQ(DrawMesh(*mesh), 400u);
  const std::vector<testgl::Rgba> buffered = read_pixels(0, 0, kWidth, kHeight);
  ASSERT_EQ(client.size(), buffered.size());
  for (size_t i = 0; i < client.size(); ++i) ASSERT_TRUE(testgl::near(client[i], buffered[i], 0)) << i;
  // The effect leaves no index buffer bound.
  GLint bound = -1;
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
}

}  // namespace
