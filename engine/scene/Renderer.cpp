/*
 * Implements the device-independent half of a renderer: target area, camera reference, dispatch of
 * states and shaders to virtual setters, values of shader constants, and bookkeeping of texture
 * units. Both state passes go through ApplyStateSetter, which checks classes and locks before a
 * concrete setter runs. ApplyShaders has to come before ApplyShaderConstants, because the
 * constants are sent only if the geometry's shaders are the current ones. The constructor and
 * destructor keep the shared list g_renderers in step with the living renderers, and the static
 * release functions walk that list.
 */
#include "engine/scene/Renderer.hpp"

#include <cmath>

#include "engine/core/StringTree.hpp"
#include "engine/scene/AlphaState.hpp"
#include "engine/scene/BlendingState.hpp"
#include "engine/scene/Camera.hpp"
#include "engine/scene/CullState.hpp"
#include "engine/scene/DirectionalLight.hpp"
#include "engine/scene/DitherState.hpp"
#include "engine/scene/FogState.hpp"
#include "engine/scene/Geometry.hpp"
#include "engine/scene/Light.hpp"
#include "engine/scene/LightState.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/Node.hpp"
#include "engine/scene/PointLight.hpp"
#include "engine/scene/PolygonOffsetState.hpp"
#include "engine/scene/ShadeState.hpp"
#include "engine/scene/Shader.hpp"
#include "engine/scene/SpotLight.hpp"
#include "engine/scene/TextureState.hpp"
#include "engine/scene/VertexColorState.hpp"
#include "engine/scene/WireframeState.hpp"
#include "engine/scene/ZBufferState.hpp"

constinit const TypeRecord Renderer::TYPE("Renderer", &Object::TYPE);

namespace {

// The live renderers, newest first. The list owns its nodes, not the renderers.
struct RendererListNode {
  Renderer* renderer;
  RendererListNode* next;
};
// Null by constant initialisation, so a renderer built by another file's static initialiser can
// already link itself in.
RendererListNode* g_renderers = nullptr;

void Set4(float out[4], float x, float y, float z, float w) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = w;
}

// Leaves out[3] as the caller had it, so the material colour rows never write a fourth component.
void Set3(float out[4], const ColorRGB& c) {
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
}

// The state as its own class; null for null and for a state of another class.
template <class T>
T* As(RenderState* state) {
  // CastTo checks the class at run time, which is what makes the static_cast valid.
  return state ? static_cast<T*>(state->CastTo(T::TYPE)) : nullptr;
}

// The geometry's effective state of a type as its class, else the type's default.
template <class T>
T* EffectiveState(const Geometry& geometry, int type) {
  // An entry that is null or of another class falls through to the default, which may be null too,
  // so callers must test the result.
  if (T* state = As<T>(geometry.effectiveStates[type])) return state;
  return As<T>(RenderState::GetDefaultState(type));
}

}  // namespace

Renderer::Renderer(int width, int height) : m_width(width), m_height(height), m_quantity(width * height) {
  g_renderers = new RendererListNode{this, g_renderers};
}

Renderer::~Renderer() {
  m_camera = nullptr;
  // The loop holds the address of the pointer that leads to each node, so the head and a later
  // node are unlinked by the same assignment.
  for (RendererListNode** link = &g_renderers; *link; link = &(*link)->next) {
    if ((*link)->renderer == this) {
      RendererListNode* node = *link;
      *link = node->next;
      delete node;
      break;
    }
  }
}

// ---- area ----

void Renderer::SetPosition(int x, int y) {
  if (x < 0 || y < 0) return;
  m_x = x;
  m_y = y;
}

void Renderer::Resize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  m_width = width;
  m_height = height;
  // The pixel count must follow every change of size: 640 by 480 gives 307200.
  m_quantity = width * height;
  if (m_camera) m_camera->SetTargetSize(width, height);
}

