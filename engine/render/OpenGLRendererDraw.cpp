#include "engine/render/OpenGLRenderer.hpp"

void OpenGLRenderer::EnableVertexArray() {}
void OpenGLRenderer::DrawTriMesh(TriMesh& mesh) { DrawMeshPasses(mesh); }
void OpenGLRenderer::DrawMeshPasses(TriMesh&) {}
void OpenGLRenderer::DrawScreenPolygon(ScreenPolygon&) {}
void OpenGLRenderer::DrawPolypoint(Polypoint&) {}
void OpenGLRenderer::DrawPolyline(Polyline&) {}
void OpenGLRenderer::DrawBgrImage(const uint8_t*) {}
void OpenGLRenderer::ClearColorBuffer() {}
void OpenGLRenderer::ClearDepthBuffer() {}
void OpenGLRenderer::ClearStencilBuffer() {}
void OpenGLRenderer::ClearAllBuffers() {}
void OpenGLRenderer::ClearColorBufferRect(int, int, int, int) {}
void OpenGLRenderer::ClearDepthBufferRect(int, int, int, int) {}
void OpenGLRenderer::ClearStencilBufferRect(int, int, int, int) {}
void OpenGLRenderer::ClearAllBuffersRect(int, int, int, int) {}
void OpenGLRenderer::ReleaseTexture(Texture*) {}
bool OpenGLRenderer::SupportsVertexShader(const Shader*) const { return false; }
bool OpenGLRenderer::SupportsPixelShader(const Shader*) const { return false; }
bool OpenGLRenderer::SetVertexShader(Shader*) { return false; }
bool OpenGLRenderer::SetPixelShader(Shader*) { return false; }
void OpenGLRenderer::SetVertexShaderConstants(ShaderConstants*, Geometry&) {}
void OpenGLRenderer::SetPixelShaderConstants(ShaderConstants*, Geometry&) {}
void OpenGLRenderer::GetShaderConstantValue(float out[4], Geometry& geometry, int type, int option) {
  Renderer::GetShaderConstantValue(out, geometry, type, option);
}
void OpenGLRenderer::ReleaseShader(Shader*) {}
void OpenGLRenderer::SetPixelProgramParameters(int, const float*, int) {}
void OpenGLRenderer::SetVertexProgramParameters(int, const float*, int) {}
void OpenGLRenderer::CreateShaderProgram(Shader&) {}
