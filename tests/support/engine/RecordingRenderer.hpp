/*
 * Turns renderer calls into lines of text that a test can compare in call order. Setters that
 * carry an object go through Log, which adds the object's name or marks a null; clears, draws and
 * texture releases push a fixed word and drop their arguments. Releases also keep the pointer, so
 * a test can tell which object was meant. The setters change no renderer state, except that the
 * two shader setters can update the inherited current shaders.
 */
#pragma once
// A renderer for logic tests: it draws nothing and logs each setter, draw and release it is
// asked for, as "<call>" or "<call> <state type or object name>".
#include <string>
#include <vector>

#include "engine/scene/AlphaState.hpp"
#include "engine/scene/BlendingState.hpp"
#include "engine/scene/CullState.hpp"
#include "engine/scene/DitherState.hpp"
#include "engine/scene/FogState.hpp"
#include "engine/scene/LightState.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/PolygonOffsetState.hpp"
#include "engine/scene/Renderer.hpp"
#include "engine/scene/ShadeState.hpp"
#include "engine/scene/TextureState.hpp"
#include "engine/scene/VertexColorState.hpp"
#include "engine/scene/WireframeState.hpp"
#include "engine/scene/ZBufferState.hpp"
#include "engine/scene/Shader.hpp"

class RecordingRenderer : public Renderer {
 public:
  explicit RecordingRenderer(int width = 64, int height = 48) : Renderer(width, height) {}

  std::vector<std::string> calls;
  bool acceptShaders = false;  // SetVertexShader / SetPixelShader make the shader current

  void SetTextureUnitCount(int count) { m_textureUnitCount = count; }
  // Empties the text log only; the released lists, the texture unit count and the current shaders
  // stay as they are.
  void Clear() { calls.clear(); }

  void ClearColorBuffer() override { calls.push_back("ClearColorBuffer"); }
  void ClearDepthBuffer() override { calls.push_back("ClearDepthBuffer"); }
  void ClearStencilBuffer() override { calls.push_back("ClearStencilBuffer"); }
  void ClearAllBuffers() override { calls.push_back("ClearAllBuffers"); }
  void ClearColorBufferRect(int, int, int, int) override { calls.push_back("ClearColorBufferRect"); }
  void ClearDepthBufferRect(int, int, int, int) override { calls.push_back("ClearDepthBufferRect"); }
  void ClearStencilBufferRect(int, int, int, int) override { calls.push_back("ClearStencilBufferRect"); }
  void ClearAllBuffersRect(int, int, int, int) override { calls.push_back("ClearAllBuffersRect"); }

  void SetAlphaState(AlphaState* s) override { Log("Alpha", s); }
  void SetBlendingState(BlendingState* s) override { Log("Blending", s); }
  void SetCullState(CullState* s) override { Log("Cull", s); }
  void SetDitherState(DitherState* s) override { Log("Dither", s); }
  void SetFogState(FogState* s) override { Log("Fog", s); }
  void SetLightState(LightState* s) override { Log("Light", s); }
  void SetMaterialState(MaterialState* s) override { Log("Material", s); }
  void SetPolygonOffsetState(PolygonOffsetState* s) override { Log("PolygonOffset", s); }
  void SetShadeState(ShadeState* s) override { Log("Shade", s); }
  void SetTextureState(TextureState* s) override { Log("Texture", s); }
  void SetVertexColorState(VertexColorState* s) override { Log("VertexColor", s); }
  void SetWireframeState(WireframeState* s) override { Log("Wireframe", s); }
  void SetZBufferState(ZBufferState* s) override { Log("ZBuffer", s); }
  void SetCgFXState(RenderState* s) override { Log("CgFX", s); }

  // A null shader is logged as "VertexShader -". With acceptShaders set it also clears the current
  // shader, yet the result is still false, because true needs both the flag and a shader. With the
  // flag off the current shader stays unchanged.
  bool SetVertexShader(Shader* s) override {
    Log("VertexShader", s);
    if (acceptShaders) m_currentVertexShader = s;
    return acceptShaders && s;
  }
  bool SetPixelShader(Shader* s) override {
    Log("PixelShader", s);
    if (acceptShaders) m_currentPixelShader = s;
    return acceptShaders && s;
  }
  void SetVertexShaderConstants(ShaderConstants* c, Geometry&) override { Log("VertexConstants", c); }
  void SetPixelShaderConstants(ShaderConstants* c, Geometry&) override { Log("PixelConstants", c); }
  void DrawTriMesh(TriMesh&) override { calls.push_back("DrawTriMesh"); }
  void DrawPolypoint(Polypoint&) override { calls.push_back("DrawPolypoint"); }
  void DrawPolyline(Polyline&) override { calls.push_back("DrawPolyline"); }
  void DrawScreenPolygon(ScreenPolygon&) override { calls.push_back("DrawScreenPolygon"); }
  void ReleaseTexture(Texture* t) override {
    releasedTextures.push_back(t);
    calls.push_back("ReleaseTexture");
  }
  // Log reads the shader's name, so the shader must still be alive when this is called.
  void ReleaseShader(Shader* s) override {
    releasedShaders.push_back(s);
    Log("ReleaseShader", s);
  }

  // Plain addresses that hold no reference: compare them, but do not follow them, since the
  // objects may be gone by then.
  std::vector<const void*> releasedTextures;
  std::vector<const Shader*> releasedShaders;

 private:
  // Three forms come out: SetAlphaState with an object named "glass" gives "Alpha glass", with an
  // unnamed object "Alpha", and with null "Alpha -".
  void Log(const char* call, const Object* o) {
    std::string line = call;
    if (o && o->GetName()) line += std::string(" ") + o->GetName();
    else if (!o) line += " -";
    calls.push_back(line);
  }
};