void Renderer::SetRectangle(int x0, int y0, int x1, int y1) {
  // Corners (10, 20) and (650, 500) give 640 by 480. An empty or reversed rectangle leaves
  // position, size and camera as they were.
  int width = x1 - x0, height = y1 - y0;
  if (width <= 0 || height <= 0) return;
  m_x = x0;
  m_y = y0;
  m_width = width;
  m_height = height;
  m_quantity = width * height;
  if (m_camera) m_camera->SetTargetSize(width, height);
}

// ---- frame ----

void Renderer::DrawScene(Spatial& scene) { scene.DrawIfVisible(*this); }

void Renderer::DisableShaders() {
  SetVertexShader(nullptr);
  SetPixelShader(nullptr);
}

// A locked type is skipped entirely, so its setter is not even called with null and the settings
// of a multi-pass draw stay in place. Types without a lock here reach their setter on every pass.
void Renderer::ApplyStateSetter(int type, RenderState* state) {
  switch (type) {
    case RenderState::ALPHA: if (!alphaLock) SetAlphaState(As<AlphaState>(state)); break;
    case RenderState::BLENDING: if (!blendingLock) SetBlendingState(As<BlendingState>(state)); break;
    case RenderState::DITHER: SetDitherState(As<DitherState>(state)); break;
    case RenderState::CULL: SetCullState(As<CullState>(state)); break;
    case RenderState::FOG: SetFogState(As<FogState>(state)); break;
    case RenderState::LIGHT: SetLightState(As<LightState>(state)); break;
    case RenderState::MATERIAL: SetMaterialState(As<MaterialState>(state)); break;
    case RenderState::POLYGON_OFFSET: SetPolygonOffsetState(As<PolygonOffsetState>(state)); break;
    case RenderState::SHADE: SetShadeState(As<ShadeState>(state)); break;
    case RenderState::TEXTURE: if (!textureLock) SetTextureState(As<TextureState>(state)); break;
    case RenderState::VERTEX_COLOR: SetVertexColorState(As<VertexColorState>(state)); break;
    case RenderState::WIREFRAME: SetWireframeState(As<WireframeState>(state)); break;
    case RenderState::ZBUFFER: SetZBufferState(As<ZBufferState>(state)); break;
    // Passed on without a cast, as the setter takes the base class.
    case RenderState::CGFX: SetCgFXState(state); break;
    default: break;
  }
}

void Renderer::ApplyRenderStates(const SmartPointer<RenderState> (&states)[RenderState::TYPE_COUNT]) {
  if (m_stateOverride) return;
  // Runs in the order of the enum, so dither comes before cull, unlike in ApplyDefaultStates.
  for (int type = 0; type < RenderState::TYPE_COUNT; ++type) ApplyStateSetter(type, states[type]);
}

void Renderer::ApplyDefaultStates() {
  if (m_stateOverride) return;
  // The setters' own order: cull comes before dither here.
  static constexpr int order[RenderState::TYPE_COUNT] = {
      RenderState::ALPHA,          RenderState::BLENDING, RenderState::CULL,    RenderState::DITHER,
      RenderState::FOG,            RenderState::LIGHT,    RenderState::MATERIAL, RenderState::POLYGON_OFFSET,
      RenderState::SHADE,          RenderState::TEXTURE,  RenderState::VERTEX_COLOR, RenderState::WIREFRAME,
      RenderState::ZBUFFER,        RenderState::CGFX};
  // A type with no default installed still reaches its setter, with null, unless it is locked.
  for (int type : order) ApplyStateSetter(type, RenderState::GetDefaultState(type));
}

// ---- shaders ----

void Renderer::ApplyShaders(Geometry* geometry) {
  if (!geometry) {
    SetVertexShader(nullptr);
    SetPixelShader(nullptr);
    return;
  }
  SetVertexShader(geometry->GetVertexShader());
  SetPixelShader(geometry->GetPixelShader());
}

