// The multi-pass draws of the scene-graph extras: planar reflection and shadow through the
// stencil buffer, gloss and bump maps as two passes with changed lighting and locked
// states, and a texture projected through eye-linear coordinate generation. Each reads
// the description its node fills and puts back every renderer field it changes.
#include <GL/glew.h>

#include "engine/render/OpenGLRenderer.hpp"
#include "engine/scene/BlendingState.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/PointLight.hpp"
#include "engine/scene/Spatial.hpp"
#include "engine/scene/TextureState.hpp"
#include "engine/scene/TriMesh.hpp"

namespace {

constexpr GLuint ALL_BITS = ~0u;

void DrawObjects(Spatial* objects, Renderer& renderer) {
  if (objects) objects->DrawIfVisible(renderer);
}

// The mirror plane in world space, n.x + d = 0 with a unit n, from the normal and the
// point the description gives in the plane mesh's model space, carried by the mesh's
// world rotate, translate and scale. False for a normal of no length.
bool WorldPlane(const TriMesh& mesh, const Vector3& modelNormal, const Vector3& modelPoint, Vector3& normal,
                float& d) {
  normal = mesh.worldRotate * modelNormal;
  if (normal.Normalize() == 0.0f) return false;
  Vector3 point = mesh.worldScale * (mesh.worldRotate * modelPoint) + mesh.worldTranslate;
  d = -normal.Dot(point);
  return true;
}

// The projection onto the plane P = (n, d) from the light L, homogeneous: (-direction, 0)
// for a directional light, (location, 1) for a point or spot light. S = (P.L) I - L P^T,
// in the column order of glMultMatrixf. False for a light of another kind, none, or one
// parallel to the plane (P.L = 0).
bool ShadowMatrix(const Light* light, const Vector3& n, float d, float out[16]) {
  if (!light) return false;
  float l[4];
  const int32_t kind = light->GetLightType();
  if (kind == Light::KIND_DIRECTIONAL) {
    const Vector3& direction = static_cast<const DirectionalLight*>(light)->direction;
    l[0] = -direction.x, l[1] = -direction.y, l[2] = -direction.z, l[3] = 0.0f;
  } else if (kind == Light::KIND_POINT || kind == Light::KIND_SPOT) {
    const Vector3& location = static_cast<const PointLight*>(light)->location;
    l[0] = location.x, l[1] = location.y, l[2] = location.z, l[3] = 1.0f;
  } else {
    return false;
  }
  const float p[4] = {n.x, n.y, n.z, d};
  const float dot = p[0] * l[0] + p[1] * l[1] + p[2] * l[2] + p[3] * l[3];
  if (dot == 0.0f) return false;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out[4 * c + r] = (r == c ? dot : 0.0f) - l[r] * p[c];
  return true;
}

// The reflection through the plane n.x + d = 0 (unit n), in the column order of
// glMultMatrixf: x' = x - 2 (n.x + d) n.
void ReflectionMatrix(const Vector3& n, float d, float out[16]) {
  const float v[3] = {n.x, n.y, n.z};
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) out[4 * c + r] = (r == c ? 1.0f : 0.0f) - 2.0f * v[r] * v[c];
    out[4 * c + 3] = 0.0f;
  }
  for (int r = 0; r < 3; ++r) out[12 + r] = -2.0f * d * v[r];
  out[15] = 1.0f;
}

}  // namespace

