#pragma once
// The engine's abstract renderer: the render area, the camera the scene is seen through,
// the background colour, the capability flags a concrete renderer fills, the locks and the
// override of the state pass, the texture units kept by multi-pass draws, and one virtual
// operation per kind of drawable and per render-state type. Renderers are built by code and
// never streamed. Every live renderer is in one process-wide list, so that a dying texture
// or shader can tell each of them to release what it made for it.
//
// A frame drives a renderer in this order: SetCamera(scene camera); EnableVertexArray;
// SetStateOverride(true), or SetStateOverride(false) and ApplyDefaultStates; BeginDraw and,
// only when it answers true, DrawScene(root) and EndDraw; DisableShaders unless the
// override was set; SetCamera(null).

#include <cstdint>

#include "engine/core/ColorRGB.hpp"
#include "engine/core/Object.hpp"
#include "engine/scene/RenderState.hpp"
#include "engine/scene/MultiPassDraws.hpp"

class AlphaState;
class BlendingState;
class Camera;
class CullState;
class DitherState;
class FogState;
class Geometry;
class LightState;
class MaterialState;
class PolygonOffsetState;
class ShadeState;
class VertexColorState;
class WireframeState;
class TextureState;
class ZBufferState;
class Light;
class Polypoint;
class Polyline;
class ScreenPolygon;
class Shader;
class ShaderConstants;
class Spatial;
class Texture;
class TriMesh;

class Renderer : public Object {
 public:
  // A type record of its own, but no stream name.
  static const TypeRecord TYPE;
  const TypeRecord& GetTypeRecord() const override { return TYPE; }

  enum : int { MAX_TEXTURE_UNITS = 4, LIGHT_SLOTS = 8 };

  Renderer(int width, int height);
  ~Renderer() override;

  // ---- area ----
  // Stores both only when both are >= 0.
  virtual void SetPosition(int x, int y);
  // Only when both are > 0: stores the size and tells the camera the target size.
  virtual void Resize(int width, int height);
  // Width x1 - x0, height y1 - y0; only when both are > 0, as Resize, with the position.
  virtual void SetRectangle(int x0, int y0, int x1, int y1);

  // ---- frame ----
  virtual bool BeginDraw() { return true; }
  virtual void EndDraw() {}
  // The spatial's DrawIfVisible with this renderer.
  virtual void DrawScene(Spatial& scene);
  virtual void ApplyDefaultStates();
  // SetVertexShader(null), then SetPixelShader(null).
  virtual void DisableShaders();
  virtual void SetBackgroundColor(const ColorRGB& color) { m_background = color; }
  virtual void ClearColorBuffer() = 0;
  virtual void ClearDepthBuffer() = 0;
  virtual void ClearStencilBuffer() = 0;
  virtual void ClearAllBuffers() = 0;
  virtual void ClearColorBufferRect(int x, int y, int width, int height) = 0;
  virtual void ClearDepthBufferRect(int x, int y, int width, int height) = 0;
  virtual void ClearStencilBufferRect(int x, int y, int width, int height) = 0;
  virtual void ClearAllBuffersRect(int x, int y, int width, int height) = 0;

  // ---- drawables (nothing here) ----
  virtual bool SupportsVertexShader(const Shader*) const { return false; }
  virtual bool SupportsPixelShader(const Shader*) const { return false; }
  virtual void DrawTriMesh(TriMesh&) {}
  virtual void DrawScreenPolygon(ScreenPolygon&) {}
  virtual void DrawPolypoint(Polypoint&) {}
  virtual void DrawPolyline(Polyline&) {}
  // A particle set's quad mesh, drawn in the particles' place (the mesh has no place of
  // its own in the scene).
  virtual void DrawParticles(Geometry&, TriMesh&) {}
  // The multi-pass draws of the scene-graph extras, each from its node's description.
  virtual void DrawPlanarReflection(const PlanarReflectionDraw&) {}
  virtual void DrawPlanarShadow(const PlanarShadowDraw&) {}
  virtual void DrawGlossMap(const GlossMapDraw&) {}
  virtual void DrawBumpMap(const BumpMapDraw&) {}
  virtual void DrawProjectedTexture(const ProjectedTextureDraw&) {}
  // A raw image of the renderer's size: three bytes per pixel, blue-green-red, rows from
  // the top; nothing for null.
  virtual void DrawBgrImage(const uint8_t*) {}

  // ---- states ----
  virtual void SetStateOverride(bool on) { m_stateOverride = on; }
  // One setter per state type, each with the state in force (may be null). The state
  // passes hand a setter only a state of its own class: an entry of another class arrives
  // as null.
  virtual void SetAlphaState(AlphaState* state) = 0;
  virtual void SetBlendingState(BlendingState* state) = 0;
  virtual void SetCullState(CullState* state) = 0;
  virtual void SetDitherState(DitherState* state) = 0;
  virtual void SetFogState(FogState* state) = 0;
  virtual void SetLightState(LightState* state) = 0;
  virtual void SetMaterialState(MaterialState* state) = 0;
  virtual void SetPolygonOffsetState(PolygonOffsetState* state) = 0;
  virtual void SetShadeState(ShadeState* state) = 0;
  virtual void SetTextureState(TextureState* state) = 0;
  virtual void SetVertexColorState(VertexColorState* state) = 0;
  virtual void SetWireframeState(WireframeState* state) = 0;
  virtual void SetZBufferState(ZBufferState* state) = 0;
  virtual void SetCgFXState(RenderState* state) = 0;