void Renderer::ApplyShaderConstants(Geometry* geometry) {
  if (!geometry) return;
  // Both shaders must match, null included. If a concrete renderer did not make one of them
  // current, neither table is sent, so constants cannot land in another geometry's program.
  if (static_cast<Shader*>(geometry->GetVertexShader()) != m_currentVertexShader ||
      static_cast<Shader*>(geometry->GetPixelShader()) != m_currentPixelShader)
    return;
  if (m_currentVertexShader) SetVertexShaderConstants(geometry->GetVertexShaderConstants(), *geometry);
  if (m_currentPixelShader) SetPixelShaderConstants(geometry->GetPixelShaderConstants(), *geometry);
}

void Renderer::GetLightConstantValue(float out[4], const Light* light, int type) {
  // No light becomes kind -1, which matches no real kind, so the rows below fall into their
  // neutral values without a null test of their own.
  int kind = light ? light->GetLightType() : -1;
  switch (type) {
    case 15:
      // Both kinds are read through PointLight, so this relies on the spot light being a point
      // light as well.
      if (kind == Light::KIND_POINT || kind == Light::KIND_SPOT) {
        const Vector3& p = static_cast<const PointLight*>(light)->location;
        Set4(out, p.x, p.y, p.z, 1.0f);
      } else {
        Set4(out, 0.0f, 0.0f, 0.0f, 1.0f);
      }
      break;
    case 16:
      // Directions carry w = 0 and the locations of row 15 carry w = 1, the usual homogeneous form
      // in which a translation moves points but not directions.
      if (kind == Light::KIND_DIRECTIONAL) {
        const Vector3& d = static_cast<const DirectionalLight*>(light)->direction;
        Set4(out, d.x, d.y, d.z, 0.0f);
      } else if (kind == Light::KIND_SPOT) {
        const Vector3& d = static_cast<const SpotLight*>(light)->direction;
        Set4(out, d.x, d.y, d.z, 0.0f);
      } else {
        Set4(out, 1.0f, 0.0f, 0.0f, 0.0f);
      }
      break;
    case 17:
    case 18:
    case 19:
      // Only the colour rows look at the on flag: a light switched off turns black here but keeps
      // its location, direction, cone and attenuation in the other rows.
      if (light && light->on) {
        // The stored colours: the diffuse is not scaled by the intensity here.
        const ColorRGB& c = type == 17 ? light->ambient : type == 18 ? light->diffuse : light->specular;
        Set4(out, c.r, c.g, c.b, 1.0f);
      } else {
        Set4(out, 0.0f, 0.0f, 0.0f, 1.0f);
      }
      break;
    case 20:
      if (kind == Light::KIND_SPOT) {
        // The angle is stored in degrees; its cosine and sine are of the angle itself.
        const auto* spot = static_cast<const SpotLight*>(light);
        float radians = spot->angle * 0.017453292519943295f;
        // An angle of 60 gives about (60, 0.5, 0.866, exponent), so a shader can compare cosines
        // without computing them.
        Set4(out, spot->angle, std::cos(radians), std::sin(radians), spot->exponent);
      } else {
        // The values of a zero angle, with cosine 1 and sine 0, and an exponent of 1.
        Set4(out, 0.0f, 1.0f, 0.0f, 1.0f);
      }
      break;
    case 21:
      if (light)
        Set4(out, light->attenuationConstant, light->attenuationLinear, light->attenuationQuadratic,
             light->intensity);
      else
        Set4(out, 0.0f, 0.0f, 0.0f, 0.0f);
      break;
    default:
      break;
  }
}

