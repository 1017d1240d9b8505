// The player's renderer: its size and type, and no stream name for any renderer while the
// render library is linked.
#include <gtest/gtest.h>

#include "engine/core/FactoryMap.hpp"
#include "engine/render/OstiOGLRenderer.hpp"

namespace {

TEST(OstiOGLRenderer, IsA320By200OpenGLRendererThatTheStreamCannotName) {
  OstiOGLRenderer renderer;
  EXPECT_EQ(renderer.GetWidth(), 320);
  EXPECT_EQ(renderer.GetHeight(), 200);
  renderer.ReservedFrameHook();
  EXPECT_TRUE(renderer.IsExactType(OstiOGLRenderer::TYPE));
  EXPECT_STREQ(OstiOGLRenderer::TYPE.GetName(), "QelOstiOGLRenderer");
  EXPECT_EQ(OstiOGLRenderer::TYPE.GetBase(), &OpenGLRenderer::TYPE);
  EXPECT_TRUE(renderer.IsDerivedFrom(Renderer::TYPE));
  for (const char* name : {"QelRenderer", "QelOpenGLRenderer", "QelOstiOGLRenderer"})
    EXPECT_EQ(FactoryMap::Find(name), nullptr) << name;
}

}  // namespace