  // ---- shaders and textures ----
  virtual bool SetVertexShader(Shader*) { return false; }
  virtual bool SetPixelShader(Shader*) { return false; }
  virtual void SetVertexShaderConstants(ShaderConstants*, Geometry&) {}
  virtual void SetPixelShaderConstants(ShaderConstants*, Geometry&) {}
  // What a renderer made for the texture or shader; a name of 0 asks for no call at all.
  virtual void ReleaseTexture(Texture*) {}
  virtual void ReleaseShader(Shader*) {}
  // The four floats of a shader constant of `type` (0..21) with `option` (the light slot
  // of the light kinds) for `geometry`; rows that leave components untouched do so in
  // `out`. The fog (8, 9), material (10..14) and light (15..21) rows read the geometry's
  // effective fog, material and light states, or the type's default state while the
  // geometry has none; the light rows take slot `option` of the light state (none for 8
  // or more, or an empty slot).
  virtual void GetShaderConstantValue(float out[4], Geometry& geometry, int type, int option);
  // The light rows (15..21) for one light (null for none).
  static void GetLightConstantValue(float out[4], const Light* light, int type);

  // Calls SetVertexShader and SetPixelShader with the geometry's (null for null).
  void ApplyShaders(Geometry* geometry);
  // The geometry's constant tables, when its shaders are the current ones.
  void ApplyShaderConstants(Geometry* geometry);
  // The 14 effective states of a geometry, in state-type order, skipping the locked types;
  // nothing while the override is on.
  void ApplyRenderStates(const SmartPointer<RenderState> (&states)[RenderState::TYPE_COUNT]);

  // ---- camera ----
  // Takes a reference to the new camera, releases the old one; returns the camera that
  // was current before.
  SmartPointer<Camera> SetCamera(Camera* camera);
  SmartPointer<Camera> GetCamera() const;

  // ---- texture units ----
  // A negative unit asks for any free one, from min(count - 1, 3) down; -1 when none.
  int AcquireTextureUnit(int unit);
  void ReleaseTextureUnit(int unit);
  bool IsTextureUnitKept(int unit) const;

  // ---- the list of live renderers ----
  static void ReleaseTextureOnAllRenderers(Texture* texture);
  static void ReleaseShaderOnAllRenderers(Shader* shader);
  // ReleaseShader with each geometry's shaders below the spatial.
  void ReleaseSceneShaders(Spatial* scene);
  // ReleaseTexture with every texture of the texture states below the spatial, all four
  // slots of each (empty ones skipped).
  void ReleaseSceneTextures(Spatial* scene);

  int GetX() const { return m_x; }
  int GetY() const { return m_y; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetQuantity() const { return m_quantity; }
  const ColorRGB& GetBackgroundColor() const { return m_background; }
  bool GetStateOverride() const { return m_stateOverride; }
  int GetTextureUnitCount() const { return m_textureUnitCount; }
  Shader* GetCurrentVertexShader() const { return m_currentVertexShader; }
  Shader* GetCurrentPixelShader() const { return m_currentPixelShader; }

  // Multi-pass draws lock state types against the state pass.
  bool alphaLock = false;
  bool blendingLock = false;
  bool textureLock = false;
  int32_t lightingMode = 0;  // 0 normal, 1 off, 2 specular only, 3 no specular
  bool reflectionCullSwap = false;
  bool inReflection = false;
  // Set while a bump map's dot3 pass draws; changes which arrays meshes send.
  const BumpMapDraw* currentBumpMap = nullptr;
  // The effect-file state whose passes mesh draws run; null for one plain pass.
  EffectPassSource* currentEffectState = nullptr;

  // Renderers are never streamed.
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  int GetDiskUsed() const override;
  int GetMemoryUsed() const override;
  Object* GetObjectByName(const char* name) override;
  void GetAllObjectsByName(const char* name, std::vector<Object*>& objects) override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

 protected:
  int32_t m_x = 0, m_y = 0;
  int32_t m_width, m_height;
  int32_t m_quantity;
  ColorRGB m_background{1.0f, 1.0f, 1.0f};
  // Capabilities, filled by a concrete renderer.
  bool m_hasMultitexture = false;
  bool m_hasSeparateSpecular = false;
  bool m_hasBlendColor = false;
  bool m_hasStencil = false;
  bool m_hasBorderClamp = false;
  bool m_hasTexEnvAdd = false;
  bool m_hasTexEnvCombine = false;
  bool m_hasTexEnvDot3 = false;
  bool m_canDot3BumpMap = false;
  int32_t m_vertexProgramVersion = 0;
  int32_t m_fragmentProgramVersion = 0;
  int32_t m_textureUnitCount = 0;
  // The programs bound now, set by the concrete SetVertexShader / SetPixelShader.
  Shader* m_currentVertexShader = nullptr;
  Shader* m_currentPixelShader = nullptr;

 private:
  std::unique_ptr<StringTree> BuildTree() const;
  void ApplyStateSetter(int type, RenderState* state);

  SmartPointer<Camera> m_camera;
  bool m_stateOverride = false;
  uint32_t m_keptUnits = 0;
};
