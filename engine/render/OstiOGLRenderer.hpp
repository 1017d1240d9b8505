#pragma once
// The renderer the player creates: one per 3D-scene effect, 320 x 200 for its whole life.

#include "engine/render/OpenGLRenderer.hpp"

class OstiOGLRenderer : public OpenGLRenderer {
 public:
  static const TypeRecord TYPE;
  const TypeRecord& GetTypeRecord() const override { return TYPE; }

  OstiOGLRenderer() : OstiOGLRenderer(320, 200) {}
  OstiOGLRenderer(int width, int height);
  ~OstiOGLRenderer() override;

  void ReservedFrameHook() override {}
};
