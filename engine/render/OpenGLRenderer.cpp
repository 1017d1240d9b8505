/*
 * Translates the engine's render states, lights and textures into fixed-function OpenGL calls on
 * the current context. DetectCapabilities has to run first with a context current: its flags and
 * unit count decide which calls the light and texture setters make. Each setter writes its state
 * straight to GL, and values that arrive as enumerations go through Lookup, so an unknown one
 * leaves that setting as the previous state had it. SetLightState depends on the model-view matrix
 * current at the call, and SetTextureState leaves unit 0 active when it has several units to
 * choose from.
 */
#include "engine/render/OpenGLRenderer.hpp"

#include <GL/glew.h>

#include <cstddef>

#include "engine/render/GLCapabilities.hpp"
#include "engine/render/GlewVertexBufferApi.hpp"
#include "engine/scene/AlphaState.hpp"
#include "engine/scene/BlendingState.hpp"
#include "engine/scene/CullState.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/DitherState.hpp"
#include "engine/scene/FogState.hpp"
#include "engine/scene/Image.hpp"
#include "engine/scene/LightState.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/PointLight.hpp"
#include "engine/scene/PolygonOffsetState.hpp"
#include "engine/scene/ShadeState.hpp"
#include "engine/scene/SpotLight.hpp"
#include "engine/scene/Texture.hpp"
#include "engine/scene/TextureState.hpp"
#include "engine/scene/VertexColorState.hpp"
#include "engine/scene/WireframeState.hpp"
#include "engine/scene/ZBufferState.hpp"

// Constant-initialised, so that static initialisers in other translation units can refer to it
// whatever order they run in.
constinit const TypeRecord OpenGLRenderer::TYPE("OpenGLRenderer", &Renderer::TYPE);

