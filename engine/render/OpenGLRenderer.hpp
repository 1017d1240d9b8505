#pragma once
// The OpenGL implementation of the engine's renderer. It finds out what the implementation
// offers (DetectCapabilities), turns each render state into OpenGL state, draws triangle
// meshes from client arrays or buffer objects by letting the mesh's effect states draw
// once per pass, runs the multi-pass draws of the scene-graph extras, clears, and loads ARB
// vertex and fragment programs with their constants. Every call expects the context of the
// player's window to be current, with the extension entry points loaded.
//
// The class stays abstract (ReservedFrameHook); OstiOGLRenderer is the concrete one.
// Its code lives in three files: this class's states (OpenGLRenderer.cpp), mesh drawing,
// shaders and clears (OpenGLRendererDraw.cpp) and the multi-pass draws
// (OpenGLRendererMultiPass.cpp).

#include <cstdint>
#include <unordered_set>

#include "engine/scene/Renderer.hpp"

class OpenGLRenderer : public Renderer {
 public:
  static const TypeRecord TYPE;
  const TypeRecord& GetTypeRecord() const override { return TYPE; }

  OpenGLRenderer(int width, int height);
  ~OpenGLRenderer() override;

  // ---- capabilities (OpenGLRenderer.cpp) ----
  // Fills the capability fields from the current context; the result is the buffer-object
  // flag.
  virtual bool DetectCapabilities();
  bool HasVertexBufferObjects() const { return m_hasVertexBufferObjects; }

  // ---- frame and states (OpenGLRenderer.cpp) ----
  void ApplyDefaultStates() override;
  void DisableShaders() override;
  void SetBackgroundColor(const ColorRGB& color) override;
  void SetAlphaState(AlphaState* state) override;
  void SetBlendingState(BlendingState* state) override;
  void SetCullState(CullState* state) override;
  void SetDitherState(DitherState* state) override;
  void SetFogState(FogState* state) override;
  void SetLightState(LightState* state) override;
  void SetMaterialState(MaterialState* state) override;
  void SetPolygonOffsetState(PolygonOffsetState* state) override;
  void SetShadeState(ShadeState* state) override;
  void SetTextureState(TextureState* state) override;
  void SetVertexColorState(VertexColorState* state) override;
  void SetWireframeState(WireframeState* state) override;
  void SetZBufferState(ZBufferState* state) override;
  void SetCgFXState(RenderState* state) override;

  // ---- drawing, shaders, clears (OpenGLRendererDraw.cpp) ----
  virtual void EnableVertexArray();
  void DrawTriMesh(TriMesh& mesh) override;
  void DrawScreenPolygon(ScreenPolygon& polygon) override;
  void DrawPolypoint(Polypoint& points) override;
  // Takes over the particles' world transforms into the quad mesh and draws it as a mesh.
  void DrawParticles(Geometry& particles, TriMesh& quads) override;
  void DrawPolyline(Polyline& lines) override;
  void DrawBgrImage(const uint8_t* pixels) override;
  void ClearColorBuffer() override;
  void ClearDepthBuffer() override;
  void ClearStencilBuffer() override;
  void ClearAllBuffers() override;
  void ClearColorBufferRect(int x, int y, int width, int height) override;
  void ClearDepthBufferRect(int x, int y, int width, int height) override;
  void ClearStencilBufferRect(int x, int y, int width, int height) override;
  void ClearAllBuffersRect(int x, int y, int width, int height) override;
  void ReleaseTexture(Texture* texture) override;

  bool SupportsVertexShader(const Shader* shader) const override;
  bool SupportsPixelShader(const Shader* shader) const override;
  bool SetVertexShader(Shader* shader) override;
  bool SetPixelShader(Shader* shader) override;
  void SetVertexShaderConstants(ShaderConstants* constants, Geometry& geometry) override;
  void SetPixelShaderConstants(ShaderConstants* constants, Geometry& geometry) override;
  void GetShaderConstantValue(float out[4], Geometry& geometry, int type, int option) override;
  void ReleaseShader(Shader* shader) override;
  virtual void SetPixelProgramParameters(int firstRegister, const float* data, int count);
  virtual void SetVertexProgramParameters(int firstRegister, const float* data, int count);
  virtual void CreateShaderProgram(Shader& shader);

  // The world matrix of the mesh drawn last, in OpenGL's column order.
  const float* GetWorldMatrix() const { return m_worldMatrix; }

  // ---- multi-pass draws (OpenGLRendererMultiPass.cpp) ----
  void DrawPlanarReflection(const PlanarReflectionDraw& draw) override;
  void DrawPlanarShadow(const PlanarShadowDraw& draw) override;
  void DrawGlossMap(const GlossMapDraw& draw) override;
  void DrawBumpMap(const BumpMapDraw& draw) override;
  void DrawProjectedTexture(const ProjectedTextureDraw& draw) override;

  // No behaviour; the concrete renderer gives it one.
  virtual void ReservedFrameHook() = 0;

 protected:
  // The body of DrawTriMesh.
  void DrawMeshPasses(TriMesh& mesh);

 private:
  float m_worldMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool m_hasVertexBufferObjects = false;

  // SetVertexShader (pixel false) and SetPixelShader (pixel true).
  bool BindShaderProgram(Shader* shader, bool pixel);
  // The object IDs of shaders whose program text this renderer could not load; they are
  // not tried again until released.
  std::unordered_set<int32_t> m_refusedShaders;
};
