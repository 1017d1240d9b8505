// Mesh drawing, raw images, clears, textures and ARB programs of the OpenGL renderer.
#include <GL/glew.h>

#include <cstring>

#include "engine/core/Matrix4.hpp"
#include "engine/core/PlayerContext.hpp"
#include "engine/render/OpenGLRenderer.hpp"
#include "engine/scene/Shader.hpp"
#include "engine/scene/ShaderConstants.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TriMesh.hpp"
#include "platform/debug.hpp"

namespace {

// The program object name a shader carries in the first four of its user-data bytes.
GLuint ProgramName(const Shader& shader) {
  uint32_t name = 0;
  std::memcpy(&name, shader.GetUserData(), sizeof name);
  return name;
}

void SetProgramName(Shader& shader, GLuint name) {
  uint32_t value = name;
  std::memcpy(shader.GetUserData(), &value, sizeof value);
}

void StoreMatrix(PlayerContext& record, PlayerContext::MatrixForm form, const Matrix4& matrix) {
  std::memcpy(record.matrices[PlayerContext::MatrixIndex(form, PlayerContext::World)], matrix.m, sizeof matrix.m);
}

// Binds the container, hands its draw pointer (an offset into its buffer, or its memory) to
// `point`, and unbinds it again.
template <class Container, class Point>
void PointAt(Container* container, Point point) {
  container->BindBuffer();
  point(container->GetDrawPointer());
  container->UnbindBuffer();
}

// The fixed-function pieces of a Rect clear around glClear of `bits`.
void ClearRect(int x, int y, int width, int height, GLbitfield bits) {
  // GL refuses a negative box and would clear through the previous one instead.
  if (width < 0 || height < 0) return;
  glDisable(GL_DITHER);
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, width, height);
  if (bits & GL_DEPTH_BUFFER_BIT) {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
  }
  if (bits & GL_STENCIL_BUFFER_BIT) glStencilMask(~0u);
  glClear(bits);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_DITHER);
}

// The floats the renderer forms for a constant of `type`.
int FilledFloats(int type) { return type >= 4 && type <= 7 ? 16 : 4; }

void UploadConstants(OpenGLRenderer& renderer, ShaderConstants* constants, Geometry& geometry,
                     void (OpenGLRenderer::*upload)(int, const float*, int)) {
  if (!constants) return;
  for (int i = 0; i < constants->GetQuantity(); ++i) {
    ShaderConst* constant = constants->GetConstant(i);
    if (!constant) continue;
    const int type = constant->GetType();
    if (type == ShaderConst::TYPE_SKIPPED) continue;
    float* data = constant->GetData();
    const int size = constant->GetSize();
    if (!data || size <= 0) continue;
    if (type != ShaderConst::TYPE_STORED) {
      // The value is formed in a scratch block and the constant keeps what its registers
      // hold: a matrix kind in fewer than four registers gets (and uploads) its first rows
      // only, and nothing is written past its data.
      float value[16] = {};
      renderer.GetShaderConstantValue(value, geometry, type, constant->GetTypeOption());
      const int filled = FilledFloats(type) < 4 * size ? FilledFloats(type) : 4 * size;
      std::memcpy(data, value, sizeof(float) * static_cast<size_t>(filled));
    }
    (renderer.*upload)(constant->GetRegister(), data, size);
  }
}

void UploadParameters(GLenum target, int firstRegister, const float* data, int count) {
  if (!data) return;
  for (int i = 0; i < count; ++i)
    glProgramLocalParameter4fvARB(target, static_cast<GLuint>(firstRegister + i), data + 4 * i);
}

}  // namespace

// ---- meshes ----

void OpenGLRenderer::EnableVertexArray() { glEnableClientState(GL_VERTEX_ARRAY); }

void OpenGLRenderer::DrawTriMesh(TriMesh& mesh) { DrawMeshPasses(mesh); }

void OpenGLRenderer::DrawParticles(Geometry& particles, TriMesh& quads) {
  quads.CopyWorldTransform(particles);
  DrawTriMesh(quads);
}

