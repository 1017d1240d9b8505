#pragma once
// What the renderer's multi-pass draws read. The scene-graph extras' nodes (planar
// reflection and shadow, gloss and bump maps) fill one of these descriptions in their own
// Draw and hand it to the renderer; the renderer never sees the node classes themselves.
// The effect-file render state is reached the same way, through EffectPassSource.

#include <cstdint>

#include "engine/core/Vector3.hpp"

class BlendingState;
class Camera;
class ColorRGB;
class Geometry;
class Light;
class PlayerContext;
class Spatial;
class Texture;
class TextureState;
class TriMesh;

// A mirror: the plane mesh, the objects it reflects, the plane's normal and a point on it
// in the mesh's model space, the share of the mirror image in the plane's pixels (0..1;
// the plane's own colour gives the rest) and the stencil value that marks those pixels.
struct PlanarReflectionDraw {
  TriMesh* plane = nullptr;
  Spatial* objects = nullptr;
  Vector3 normal{0.0f, 0.0f, 1.0f};
  Vector3 point{0.0f, 0.0f, 0.0f};
  float reflectance = 0.0f;
  int32_t stencil = 0;
};

// A shadow receiver: the plane mesh, the casting objects, the stencil value of the
// plane's pixels, and the light whose shadow of the objects darkens the plane (none: the
// plane's pixels are only marked), with the plane's normal and a point on it in the
// mesh's model space.
struct PlanarShadowDraw {
  TriMesh* plane = nullptr;
  Spatial* objects = nullptr;
  int32_t stencil = 0;
  Light* light = nullptr;
  Vector3 normal{0.0f, 0.0f, 1.0f};
  Vector3 point{0.0f, 0.0f, 0.0f};
};

// A gloss map: the objects drawn specular-only, then blended with the gloss texture on
// `unit`.
struct GlossMapDraw {
  Spatial* objects = nullptr;
  BlendingState* blending = nullptr;
  TextureState* texture = nullptr;
  int32_t unit = 0;
};

// A dot3 bump map: the objects, the blending state of the second pass (the objects' own
// textures over the dot3 result), the texture state of the dot3 pass, and what gives
// each mesh's per-vertex light vectors, which the dot3 pass sends as the mesh's colours:
// an array of one colour per vertex that stays valid until the mesh's draw is over, or
// null when the mesh has none (its own colours, if any, are sent then). The mesh's own
// colour container is never written.
struct BumpMapDraw {
  Spatial* objects = nullptr;
  BlendingState* blending = nullptr;
  TextureState* dot3Texture = nullptr;
  const ColorRGB* (*lightVectors)(const BumpMapDraw& bump, Geometry& mesh) = nullptr;
  void* owner = nullptr;
};

// A texture projected onto the objects from a camera's frustum.
struct ProjectedTextureDraw {
  Spatial* objects = nullptr;
  Camera* projector = nullptr;
  Texture* texture = nullptr;
  TextureState* textureState = nullptr;
};

// The effect object an effect-file state hands out: its passes run around each mesh's
// effect states.
class RenderEffect {
 public:
  virtual ~RenderEffect() = default;
  // The number of passes.
  virtual int BeginPasses() = 0;
  virtual void SelectPass(int pass) = 0;
  virtual void EndPasses() = 0;
};

// What the renderer asks of the effect-file render state (state type 13). A render state
// that can run passes derives from this interface as well.
class EffectPassSource {
 public:
  virtual ~EffectPassSource() = default;
  // The effect of the state's bound file; null when it has none.
  virtual RenderEffect* GetEffect() = 0;
  // Fills and uploads the bound matrix parameters from the current draw's record.
  virtual void UploadEffectMatrices(PlayerContext& record) = 0;
  // Hands changed parameter values to the effect.
  virtual void ApplyChangedParameters() = 0;
};
