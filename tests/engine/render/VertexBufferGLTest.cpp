// Data containers against a real context: buffers are made, filled, re-filled and freed.
#include <GL/glew.h>

#include "tests/support/gl_fixture.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/render/GlewVertexBufferApi.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "platform/gl.hpp"

namespace {

// Routes the containers' buffer calls to the real GL for the length of a test, then puts the
// earlier interface back while the context still exists.
class VertexBufferGLTest : public testgl::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(plat::gl_init_extensions()) << plat::gl_extensions_error();
    // Drains errors left by the extension setup, so that the later GL_NO_ERROR checks speak for
    // the test's own calls.
    while (glGetError() != GL_NO_ERROR) {
    }
    m_previous = VertexBufferApi::Install(&GlewVertexBufferApi::Instance());
    ASSERT_TRUE(VertexBufferApi::Get().HasExtension());
  }
  void TearDown() override {
    VertexBufferApi::Install(m_previous);
    GLTest::TearDown();
  }

 private:
  VertexBufferApi* m_previous = nullptr;
};

TEST_F(VertexBufferGLTest, AKilobyteOfIndicesGetsABufferThatHoldsThemAndDiesWithTheContainer) {
  GLuint name = 0;
  {
    // 1024 four-byte indices make 4096 bytes, the size at which a buffer is expected. The inner
    // scope ends the container's life before the final check on its name.
    SmartIntDataContainer indices(1024);
    for (int i = 0; i < 1024; ++i) indices.GetElements()[static_cast<size_t>(i)] = 3 * i;
    indices.SetUsage(SmartDataContainer::USAGE_STATIC);
    ASSERT_TRUE(indices.CreateBuffer());
    name = indices.GetBufferHandle();
    ASSERT_NE(name, 0u);
    EXPECT_TRUE(glIsBufferARB(name));
    EXPECT_EQ(indices.GetDrawPointer(), nullptr);

    // Filled with -1, which is not among the written multiples of 3, so an element that was not
    // read back would show.
    std::vector<int32_t> back(1024, -1);
    indices.BindBuffer();
    glGetBufferSubDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0, 4096, back.data());
    indices.UnbindBuffer();
    EXPECT_EQ(back, indices.GetElements());

    // At 4092 bytes CreateBuffer still reports success but makes no buffer, and drawing reads
    // straight from the container's array.
    SmartIntDataContainer fewer(1023);
    fewer.SetUsage(SmartDataContainer::USAGE_STATIC);
    ASSERT_TRUE(fewer.CreateBuffer());
    EXPECT_EQ(fewer.GetBufferHandle(), 0u);
    EXPECT_EQ(fewer.GetDrawPointer(), fewer.GetData());
  }
  EXPECT_FALSE(glIsBufferARB(name));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VertexBufferGLTest, AnErrorLeftBeforeTheUploadKeepsTheBuffer) {
  glEnable(0x7fff);  // an invalid capability: GL_INVALID_ENUM stays pending
  // 342 vectors of 12 bytes are 4104 bytes, just past the 4096 that earn a buffer; 341 would be
  // 4092.
  SmartVector3fDataContainer positions(342);
  positions.SetUsage(SmartDataContainer::USAGE_STATIC);
  EXPECT_TRUE(positions.CreateBuffer());
  EXPECT_NE(positions.GetBufferHandle(), 0u);
  EXPECT_TRUE(glIsBufferARB(positions.GetBufferHandle()));
}

TEST_F(VertexBufferGLTest, ADynamicContainerUploadsItsArrayAgainOnEveryBind) {
  SmartVector3fDataContainer positions(400);
  positions.SetUsage(SmartDataContainer::USAGE_DYNAMIC);
  ASSERT_TRUE(positions.CreateBuffer());
  ASSERT_NE(positions.GetBufferHandle(), 0u);
  // Changed after CreateBuffer, so only a fresh upload in BindBuffer can bring these values into
  // the buffer. The element starts at byte 399 x 12 = 4788.
  positions.GetElements()[399] = {1.5f, -2.0f, 8.0f};
  positions.BindBuffer();
  float back[3] = {};
  glGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 399 * 12, 12, back);
  positions.UnbindBuffer();
  EXPECT_EQ(back[0], 1.5f);
  EXPECT_EQ(back[1], -2.0f);
  EXPECT_EQ(back[2], 8.0f);
  GLint bound = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &bound);
  EXPECT_EQ(bound, 0);
}

}  // namespace