void OpenGLRenderer::DrawMeshPasses(TriMesh& mesh) {
  PlayerContext* record = PlayerContext::Current();
  if (!record) return;

  SmartVector3fDataContainer* vertices = mesh.GetVertices();
  if (!mesh.IsDrawable() || !HasElements(vertices)) {
    // The effects would otherwise draw through the vertex pointer of an earlier mesh,
    // whose container may be gone by now.
    glDisableClientState(GL_VERTEX_ARRAY);
    return;
  }

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();

  // The context gets the world matrix in the engine's row order, with its transpose and
  // inverse (zeros for a singular one); OpenGL gets the transpose, its column order.
  const Matrix4 world = mesh.verticesInWorld ? Matrix4::Identity() : mesh.offsetWorldMatrix;
  const Matrix4 transposed = world.Transpose();
  const Matrix4 inverse = world.Inverse();
  StoreMatrix(*record, PlayerContext::Plain, world);
  StoreMatrix(*record, PlayerContext::Transposed, transposed);
  StoreMatrix(*record, PlayerContext::Inverse, inverse);
  StoreMatrix(*record, PlayerContext::InverseTransposed, inverse.Transpose());
  std::memcpy(m_worldMatrix, transposed.m, sizeof m_worldMatrix);
  glMultMatrixf(m_worldMatrix);

  ApplyShaderConstants(&mesh);

  glEnableClientState(GL_VERTEX_ARRAY);
  PointAt(vertices, [](const void* p) { glVertexPointer(3, GL_FLOAT, 0, p); });

  bool normalsOn = false;
  SmartVector3fDataContainer* normals = mesh.GetNormals();
  if (HasElements(normals) && !currentBumpMap) {
    glEnableClientState(GL_NORMAL_ARRAY);
    PointAt(normals, [](const void* p) { glNormalPointer(GL_FLOAT, 0, p); });
    normalsOn = true;
  } else {
    glDisableClientState(GL_NORMAL_ARRAY);
  }

  bool colorsOn = false;
  SmartColorRGBDataContainer* colors = mesh.GetColors();
  // The dot3 pass sends each vertex's light vector as its colour, from client memory,
  // also for a mesh without colours of its own.
  const ColorRGB* lightVectors =
      currentBumpMap && currentBumpMap->lightVectors ? currentBumpMap->lightVectors(*currentBumpMap, mesh) : nullptr;
  if (lightVectors) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, 0, lightVectors);
    colorsOn = true;
  } else if (HasElements(colors)) {
    glEnableClientState(GL_COLOR_ARRAY);
    PointAt(colors, [](const void* p) { glColorPointer(3, GL_FLOAT, 0, p); });
    colorsOn = true;
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  }

  const int units = m_textureUnitCount < MAX_TEXTURE_UNITS ? m_textureUnitCount : MAX_TEXTURE_UNITS;
  const bool multitexture = units > 1;
  const VertexShader* vertexShader =
      m_currentVertexShader ? static_cast<const VertexShader*>(m_currentVertexShader->CastTo(VertexShader::TYPE))
                            : nullptr;
  uint32_t texcoordsOn = 0;
  for (int unit = 0; unit < units; ++unit) {
    if (multitexture) glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
    // While a bump map draws, unit 0 carries the bump coordinates and the others nothing.
    SmartVector2fDataContainer* set = nullptr;
    if (unit == 0) set = currentBumpMap ? mesh.GetTexcoordsB() : mesh.GetTexcoords(0);
    else if (!currentBumpMap) set = mesh.GetTexcoords(unit);
    if (vertexShader && vertexShader->GetTexcoordHint(unit) == -1) set = nullptr;
    if (HasElements(set)) {
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      PointAt(set, [](const void* p) { glTexCoordPointer(2, GL_FLOAT, 0, p); });
      texcoordsOn |= 1u << unit;
    } else if (!IsTextureUnitKept(unit)) {
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
  }
  if (multitexture) glClientActiveTextureARB(GL_TEXTURE0_ARB);

  if (currentBumpMap) SetTextureState(currentBumpMap->dot3Texture);

  RenderEffect* effect = nullptr;
  int passes = 1;
  if (EffectPassSource* source = currentEffectState) {
    source->UploadEffectMatrices(*record);
    source->ApplyChangedParameters();
    effect = source->GetEffect();
    if (effect) passes = effect->BeginPasses();
    // An effect that cannot draw (its programs refused) gives no passes: the mesh draws
    // once without it rather than not at all.
    if (effect && passes < 1) {
      effect->EndPasses();
      effect = nullptr;
      passes = 1;
    }
  }
  for (int pass = 0; pass < passes; ++pass) {
    if (effect) effect->SelectPass(pass);
    mesh.ApplyEffects();
  }
  if (effect) effect->EndPasses();

  // Later draws of the frame (other effects than the scene's) must not read these
  // pointers into the mesh's containers; the vertex array stays as EnableVertexArray set it.
  if (normalsOn) glDisableClientState(GL_NORMAL_ARRAY);
  if (colorsOn) glDisableClientState(GL_COLOR_ARRAY);
  if (texcoordsOn) {
    for (int unit = 0; unit < units; ++unit) {
      if (!(texcoordsOn & (1u << unit))) continue;
      if (multitexture) glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (multitexture) glClientActiveTextureARB(GL_TEXTURE0_ARB);
  }

  if (HasVertexBufferObjects()) glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// Points, lines and screen polygons are not drawn by this renderer.
void OpenGLRenderer::DrawScreenPolygon(ScreenPolygon&) {}
void OpenGLRenderer::DrawPolypoint(Polypoint&) {}
void OpenGLRenderer::DrawPolyline(Polyline&) {}

// ---- raw image ----

void OpenGLRenderer::DrawBgrImage(const uint8_t* pixels) {
  if (!pixels) return;
  ApplyShaders(nullptr);
  const auto width = static_cast<GLdouble>(m_width), height = static_cast<GLdouble>(m_height);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, width, 0.0, height, 0.0, 1.0);
  // Set at the bottom-left corner, where it is surely valid, the raster position is moved
  // to the top-left one by an empty bitmap, which skips the validity test.
  glRasterPos3f(0.0f, 0.0f, 0.0f);
  glBitmap(0, 0, 0.0f, 0.0f, 0.0f, static_cast<GLfloat>(m_height), nullptr);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();

  // Rows go downwards from the top; they are packed, whatever the caller's alignment.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelZoom(1.0f, -1.0f);
  glDrawPixels(m_width, m_height, GL_BGR, GL_UNSIGNED_BYTE, pixels);
  glPixelZoom(1.0f, 1.0f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

// ---- clears ----

void OpenGLRenderer::ClearColorBuffer() { ClearColorBufferRect(0, 0, m_width, m_height); }
void OpenGLRenderer::ClearDepthBuffer() { ClearDepthBufferRect(0, 0, m_width, m_height); }
void OpenGLRenderer::ClearStencilBuffer() { ClearStencilBufferRect(0, 0, m_width, m_height); }
void OpenGLRenderer::ClearAllBuffers() { ClearAllBuffersRect(0, 0, m_width, m_height); }

void OpenGLRenderer::ClearColorBufferRect(int x, int y, int width, int height) {
  ClearRect(x, y, width, height, GL_COLOR_BUFFER_BIT);
}

void OpenGLRenderer::ClearDepthBufferRect(int x, int y, int width, int height) {
  ClearRect(x, y, width, height, GL_DEPTH_BUFFER_BIT);
}

void OpenGLRenderer::ClearStencilBufferRect(int x, int y, int width, int height) {
  ClearRect(x, y, width, height, GL_STENCIL_BUFFER_BIT);
}

void OpenGLRenderer::ClearAllBuffersRect(int x, int y, int width, int height) {
  ClearRect(x, y, width, height, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// ---- textures ----

void OpenGLRenderer::ReleaseTexture(Texture* texture) {
  if (!texture || texture->rendererTextureName == 0) return;
  GLuint name = texture->rendererTextureName;
  glDeleteTextures(1, &name);
  texture->rendererTextureName = 0;
}

// ---- shaders ----

// A renderer without the program kind (version 0) supports no shader of it, not even one
// of version 0: binding it would reach entry points that were never loaded.
bool OpenGLRenderer::SupportsVertexShader(const Shader* shader) const {
  return shader && m_vertexProgramVersion > 0 && m_vertexProgramVersion >= shader->GetVersion(0);
}

bool OpenGLRenderer::SupportsPixelShader(const Shader* shader) const {
  return shader && m_fragmentProgramVersion > 0 && m_fragmentProgramVersion >= shader->GetVersion(0);
}

bool OpenGLRenderer::SetVertexShader(Shader* shader) { return BindShaderProgram(shader, false); }

bool OpenGLRenderer::SetPixelShader(Shader* shader) { return BindShaderProgram(shader, true); }

bool OpenGLRenderer::BindShaderProgram(Shader* shader, bool pixel) {
  const GLenum target = pixel ? GL_FRAGMENT_PROGRAM_ARB : GL_VERTEX_PROGRAM_ARB;
  Shader*& current = pixel ? m_currentPixelShader : m_currentVertexShader;
  if (!shader) {
    if (current) {
      glDisable(target);
      current = nullptr;
    }
    return false;
  }
  const bool supported = pixel ? SupportsPixelShader(shader) : SupportsVertexShader(shader);
  if (!supported || m_refusedShaders.count(shader->GetID()) != 0) {
    // The mesh draws with the fixed-function pipeline, not with the previous program.
    if ((pixel ? m_fragmentProgramVersion : m_vertexProgramVersion) > 0) glDisable(target);
    current = nullptr;
    return false;
  }
  glEnable(target);
  if (shader == current) return true;
  if (ProgramName(*shader) == 0) CreateShaderProgram(*shader);
  const GLuint name = ProgramName(*shader);
  if (name == 0) {
    glDisable(target);
    current = nullptr;
    return false;
  }
  glBindProgramARB(target, name);
  current = shader;
  return true;
}

void OpenGLRenderer::CreateShaderProgram(Shader& shader) {
  const char* text = shader.GetProgram(0);
  if (!text) {
    m_refusedShaders.insert(shader.GetID());
    return;
  }
  const GLenum target = shader.GetShaderType() == Shader::SHADER_PIXEL ? GL_FRAGMENT_PROGRAM_ARB : GL_VERTEX_PROGRAM_ARB;
  GLuint name = 0;
  glGenProgramsARB(1, &name);
  glBindProgramARB(target, name);
  SetProgramName(shader, name);
  glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(std::strlen(text)), text);

  // The text comes from a stream: one the driver does not take is not kept bound.
  GLint position = -1;
  glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
  if (position == -1) return;
  const auto* message = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
  plat::debug_printf("Shader '%s': program refused at character %d: %s\n", shader.GetName() ? shader.GetName() : "",
                     static_cast<int>(position), message ? message : "");
  glDeleteProgramsARB(1, &name);
  SetProgramName(shader, 0);
  m_refusedShaders.insert(shader.GetID());
  // The failed load raised GL_INVALID_OPERATION; later calls are not to be blamed for it.
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

void OpenGLRenderer::ReleaseShader(Shader* shader) {
  if (!shader) return;
  m_refusedShaders.erase(shader->GetID());
  GLuint name = ProgramName(*shader);
  if (name != 0) {
    glDeleteProgramsARB(1, &name);
    SetProgramName(*shader, 0);
  }
  // A released (or dying) shader is no longer bound; the next mesh with it loads it again.
  if (shader == m_currentVertexShader) {
    if (name != 0) glDisable(GL_VERTEX_PROGRAM_ARB);
    m_currentVertexShader = nullptr;
  }
  if (shader == m_currentPixelShader) {
    if (name != 0) glDisable(GL_FRAGMENT_PROGRAM_ARB);
    m_currentPixelShader = nullptr;
  }
}

void OpenGLRenderer::SetVertexShaderConstants(ShaderConstants* constants, Geometry& geometry) {
  UploadConstants(*this, constants, geometry, &OpenGLRenderer::SetVertexProgramParameters);
}

void OpenGLRenderer::SetPixelShaderConstants(ShaderConstants* constants, Geometry& geometry) {
  UploadConstants(*this, constants, geometry, &OpenGLRenderer::SetPixelProgramParameters);
}

void OpenGLRenderer::SetVertexProgramParameters(int firstRegister, const float* data, int count) {
  UploadParameters(GL_VERTEX_PROGRAM_ARB, firstRegister, data, count);
}

void OpenGLRenderer::SetPixelProgramParameters(int firstRegister, const float* data, int count) {
  UploadParameters(GL_FRAGMENT_PROGRAM_ARB, firstRegister, data, count);
}

void OpenGLRenderer::GetShaderConstantValue(float out[4], Geometry& geometry, int type, int option) {
  if (type < 4 || type > 7) {
    Renderer::GetShaderConstantValue(out, geometry, type, option);
    return;
  }
  // Each matrix is held as its OpenGL column-order array; operations on the array as a
  // Matrix4 (transpose, inverse, product in reverse order) are those of the matrix.
  Matrix4 matrix;
  switch (type) {
    case 4: {
      Matrix4 projection, modelView;
      glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
      glGetFloatv(GL_MODELVIEW_MATRIX, modelView.m);
      matrix = modelView * projection;  // projection x model-view, in column order
      break;
    }
    case 5: glGetFloatv(GL_MODELVIEW_MATRIX, matrix.m); break;
    case 6: std::memcpy(matrix.m, m_worldMatrix, sizeof matrix.m); break;
    default: glGetFloatv(GL_PROJECTION_MATRIX, matrix.m); break;
  }
  switch (option) {
    case 0: matrix = matrix.Transpose(); break;
    case 2: matrix = matrix.Inverse().Transpose(); break;
    case 3: matrix = matrix.Inverse(); break;
    default: break;
  }
  // The caller's data holds four registers for these types.
  float* registers = out;
  std::memcpy(registers, matrix.m, sizeof matrix.m);
}