void Renderer::GetShaderConstantValue(float out[4], Geometry& geometry, int type, int option) {
  // Types 0 and 4 to 7 all end in the camera location, 1 gives up and 2 gives left. Type 3 matches
  // no branch in this method, so out keeps its contents.
  if ((type >= 0 && type <= 7) && type != 3) {
    // Without a camera out is left untouched, so the caller should fill it beforehand if it needs
    // defined values.
    if (!m_camera) return;
    if (type == 1) {
      const Vector3& u = m_camera->GetUp();
      Set4(out, u.x, u.y, u.z, 0.0f);
    } else if (type == 2) {
      const Vector3& l = m_camera->GetLeft();
      Set4(out, l.x, l.y, l.z, 0.0f);
    } else {
      const Vector3& p = m_camera->GetLocation();
      Set4(out, p.x, p.y, p.z, 1.0f);
    }
    return;
  }
  if (type == 8 || type == 9) {
    const FogState* fog = EffectiveState<FogState>(geometry, RenderState::FOG);
    if (!fog) return;
    if (type == 8) Set4(out, fog->color.r, fog->color.g, fog->color.b, 1.0f);
    else Set4(out, fog->start, fog->end, fog->density, fog->enabled ? 1.0f : 0.0f);
    return;
  }
  if (type >= 10 && type <= 14) {
    const MaterialState* material = EffectiveState<MaterialState>(geometry, RenderState::MATERIAL);
    if (!material) return;
    switch (type) {
      case 10: Set3(out, material->emissive); break;
      case 11: Set3(out, material->ambient); break;
      case 12: Set3(out, material->diffuse); break;
      case 13: Set3(out, material->specular); break;
      // Type 14 writes the first float only.
      default: out[0] = material->shininess; break;
    }
    return;
  }
  if (type >= 15 && type <= 21) {
    const LightState* lights = EffectiveState<LightState>(geometry, RenderState::LIGHT);
    // A missing light state still writes the no-light values, whereas a missing fog or material
    // state leaves out untouched.
    GetLightConstantValue(out, lights ? lights->GetLight(option) : nullptr, type);
  }
}

// ---- camera ----

SmartPointer<Camera> Renderer::SetCamera(Camera* camera) {
  // This reference keeps the old camera alive across the assignment; it may be destroyed once the
  // caller drops the returned pointer.
  SmartPointer<Camera> previous = m_camera;
  if (camera != m_camera) m_camera = camera;
  return previous;
}

SmartPointer<Camera> Renderer::GetCamera() const { return m_camera; }

// ---- texture units ----

int Renderer::AcquireTextureUnit(int unit) {
  if (unit < 0) {
    // With 4 units and unit 3 kept, the search starts at 3 and returns 2. With a count of 0 it
    // starts at -1, the loop never runs and the answer is -1.
    int start = m_textureUnitCount - 1 < 3 ? m_textureUnitCount - 1 : 3;
    unit = -1;
    for (int u = start; u >= 0; --u) {
      if (!IsTextureUnitKept(u)) {
        unit = u;
        break;
      }
    }
    if (unit < 0) return -1;
  } else if (unit >= MAX_TEXTURE_UNITS || IsTextureUnitKept(unit)) {
    // A specific unit that is already kept is refused and not shared, so each successful acquire
    // belongs to one holder until ReleaseTextureUnit.
    return -1;
  }
  m_keptUnits |= 1u << unit;
  return unit;
}

void Renderer::ReleaseTextureUnit(int unit) {
  // Shifting a 32-bit value by 32 or more is undefined, hence the bound. Passing the -1 of a
  // failed acquire does nothing, and neither does releasing a free unit.
  if (unit >= 0 && unit < 32) m_keptUnits &= ~(1u << unit);
}

bool Renderer::IsTextureUnitKept(int unit) const { return unit >= 0 && unit < 32 && (m_keptUnits >> unit) & 1u; }

// ---- the list of live renderers ----

void Renderer::ReleaseTextureOnAllRenderers(Texture* texture) {
  // The next link is read after the call, so a ReleaseTexture override must not destroy the
  // renderer it runs on.
  for (RendererListNode* node = g_renderers; node; node = node->next) node->renderer->ReleaseTexture(texture);
}

