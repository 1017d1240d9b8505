#include "engine/render/OpenGLRenderer.hpp"

constinit const TypeRecord OpenGLRenderer::TYPE("OpenGLRenderer", &Renderer::TYPE);

OpenGLRenderer::OpenGLRenderer(int width, int height) : Renderer(width, height) {}

OpenGLRenderer::~OpenGLRenderer() = default;

bool OpenGLRenderer::DetectCapabilities() { return m_hasVertexBufferObjects; }

void OpenGLRenderer::ApplyDefaultStates() { Renderer::ApplyDefaultStates(); }
void OpenGLRenderer::DisableShaders() { Renderer::DisableShaders(); }
void OpenGLRenderer::SetBackgroundColor(const ColorRGB& color) { Renderer::SetBackgroundColor(color); }
void OpenGLRenderer::SetAlphaState(AlphaState*) {}
void OpenGLRenderer::SetBlendingState(BlendingState*) {}
void OpenGLRenderer::SetCullState(CullState*) {}
void OpenGLRenderer::SetDitherState(DitherState*) {}
void OpenGLRenderer::SetFogState(FogState*) {}
void OpenGLRenderer::SetLightState(LightState*) {}
void OpenGLRenderer::SetMaterialState(MaterialState*) {}
void OpenGLRenderer::SetPolygonOffsetState(PolygonOffsetState*) {}
void OpenGLRenderer::SetShadeState(ShadeState*) {}
void OpenGLRenderer::SetTextureState(TextureState*) {}
void OpenGLRenderer::SetVertexColorState(VertexColorState*) {}
void OpenGLRenderer::SetWireframeState(WireframeState*) {}
void OpenGLRenderer::SetZBufferState(ZBufferState*) {}
void OpenGLRenderer::SetCgFXState(RenderState*) {}