void OpenGLRenderer::DrawPlanarReflection(const PlanarReflectionDraw& draw) {
  TriMesh* plane = draw.plane;
  Vector3 normal;
  float d = 0.0f;
  // Without constant-alpha blending, or without a plane to mirror in, a plain draw.
  if (!m_hasBlendColor || !plane || !WorldPlane(*plane, draw.normal, draw.point, normal, d)) {
    if (plane) plane->DrawIfVisible(*this);
    DrawObjects(draw.objects, *this);
    return;
  }
  const GLint reference = draw.stencil;

  // Met while a mirror image is being drawn: no stencil, no second mirror.
  if (inReflection) {
    DrawObjects(draw.objects, *this);
    ApplyRenderStates(plane->effectiveStates);
    DrawTriMesh(*plane);
    return;
  }

  // Mark the visible pixels of the plane in the stencil buffer, writing nothing else.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, reference, ALL_BITS);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glStencilMask(ALL_BITS);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_FALSE);
  DrawTriMesh(*plane);
  ApplyRenderStates(plane->effectiveStates);

  // Push the depth of the marked pixels to the far end, so that the mirror image behind
  // the plane is not hidden by what was drawn there before.
  glDepthRange(1.0, 1.0);
  glDepthFunc(GL_ALWAYS);
  glStencilFunc(GL_EQUAL, reference, ALL_BITS);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  DrawTriMesh(*plane);
  glDepthFunc(GL_LESS);
  glDepthRange(0.0, 1.0);

  // The mirror image: the objects reflected through the plane, clipped to its far side,
  // only on the marked pixels. The plane equation goes in under the reflection, which
  // turns it to face away from the viewer.
  float reflection[16];
  ReflectionMatrix(normal, d, reflection);
  const GLdouble equation[4] = {normal.x, normal.y, normal.z, d};
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(reflection);
  glClipPlane(GL_CLIP_PLANE0, equation);
  glEnable(GL_CLIP_PLANE0);

  const bool savedCullSwap = reflectionCullSwap;
  const bool savedInReflection = inReflection;
  reflectionCullSwap = true;
  inReflection = true;
  glStencilFunc(GL_EQUAL, reference, ALL_BITS);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  DrawObjects(draw.objects, *this);
  reflectionCullSwap = savedCullSwap;
  inReflection = savedInReflection;
  glDisable(GL_CLIP_PLANE0);
  glPopMatrix();

  // The plane over its mirror image: reflectance parts image, the rest plane. Inverting
  // the stencil value blends each pixel once. The equation is set too, so that one left
  // by an earlier blending state (a subtraction, a minimum) cannot change the mix.
  ApplyRenderStates(plane->effectiveStates);
  glEnable(GL_BLEND);
  if (glBlendEquation) glBlendEquation(GL_FUNC_ADD);
  if (glBlendColor) glBlendColor(0.0f, 0.0f, 0.0f, draw.reflectance);
  glBlendFunc(GL_ONE_MINUS_CONSTANT_ALPHA, GL_CONSTANT_ALPHA);
  glStencilFunc(GL_EQUAL, reference, ALL_BITS);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  DrawTriMesh(*plane);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);

  // The objects themselves.
  DrawObjects(draw.objects, *this);
}

void OpenGLRenderer::DrawPlanarShadow(const PlanarShadowDraw& draw) {
  TriMesh* plane = draw.plane;
  if (!m_hasStencil || !plane) {
    if (plane) plane->DrawIfVisible(*this);
    DrawObjects(draw.objects, *this);
    return;
  }
  // The casters first, then the plane's visible pixels marked with the stencil value.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  DrawObjects(draw.objects, *this);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, draw.stencil, ALL_BITS);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glStencilMask(ALL_BITS);
  ApplyRenderStates(plane->effectiveStates);
  DrawTriMesh(*plane);

  // The shadow: the casters flattened onto the plane from the light, halving the plane's
  // colour on the marked pixels, each pixel once (the mark is cleared where it darkens).
  Vector3 normal;
  float d = 0.0f;
  float shadow[16];
  if (m_hasBlendColor && draw.objects && WorldPlane(*plane, draw.normal, draw.point, normal, d) &&
      ShadowMatrix(draw.light, normal, d, shadow)) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(shadow);
    const bool savedOverride = GetStateOverride();
    SetStateOverride(true);
    // A flattened caster faces either way; both sides darken.
    const GLboolean savedCull = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glStencilFunc(GL_EQUAL, draw.stencil, ALL_BITS);
    glStencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
    glEnable(GL_BLEND);
    if (glBlendEquation) glBlendEquation(GL_FUNC_ADD);
    glBlendColor(0.5f, 0.5f, 0.5f, 1.0f);
    glBlendFunc(GL_ZERO, GL_CONSTANT_COLOR);
    DrawObjects(draw.objects, *this);
    SetStateOverride(savedOverride);
    if (savedCull) glEnable(GL_CULL_FACE);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_ONE, GL_ZERO);
  }
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_BLEND);
}