void Renderer::ReleaseShaderOnAllRenderers(Shader* shader) {
  for (RendererListNode* node = g_renderers; node; node = node->next) node->renderer->ReleaseShader(shader);
}

void Renderer::ReleaseSceneShaders(Spatial* scene) {
  if (!scene) return;
  if (auto* geometry = static_cast<Geometry*>(scene->CastTo(Geometry::TYPE))) {
    if (Shader* vs = geometry->GetVertexShader()) ReleaseShader(vs);
    if (Shader* ps = geometry->GetPixelShader()) ReleaseShader(ps);
  } else if (auto* node = static_cast<Node*>(scene->CastTo(Node::TYPE))) {
    // Null children need no test here, as the recursive call returns at once for them.
    for (int i = 0; i < node->GetQuantity(); ++i) ReleaseSceneShaders(node->GetChildAt(i));
  }
}

void Renderer::ReleaseSceneTextures(Spatial* scene) {
  if (!scene) return;
  // The smart pointer holds the state while its textures are released. A texture shared by several
  // states is passed to ReleaseTexture once for each, so overrides must accept repeats.
  SmartPointer<RenderState> found = scene->FindRenderState(RenderState::TEXTURE);
  if (found && found->IsDerivedFrom(TextureState::TYPE)) {
    auto* textures = static_cast<TextureState*>(found.Get());
    for (int i = 0; i < TextureState::MAX_TEXTURES; ++i)
      if (Texture* texture = textures->GetTexture(i)) ReleaseTexture(texture);
  }
  // A node can carry a texture state itself, so the descent comes in addition to the work above
  // and not as an alternative, unlike in ReleaseSceneShaders.
  if (auto* node = static_cast<Node*>(scene->CastTo(Node::TYPE)))
    for (int i = 0; i < node->GetQuantity(); ++i) ReleaseSceneTextures(node->GetChildAt(i));
}

// ---- Object ----

void Renderer::Load(Stream&, LinkRecord&) {}
void Renderer::Link(Stream&, LinkRecord&) {}
bool Renderer::Register(Stream&) { return false; }
void Renderer::Save(Stream&) const {}
int Renderer::GetDiskUsed() const { return 0; }

Object* Renderer::GetObjectByName(const char* name) {
  // The renderer's own match wins; the camera is searched only when there is none.
  if (Object* found = Object::GetObjectByName(name)) return found;
  return m_camera ? m_camera->GetObjectByName(name) : nullptr;
}

void Renderer::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  Object::GetAllObjectsByName(name, objects);
  if (m_camera) m_camera->GetAllObjectsByName(name, objects);
}

int Renderer::GetMemoryUsed() const {
  // If the base reports 100 bytes with an Object of 40 and a Renderer of 300, the result is 360.
  return Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(Renderer));
}

std::unique_ptr<StringTree> Renderer::BuildTree() const {
  // The child count and the SetChild(1) call below depend on the same camera test and must change
  // together.
  auto tree = std::make_unique<StringTree>(4, 0, m_camera ? 2 : 1, 0);
  tree->SetString(0, StringTree::FormatTitle(GetTypeRecord(), GetName()));
  tree->SetString(1, StringTree::FormatInt(m_width, "width ="));
  tree->SetString(2, StringTree::FormatInt(m_height, "height ="));
  tree->SetString(3, StringTree::FormatColorRGB(m_background.r, m_background.g, m_background.b, "background color ="));
  tree->SetChild(0, Object::GetStringTree(false));
  if (m_camera) tree->SetChild(1, m_camera->GetStringTree(false));
  return tree;
}

std::unique_ptr<StringTree> Renderer::GetStringTree(bool expand) const {
  // The unexpanded form hands over a function that builds the full tree from the object, in place
  // of the tree itself.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const Renderer&>(o).BuildTree(); }, GetTypeRecord());
  return BuildTree();
}