namespace {

// The enumerations of the states index these tables. Their values come from streams and
// controllers, so every lookup is checked: an index outside a table sets nothing and that
// piece of GL state stays as it was.
constexpr GLenum kCompare[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
constexpr GLenum kBlendEquation[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
// The destination factors are the same list without the last entry.
constexpr GLenum kBlendFactor[] = {GL_ZERO,
                                   GL_ONE,
                                   GL_SRC_COLOR,
                                   GL_ONE_MINUS_SRC_COLOR,
                                   GL_DST_COLOR,
                                   GL_ONE_MINUS_DST_COLOR,
                                   GL_SRC_ALPHA,
                                   GL_ONE_MINUS_SRC_ALPHA,
                                   GL_DST_ALPHA,
                                   GL_ONE_MINUS_DST_ALPHA,
                                   GL_CONSTANT_COLOR,
                                   GL_ONE_MINUS_CONSTANT_COLOR,
                                   GL_CONSTANT_ALPHA,
                                   GL_ONE_MINUS_CONSTANT_ALPHA,
                                   GL_SRC_ALPHA_SATURATE};
// Index 14, GL_SRC_ALPHA_SATURATE, is therefore accepted as a source and refused as a destination.
constexpr int kDestinationFactorCount = 14;
constexpr GLenum kFrontFace[] = {GL_CCW, GL_CW};
constexpr GLenum kCullFace[] = {GL_FRONT, GL_BACK};
constexpr GLenum kFogMode[] = {GL_LINEAR, GL_EXP, GL_EXP2};
constexpr GLenum kHint[] = {GL_FASTEST, GL_NICEST};
constexpr GLenum kShadeModel[] = {GL_FLAT, GL_SMOOTH};
constexpr GLenum kColorMaterialMode[] = {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_AMBIENT_AND_DIFFUSE};
constexpr GLenum kFace[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};

constexpr GLenum kTexEnvMode[] = {GL_REPLACE, GL_DECAL, GL_MODULATE, GL_BLEND};
// Used only for images that were bound with mipmaps. Entries 0 and 1 both give GL_NEAREST, so the
// two modes look the same here.
constexpr GLenum kMinFilterMipmapped[] = {GL_NEAREST,
                                          GL_NEAREST,
                                          GL_LINEAR,
                                          GL_NEAREST_MIPMAP_NEAREST,
                                          GL_NEAREST_MIPMAP_LINEAR,
                                          GL_LINEAR_MIPMAP_NEAREST,
                                          GL_LINEAR_MIPMAP_LINEAR};
constexpr GLenum kMagFilter[] = {GL_NEAREST, GL_LINEAR};
constexpr GLenum kCombineFunction[] = {GL_REPLACE,     GL_MODULATE, GL_ADD,      GL_ADD_SIGNED,
                                       GL_SUBTRACT,    GL_INTERPOLATE, GL_DOT3_RGB, GL_DOT3_RGBA};
constexpr GLenum kCombineSource[] = {GL_TEXTURE, GL_PRIMARY_COLOR, GL_CONSTANT, GL_PREVIOUS};
constexpr GLenum kCombineOperand[] = {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
// These are the three values OpenGL accepts for a combine scale.
constexpr GLfloat kCombineScale[] = {1.0f, 2.0f, 4.0f};
// This table and the three after it are indexed by the argument number 0 to 2 of a combine
// function, never by a value from a texture, so they need no Lookup.
constexpr GLenum kSourceRGB[] = {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB};
constexpr GLenum kSourceAlpha[] = {GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA, GL_SOURCE2_ALPHA};
constexpr GLenum kOperandRGB[] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
constexpr GLenum kOperandAlpha[] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA};

// The entry of `table` at `index` when there is one; `count` limits a table that is used
// shorter than it is.
template <typename T, size_t N>
bool Lookup(const T (&table)[N], int32_t index, T& out, int count = static_cast<int>(N)) {
  // On false `out` is left untouched, so callers may read it only after a true. The last test
  // keeps a `count` larger than the table from reading past its end.
  if (index < 0 || index >= count || static_cast<size_t>(index) >= N) return false;
  out = table[index];
  return true;
}

void SetEnabled(GLenum capability, bool on) {
  if (on)
    glEnable(capability);
  else
    glDisable(capability);
}

// OpenGL takes exponents in [0, 128] and refuses anything else, keeping the previous value.
// NaN counts as 0.
float ClampExponent(float value) {
  // The negated comparison sends NaN to 0 together with the negative values.
  if (!(value > 0.0f)) return 0.0f;
  return value > 128.0f ? 128.0f : value;
}

// OpenGL takes a cutoff in [0, 90] or exactly 180. NaN counts as 0.
float ClampSpotCutoff(float angle) {
  // Has to come before the clamp, which would turn 180 into 90. An angle of 120 does become 90.
  if (angle == 180.0f) return 180.0f;
  if (!(angle > 0.0f)) return 0.0f;
  return angle > 90.0f ? 90.0f : angle;
}

// What the unit selection calls, in either spelling.
bool HasMultitextureEntryPoints() {
  return glActiveTextureARB && glClientActiveTextureARB && glActiveTexture && glClientActiveTexture;
}

// What loading programs and their parameters calls.
bool HasProgramEntryPoints() {
  return glGenProgramsARB && glBindProgramARB && glProgramStringARB && glDeleteProgramsARB && glGetProgramivARB &&
         glProgramLocalParameter4fvARB && glProgramLocalParameter4fARB && glProgramEnvParameter4fvARB &&
         glProgramEnvParameter4fARB;
}

}  // namespace

OpenGLRenderer::OpenGLRenderer(int width, int height) : Renderer(width, height) {}

OpenGLRenderer::~OpenGLRenderer() = default;

// Each flag also needs the entry points its users call: a loader can report a version or an
// extension whose functions it did not find, and a null entry point would crash the first
// draw that trusts the flag.
bool OpenGLRenderer::DetectCapabilities() {
  const bool gl12 = IsGLVersionAtLeast(1, 2, 0);
  const bool gl13 = IsGLVersionAtLeast(1, 3, 0);

  // Version 1.2 took this into the core, so the extension string matters only below it; the 1.3
  // tests further down work the same way.
  m_hasSeparateSpecular = gl12 || IsGLExtensionSupported("GL_EXT_separate_specular_color");

  if ((gl13 || IsGLExtensionSupported("GL_ARB_multitexture")) && HasMultitextureEntryPoints()) {
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // Kept between 1 and MAX_TEXTURE_UNITS, so a failed query that leaves 0 still gives one unit.
    m_textureUnitCount = units < 1 ? 1 : (units > MAX_TEXTURE_UNITS ? MAX_TEXTURE_UNITS : units);
    m_hasMultitexture = true;
  } else {
    // A single unit also tells SetTextureState never to call the unit selection, whose entry
    // points may be null here.
    m_textureUnitCount = 1;
    m_hasMultitexture = false;
  }

  m_hasBorderClamp = gl13 || IsGLExtensionSupported("GL_ARB_texture_border_clamp");
  m_hasTexEnvAdd = gl13 || IsGLExtensionSupported("GL_ARB_texture_env_add");
  m_hasTexEnvCombine = gl13 || IsGLExtensionSupported("GL_ARB_texture_env_combine");
  // Without combine support this flag keeps its earlier value, so it has to be read together with
  // m_hasTexEnvCombine, as the next line and ApplyTextureEnvironment do.
  if (m_hasTexEnvCombine) m_hasTexEnvDot3 = gl13 || IsGLExtensionSupported("GL_ARB_texture_env_dot3");
  m_canDot3BumpMap = m_hasTexEnvCombine && m_hasTexEnvDot3 && m_textureUnitCount > 1;

  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  m_hasStencil = stencilBits > 0;
  m_hasBlendColor = stencilBits > 0 && IsGLExtensionSupported("GL_EXT_blend_color") && glBlendColor;

  // Both program kinds share the same ARB entry points, so one missing function sets both versions
  // to 0.
  const bool programs = HasProgramEntryPoints();
  m_fragmentProgramVersion = programs && IsGLExtensionSupported("GL_ARB_fragment_program") ? 10 : 0;
  m_vertexProgramVersion = programs && IsGLExtensionSupported("GL_ARB_vertex_program") ? 9 : 0;

  m_hasVertexBufferObjects =
      IsGLExtensionSupported("GL_ARB_vertex_buffer_object") && GlewVertexBufferApi::Instance().HasExtension();
  // The result speaks for vertex buffer objects alone; false does not mean that the detection
  // failed.
  return m_hasVertexBufferObjects;
}

void OpenGLRenderer::ApplyDefaultStates() {
  Renderer::ApplyDefaultStates();
  // These three hold under the override as well.
  const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // Replaces OpenGL's own default ambient of 0.2, which would brighten lit scenes that have no
  // ambient light. SetLightState writes the same value when it meets an ambient light.
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glDisable(GL_LINE_STIPPLE);
  // Normals pass through the model-view matrix, scale included; without renormalising, scaled
  // nodes would be lit too bright or too dark.
  glEnable(GL_NORMALIZE);
}

void OpenGLRenderer::DisableShaders() {
  SetVertexShader(nullptr);
  SetPixelShader(nullptr);
}

void OpenGLRenderer::SetBackgroundColor(const ColorRGB& color) {
  Renderer::SetBackgroundColor(color);
  glClearColor(color.r, color.g, color.b, 1.0f);
}

// ---- the value states ----

void OpenGLRenderer::SetAlphaState(AlphaState* state) {
  // Here and in the setters down to SetZBufferState a null state changes nothing, so whatever was
  // set before stays in force.
  if (!state) return;
  if (!state->testEnabled) {
    glDisable(GL_ALPHA_TEST);
    return;
  }
  glEnable(GL_ALPHA_TEST);
  GLenum function;
  // With an unknown function the test is still on and runs with the function and reference set
  // earlier.
  if (Lookup(kCompare, state->testFunction, function)) glAlphaFunc(function, state->reference);
}

void OpenGLRenderer::SetBlendingState(BlendingState* state) {
  if (!state) return;
  if (!state->enabled) {
    glDisable(GL_BLEND);
    return;
  }
  glEnable(GL_BLEND);
  GLenum equation;
  // The entry point is tested first because it is a loaded pointer that can be null; blending then
  // goes on with the equation GL already has.
  if (glBlendEquation && Lookup(kBlendEquation, state->equation, equation)) glBlendEquation(equation);
  GLenum source, destination;
  // Both factors have to be valid, or the previous pair stays as a whole. Source 14 with
  // destination 14 changes nothing, as the destination list ends at 13.
  if (Lookup(kBlendFactor, state->source, source) &&
      Lookup(kBlendFactor, state->destination, destination, kDestinationFactorCount))
    glBlendFunc(source, destination);
  // The colour matters only to the four constant factors, but it is set whatever the factors are,
  // so it never lags behind the state.
  if (glBlendColor) glBlendColor(state->color.r, state->color.g, state->color.b, state->alpha);
}

void OpenGLRenderer::SetCullState(CullState* state) {
  if (!state) return;
  SetEnabled(GL_CULL_FACE, state->enabled);
  GLenum front;
  // The winding is set as stored even for a mirrored draw; only the culled side is exchanged
  // below, which has the same effect on culling.
  if (Lookup(kFrontFace, state->frontFace, front)) glFrontFace(front);
  GLenum cull;
  if (Lookup(kCullFace, state->cullFace, cull)) {
    // A mirrored draw turns every triangle's winding round.
    if (reflectionCullSwap) cull = cull == GL_BACK ? GL_FRONT : GL_BACK;
    glCullFace(cull);
  }
}

void OpenGLRenderer::SetDitherState(DitherState* state) {
  if (!state) return;
  SetEnabled(GL_DITHER, state->enabled);
}

void OpenGLRenderer::SetFogState(FogState* state) {
  if (!state) return;
  if (!state->enabled) {
    glDisable(GL_FOG);
    return;
  }
  glEnable(GL_FOG);
  // Start and end count only for linear fog and density only for the two exponential modes. All
  // three are set regardless, so none is left over from another fog state.
  glFogf(GL_FOG_START, state->start);
  glFogf(GL_FOG_END, state->end);
  const GLfloat color[4] = {state->color.r, state->color.g, state->color.b, 1.0f};
  glFogfv(GL_FOG_COLOR, color);
  glFogf(GL_FOG_DENSITY, state->density);
  GLenum mode;
  if (Lookup(kFogMode, state->densityFunction, mode)) glFogi(GL_FOG_MODE, static_cast<GLint>(mode));
  GLenum hint;
  if (Lookup(kHint, state->applyFunction, hint)) glHint(GL_FOG_HINT, hint);
}

void OpenGLRenderer::SetMaterialState(MaterialState* state) {
  if (!state) return;
  const float a = state->alpha;
  // Emission gets alpha 1 while the other three carry the state's alpha. OpenGL takes the alpha of
  // a lit vertex from the diffuse colour, so that is the one blending sees.
  const GLfloat emissive[4] = {state->emissive.r, state->emissive.g, state->emissive.b, 1.0f};
  const GLfloat ambient[4] = {state->ambient.r, state->ambient.g, state->ambient.b, a};
  const GLfloat diffuse[4] = {state->diffuse.r, state->diffuse.g, state->diffuse.b, a};
  const GLfloat specular[4] = {state->specular.r, state->specular.g, state->specular.b, a};
  glMaterialfv(GL_FRONT, GL_EMISSION, emissive);
  glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  // The stored shininess is a fraction of the OpenGL range: 0.25 gives 32, and 2.0 would give 256
  // and is held at 128.
  glMaterialf(GL_FRONT, GL_SHININESS, ClampExponent(state->shininess * 128.0f));
}

void OpenGLRenderer::SetPolygonOffsetState(PolygonOffsetState* state) {
  if (!state) return;
  SetEnabled(GL_POLYGON_OFFSET_FILL, state->fillEnabled);
  SetEnabled(GL_POLYGON_OFFSET_LINE, state->lineEnabled);
  SetEnabled(GL_POLYGON_OFFSET_POINT, state->pointEnabled);
  // Scale and bias have no effect while all three modes are off, so the call is left out then.
  if (state->fillEnabled || state->lineEnabled || state->pointEnabled) glPolygonOffset(state->scale, state->bias);
}

void OpenGLRenderer::SetShadeState(ShadeState* state) {
  if (!state) return;
  GLenum model;
  if (Lookup(kShadeModel, state->mode, model)) glShadeModel(model);
}

void OpenGLRenderer::SetVertexColorState(VertexColorState* state) {
  if (!state) return;
  if (!state->IsEnabled()) {
    glDisable(GL_COLOR_MATERIAL);
    return;
  }
  GLenum face, mode;
  // The tracked property is chosen before tracking starts: once it is enabled, the current colour
  // overwrites whichever material property is selected at that moment.
  if (Lookup(kFace, state->face, face) && Lookup(kColorMaterialMode, state->mode, mode)) glColorMaterial(face, mode);
  glEnable(GL_COLOR_MATERIAL);
}

void OpenGLRenderer::SetWireframeState(WireframeState* state) {
  if (!state) return;
  glPolygonMode(GL_FRONT_AND_BACK, state->enabled ? GL_LINE : GL_FILL);
}

void OpenGLRenderer::SetZBufferState(ZBufferState* state) {
  if (!state) return;
  if (state->enabled) {
    glEnable(GL_DEPTH_TEST);
    GLenum function;
    if (Lookup(kCompare, state->compareFunction, function)) glDepthFunc(function);
  } else {
    glDisable(GL_DEPTH_TEST);
    // If a later state turns the test on with an unknown function, this one remains and lets every
    // fragment pass.
    glDepthFunc(GL_ALWAYS);
  }
  // Applied in both branches, although OpenGL writes no depth while the depth test is disabled.
  glDepthMask(state->writable ? GL_TRUE : GL_FALSE);
}

void OpenGLRenderer::SetCgFXState(RenderState* state) {
  // A null state, a state of another type and a source without an effect all clear the current
  // effect, so no earlier effect stays selected.
  auto* source = dynamic_cast<EffectPassSource*>(state);
  currentEffectState = source && source->GetEffect() ? source : nullptr;
}

// ---- lights ----

// Slot i of the state drives GL_LIGHT0 + i. Combined states are packed from slot 0, but a
// light state listed directly on a spatial can have holes after RemoveLight: an empty slot
// turns its GL light off like a slot past the last light, and the lights after it still
// count.
void OpenGLRenderer::SetLightState(LightState* state) {
  if (!state) return;
  // A first pass over the slots decides whether to light at all, so that the unlit case returns
  // without touching any single light.
  bool anyOn = false;
  for (int i = 0; i < LightState::MAX_LIGHTS; ++i) {
    const Light* light = state->GetLight(i);
    anyOn = anyOn || (light && light->on);
  }
  // No light at all (lighting mode 1, an empty state, or every light off): unlit.
  if (lightingMode == 1 || !anyOn) {
    glDisable(GL_LIGHTING);
    return;
  }

  glEnable(GL_LIGHTING);
  bool specularAfterTexture = false;
  const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  for (int i = 0; i < LightState::MAX_LIGHTS; ++i) {
    const GLenum id = static_cast<GLenum>(GL_LIGHT0 + i);
    const Light* light = state->GetLight(i);
    if (!light || !light->on) {
      // GL lights keep their settings between states, so an unused slot is switched off or it
      // would go on shining from an earlier state.
      glDisable(id);
      continue;
    }
    if (light->GetLightType() == Light::KIND_AMBIENT) {
      const GLfloat ambient[4] = {light->ambient.r, light->ambient.g, light->ambient.b, 1.0f};
      // An ambient light has no place or direction, so it becomes the global ambient and its own
      // GL light stays off. With ambient lights in slots 0 and 3, the one in slot 3 remains.
      glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
      glDisable(id);
      continue;
    }

    glEnable(id);
    const GLfloat ambient[4] = {light->ambient.r, light->ambient.g, light->ambient.b, 1.0f};
    // Intensity scales the diffuse colour alone; ambient and specular go in as stored.
    const ColorRGB d = light->diffuse * light->intensity;
    const GLfloat diffuse[4] = {d.r, d.g, d.b, 1.0f};
    const GLfloat specular[4] = {light->specular.r, light->specular.g, light->specular.b, 1.0f};
    // Mode 2 blacks out ambient and diffuse and leaves the specular part, mode 3 blacks out
    // specular only. An ambient light was handled above and is not subject to either mode.
    glLightfv(id, GL_AMBIENT, lightingMode == 2 ? black : ambient);
    glLightfv(id, GL_DIFFUSE, lightingMode == 2 ? black : diffuse);
    glLightfv(id, GL_SPECULAR, lightingMode == 3 ? black : specular);

    if (light->attenuate) {
      glLightf(id, GL_CONSTANT_ATTENUATION, light->attenuationConstant);
      glLightf(id, GL_LINEAR_ATTENUATION, light->attenuationLinear);
      glLightf(id, GL_QUADRATIC_ATTENUATION, light->attenuationQuadratic);
    } else {
      // Constant 1 with zero linear and quadratic terms divides by 1 at any distance. It is
      // written out because the slot may still hold another light's attenuation.
      glLightf(id, GL_CONSTANT_ATTENUATION, 1.0f);
      glLightf(id, GL_LINEAR_ATTENUATION, 0.0f);
      glLightf(id, GL_QUADRATIC_ATTENUATION, 0.0f);
    }

    // Positions go in under the model-view current now, the camera's view before any mesh
    // matrix, so the lights sit in world space.
    const auto* spot = static_cast<const SpotLight*>(light->CastTo(SpotLight::TYPE));
    if (const auto* directional = static_cast<const DirectionalLight*>(light->CastTo(DirectionalLight::TYPE))) {
      const Vector3& v = directional->direction;
      // With w = 0 OpenGL reads the vector as pointing towards the light, hence the signs: a light
      // shining along (0, -1, 0) gets (0, 1, 0, 0).
      const GLfloat position[4] = {-v.x, -v.y, -v.z, 0.0f};
      glLightfv(id, GL_POSITION, position);
    } else if (const auto* point = static_cast<const PointLight*>(light->CastTo(PointLight::TYPE))) {
      const Vector3& p = point->location;
      // A w of 1 marks a real position, which is what makes attenuation and the spot cone apply.
      const GLfloat position[4] = {p.x, p.y, p.z, 1.0f};
      glLightfv(id, GL_POSITION, position);
    }
    // Tested apart from the position branches, so a light that casts to both types receives its
    // position above and its cone here.
    if (spot) {
      const GLfloat direction[3] = {spot->direction.x, spot->direction.y, spot->direction.z};
      glLightf(id, GL_SPOT_CUTOFF, ClampSpotCutoff(spot->angle));
      glLightfv(id, GL_SPOT_DIRECTION, direction);
      glLightf(id, GL_SPOT_EXPONENT, ClampExponent(spot->exponent * 128.0f));
    } else {
      const GLfloat direction[3] = {0.0f, 0.0f, -1.0f};
      // A cutoff of 180 switches the cone off; the slot may have held a spot light before.
      glLightf(id, GL_SPOT_CUTOFF, 180.0f);
      glLightfv(id, GL_SPOT_DIRECTION, direction);
      glLightf(id, GL_SPOT_EXPONENT, 0.0f);
    }
    // One lit light asking for it is enough, because the colour control below is a single setting
    // for the whole light model.
    specularAfterTexture = specularAfterTexture || light->specularAfterTexture;
  }

  if (m_hasSeparateSpecular)
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, specularAfterTexture ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
}

// ---- textures ----

namespace {

// Texturing off on the active unit; a kept unit keeps its 2D enable for the draw that
// reserved it.
void DisableUnit(bool kept) {
  // OpenGL prefers cube map over 3D over 2D when several are enabled on a unit, so the two
  // stronger targets are turned off even on a kept unit.
  glDisable(GL_TEXTURE_3D);
  glDisable(GL_TEXTURE_CUBE_MAP);
  if (!kept) glDisable(GL_TEXTURE_2D);
}

void SetWrap(GLenum target, GLint s, GLint t) {
  glTexParameteri(target, GL_TEXTURE_WRAP_S, s);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, t);
}

// The apply mode on the active unit. A mode the implementation cannot do turns the unit's
// texturing off instead of drawing it wrongly.
void ApplyTextureEnvironment(const Texture& texture, GLenum target, bool hasAdd, bool hasCombine, bool hasDot3) {
  GLenum mode;
  // The table covers the plain modes; add and combine are not in it and are handled below, where
  // they depend on capabilities.
  if (Lookup(kTexEnvMode, texture.apply, mode)) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(mode));
    return;
  }
  if (texture.apply == Texture::AM_ADD) {
    if (hasAdd)
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    else
      glDisable(target);
    return;
  }
  // An apply mode that matches nothing leaves the unit's environment as it was, with texturing
  // still on.
  if (texture.apply != Texture::AM_COMBINE) return;
  if (!hasCombine) {
    glDisable(target);
    return;
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  auto isDot3 = [](int32_t f) { return f == Texture::ACF_DOT3_RGB || f == Texture::ACF_DOT3_RGBA; };
  // OpenGL has no dot3 function for the alpha part, so asking for one disables the unit whatever
  // the hardware offers; in the colour part it depends on hasDot3.
  if (isDot3(texture.combineFunctionAlpha) || (isDot3(texture.combineFunctionRGB) && !hasDot3)) {
    glDisable(target);
    return;
  }
  GLenum value;
  if (Lookup(kCombineFunction, texture.combineFunctionRGB, value))
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GLint(value));
  if (Lookup(kCombineFunction, texture.combineFunctionAlpha, value))
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GLint(value));
  // All three arguments are set even when the function uses fewer, as GL_REPLACE does with one, so
  // no source is left from another texture unless its value is unknown.
  for (int i = 0; i < 3; ++i) {
    if (Lookup(kCombineSource, texture.combineSourceRGB[i], value))
      glTexEnvi(GL_TEXTURE_ENV, kSourceRGB[i], GLint(value));
    if (Lookup(kCombineSource, texture.combineSourceAlpha[i], value))
      glTexEnvi(GL_TEXTURE_ENV, kSourceAlpha[i], GLint(value));
  }
  for (int i = 0; i < 3; ++i) {
    if (Lookup(kCombineOperand, texture.combineOperandRGB[i], value))
      glTexEnvi(GL_TEXTURE_ENV, kOperandRGB[i], GLint(value));
    if (Lookup(kCombineOperand, texture.combineOperandAlpha[i], value))
      glTexEnvi(GL_TEXTURE_ENV, kOperandAlpha[i], GLint(value));
  }
  GLfloat scale;
  // An index of 2 means a factor of 4, since the table holds 1, 2 and 4.
  if (Lookup(kCombineScale, texture.combineScaleRGB, scale)) glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, scale);
  if (Lookup(kCombineScale, texture.combineScaleAlpha, scale)) glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, scale);
}

}  // namespace