void OpenGLRenderer::DrawGlossMap(const GlossMapDraw& draw) {
  const int32_t savedMode = lightingMode;
  const bool savedBlendingLock = blendingLock;

  // The specular pass.
  lightingMode = 2;
  DrawObjects(draw.objects, *this);

  // The gloss pass: the rest of the lighting, blended with the gloss texture on its unit.
  if (draw.blending) {
    draw.blending->enabled = true;
    SetBlendingState(draw.blending);
  }
  // Only the unit this draw took is given back: a unit kept by an enclosing draw stays
  // kept, and a negative unit (any free one) gives back the one it got.
  const int acquired = AcquireTextureUnit(draw.unit);
  if (draw.texture) SetTextureState(draw.texture);
  lightingMode = 3;
  blendingLock = true;
  DrawObjects(draw.objects, *this);

  lightingMode = savedMode;
  blendingLock = savedBlendingLock;
  if (acquired >= 0) ReleaseTextureUnit(acquired);
  if (draw.blending) {
    draw.blending->enabled = false;
    SetBlendingState(draw.blending);
  }
}

void OpenGLRenderer::DrawBumpMap(const BumpMapDraw& draw) {
  if (!m_canDot3BumpMap || currentBumpMap) {
    DrawObjects(draw.objects, *this);
    return;
  }
  const int32_t savedMode = lightingMode;
  const bool savedTextureLock = textureLock;
  const bool savedBlendingLock = blendingLock;

  // The dot3 pass, unlit: meshes send their light vectors as colours and the bump
  // coordinates on unit 0, with this map's texture state.
  currentBumpMap = &draw;
  lightingMode = 1;
  textureLock = true;
  DrawObjects(draw.objects, *this);

  // The second pass, still unlit, with the meshes' own textures, blended over the dot3
  // result.
  textureLock = savedTextureLock;
  currentBumpMap = nullptr;
  blendingLock = true;
  if (draw.blending) {
    draw.blending->enabled = true;
    SetBlendingState(draw.blending);
  }
  DrawObjects(draw.objects, *this);

  blendingLock = savedBlendingLock;
  if (draw.blending) {
    draw.blending->enabled = false;
    SetBlendingState(draw.blending);
  }
  lightingMode = savedMode;
}

void OpenGLRenderer::DrawProjectedTexture(const ProjectedTextureDraw& draw) {
  const bool multi = m_textureUnitCount > 1;
  int unit = 0;
  if (multi) {
    unit = AcquireTextureUnit(-1);
    if (unit < 0) return;
    glActiveTexture(GL_TEXTURE0 + unit);
  }

  // Texture coordinates = the eye-space position carried back through the view that is
  // current now, i.e. the world position.
  static const GLfloat planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  static const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
  static const GLenum generation[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
  glMatrixMode(GL_MODELVIEW);
  for (int i = 0; i < 4; ++i) {
    glTexGenfv(coords[i], GL_EYE_PLANE, planes[i]);
    glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glEnable(generation[i]);
  }

  // Through the projector's frustum into [0, 1] texture space.
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0.5f, 0.5f, 0.0f);
  glScalef(0.5f, 0.5f, 1.0f);
  if (draw.projector) {
    float n, f, l, r, t, b;
    draw.projector->GetFrustum(n, f, l, r, t, b);
    glFrustum(l, r, b, t, n, f);
  }
  glMatrixMode(GL_MODELVIEW);

  // The texture goes into the state's slot for this unit only while the state is applied;
  // whatever the slot held before is put back.
  if (draw.textureState && unit < TextureState::MAX_TEXTURES) {
    SmartPointer<Texture> previous = draw.textureState->GetTexture(unit);
    draw.textureState->SetTexture(unit, draw.texture);
    SetTextureState(draw.textureState);
    draw.textureState->SetTexture(unit, previous);
  }
  DrawObjects(draw.objects, *this);

  if (multi) glActiveTexture(GL_TEXTURE0 + unit);
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  for (GLenum g : generation) glDisable(g);
  if (multi) {
    glActiveTexture(GL_TEXTURE0);
    ReleaseTextureUnit(unit);
  }
}
