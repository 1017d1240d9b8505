#pragma once
// What the renderer's GL tests share: a real context with the extension entry points loaded
// and the GL buffer backend installed, a player renderer of the window's size with its
// capabilities detected, a pushed player-context record, and an effect state that draws its
// mesh's triangles the way the player's model effect does (a mesh without an effect state
// draws nothing).
#include <GL/glew.h>

#include "tests/support/gl_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/PlayerContext.hpp"
#include "engine/render/GlewVertexBufferApi.hpp"
#include "engine/render/OstiOGLRenderer.hpp"
#include "engine/scene/EffectState.hpp"
#include "engine/scene/Spatial.hpp"
#include "engine/scene/TriMesh.hpp"
#include "platform/gl.hpp"

namespace testgl {

// Binds the owner mesh's index container and draws its triangles (a list or a strip).
class MeshDrawEffect : public EffectState {
 public:
  static constexpr TypeRecord TYPE{"MeshDrawEffect", &EffectState::TYPE};
  const TypeRecord& GetTypeRecord() const override { return TYPE; }

  int GetEffectType() const override { return 0; }
  bool Draw() override {
    auto* mesh = GetOwner() ? static_cast<TriMesh*>(GetOwner()->CastTo(TriMesh::TYPE)) : nullptr;
    if (!mesh || !mesh->GetIndices()) return false;
    SmartIntDataContainer* indices = mesh->GetIndices();
    const int q = mesh->GetTriangleQuantity();
    GLenum mode = GL_TRIANGLES;
    GLsizei count = 3 * q;
    if (mesh->GetPrimitiveType() == 5) {
      mode = GL_TRIANGLE_STRIP;
      count = q + 2;
    }
    indices->BindBuffer();
    glDrawElements(mode, count, GL_UNSIGNED_INT, indices->GetDrawPointer());
    indices->UnbindBuffer();
    ++draws;
    return true;
  }
  int draws = 0;
};

class RendererGLTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(plat::gl_init_extensions()) << plat::gl_extensions_error();
    m_previousBuffers = VertexBufferApi::Install(&GlewVertexBufferApi::Instance());
    renderer = std::make_unique<OstiOGLRenderer>(kWidth, kHeight);
    renderer->DetectCapabilities();
    glViewport(0, 0, kWidth, kHeight);
    while (glGetError() != GL_NO_ERROR) {
    }
    m_scope = std::make_unique<PlayerContextScope>(context);
  }
  void TearDown() override {
    m_scope.reset();
    renderer.reset();
    VertexBufferApi::Install(m_previousBuffers);
    GLTest::TearDown();
  }

  // Attaches a new drawing effect to the mesh and returns it (the mesh owns it).
  static MeshDrawEffect* AttachDrawEffect(TriMesh& mesh) {
    auto* effect = new MeshDrawEffect;
    mesh.AppendEffectState(effect);
    return effect;
  }

  PlayerContext context{PlayerContext::Draw};
  std::unique_ptr<OstiOGLRenderer> renderer;

 private:
  VertexBufferApi* m_previousBuffers = nullptr;
  std::unique_ptr<PlayerContextScope> m_scope;
};

}  // namespace testgl