void OpenGLRenderer::SetTextureState(TextureState* state) {
  if (!state) return;
  const int units = m_textureUnitCount;
  const bool multi = units > 1;
  // The call is made only with more than one unit: DetectCapabilities reports several units only
  // after it has found the entry points, so with one unit the pointer may be null.
  auto select = [multi](int unit) {
    if (multi) glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + unit));
  };

  // Without any texture every unit still has to be visited, or those used by the previous state
  // would go on texturing.
  if (state->GetTextureCount() == 0) {
    for (int u = 0; u < units; ++u) {
      select(u);
      DisableUnit(IsTextureUnitKept(u));
    }
    if (units > 0) select(0);
    return;
  }

  for (int u = 0; u < units; ++u) {
    select(u);
    // The hardware may offer more units than a state has slots; the units beyond count as empty
    // and are turned off.
    Texture* texture = u < TextureState::MAX_TEXTURES ? state->GetTexture(u) : nullptr;
    if (!texture) {
      DisableUnit(IsTextureUnitKept(u));
      continue;
    }
    // 2D is the starting assumption and the stronger targets are cleared, so that one found
    // enabled after the bind must have been enabled by it.
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_3D);
    glDisable(GL_TEXTURE_CUBE_MAP);

    Image* image = texture->GetImage();
    bool uploaded = false, mipmapped = false;
    // Any answer other than BOUND leaves no usable texture, so the unit is turned off. The call
    // also reports through its second flag whether mipmaps exist, which picks the minifying filter
    // below.
    if (!image || image->BindFromPlayer(&uploaded, &mipmapped) != Image::BOUND) {
      DisableUnit(IsTextureUnitKept(u));
      continue;
    }
    // Read back from GL in its own order of precedence, so that the parameters below reach the
    // texture that is really sampled.
    const GLenum target = glIsEnabled(GL_TEXTURE_CUBE_MAP) ? GL_TEXTURE_CUBE_MAP
                          : glIsEnabled(GL_TEXTURE_3D)     ? GL_TEXTURE_3D
                                                           : GL_TEXTURE_2D;

    // Wrap, filter and border belong to the bound texture object, which is why they follow the
    // bind.
    switch (texture->uvMode) {
      case Texture::WM_CLAMP_S_CLAMP_T: SetWrap(target, GL_CLAMP, GL_CLAMP); break;
      case Texture::WM_CLAMP_S_WRAP_T: SetWrap(target, GL_CLAMP, GL_REPEAT); break;
      case Texture::WM_WRAP_S_CLAMP_T: SetWrap(target, GL_REPEAT, GL_CLAMP); break;
      case Texture::WM_WRAP_S_WRAP_T: SetWrap(target, GL_REPEAT, GL_REPEAT); break;
      case Texture::WM_CLAMP_BORDER_S_CLAMP_BORDER_T:
        if (m_hasBorderClamp)
          SetWrap(target, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER);
        else
          SetWrap(target, GL_CLAMP, GL_CLAMP);
        break;
      default: break;
    }

    GLenum filter;
    if (Lookup(kMagFilter, texture->filter, filter)) glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(filter));
    // A mipmap filter on a texture without its mipmaps would make it incomplete, and OpenGL would
    // then treat the unit as untextured. Plain linear filtering avoids that, whatever mode the
    // texture asks for.
    if (!mipmapped)
      glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    else if (Lookup(kMinFilterMipmapped, texture->mipmap, filter))
      glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(filter));

    const GLfloat border[4] = {texture->borderColor.r, texture->borderColor.g, texture->borderColor.b, 0.0f};
    glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);

    GLenum hint;
    if (Lookup(kHint, texture->correction, hint)) glHint(GL_PERSPECTIVE_CORRECTION_HINT, hint);

    // May disable the target when the mode is not supported; the settings after it are still
    // written but have no visible effect on that unit.
    ApplyTextureEnvironment(*texture, target, m_hasTexEnvAdd, m_hasTexEnvCombine, m_hasTexEnvDot3);

    // Used by the GL_BLEND mode and by combine arguments whose source is GL_CONSTANT; its alpha is
    // fixed at 0.
    const GLfloat envColor[4] = {texture->blendColor.r, texture->blendColor.g, texture->blendColor.b, 0.0f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColor);

    switch (texture->envmap) {
      case Texture::EM_NONE:
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
        break;
      case Texture::EM_SPHERE:
        // Sphere mapping generates only S and T. R and Q keep their state, so a generation enabled
        // for them elsewhere lasts until a texture with EM_NONE reaches this unit.
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        break;
      default: break;  // IGNORE leaves the generation as it is
    }
  }
  // Code that runs later and does not select a unit itself then works on unit 0.
  if (multi) select(0);
}
