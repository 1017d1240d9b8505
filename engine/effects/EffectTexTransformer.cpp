/*
 * Replaces the texture matrix of the chosen units for the length of one mesh draw, then puts the
 * earlier state back. Draw walks the units twice: the first pass pushes and loads matrices and may
 * switch 2D texturing off, the second pops and switches it on again. Both passes must pick the
 * same units, since they share the texture matrix stacks and the list of saved flags.
 */
#include "engine/effects/EffectTexTransformer.hpp"

#include <GL/glew.h>

#include "engine/core/StringTree.hpp"
#include "engine/effects/EffectModel.hpp"
#include "engine/render/GLCapabilities.hpp"

ENGINE_IMPLEMENT_CLASS_WITH_EMPTY(EffectTexTransformer, EffectState)

EffectTexTransformer::EffectTexTransformer() {
  AddParam(PARAM_ORDER, &order);
  AddParam(PARAM_UNIT, &unit);
  AddParam(PARAM_SOLO_UNIT, &soloUnit);
  for (int a = 0; a < 3; ++a) {
    AddParam(PARAM_TRANSLATE_X + a, &translate[a]);
    AddParam(PARAM_ROTATE_X + a, &rotate[a]);
    AddParam(PARAM_SCALE_X + a, &scale[a]);
  }
}

EffectTexTransformer::~EffectTexTransformer() = default;

int EffectTexTransformer::TextureUnitCount(const char* extensions, int reportedUnits) {
  // The extension decides first, so without it the reported count is ignored. With it, a count of
  // 0 gives 1, 4 stays 4 and 32 becomes 8.
  if (!IsGLExtensionSupported("GL_ARB_multitexture", extensions)) return 1;
  if (reportedUnits < 1) return 1;
  return reportedUnits > MAX_UNITS ? MAX_UNITS : reportedUnits;
}

bool EffectTexTransformer::Initialize() {
  GLint reported = 0;
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (IsGLExtensionSupported("GL_ARB_multitexture", extensions)) glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &reported);
  m_unitCount = TextureUnitCount(extensions, reported);
  return true;
}

void EffectTexTransformer::SetUpMatrix() const {
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  auto T = [this] { glTranslatef(translate[0], translate[1], translate[2]); };
  auto R = [this] {
    glRotatef(rotate[0], 1, 0, 0);
    glRotatef(rotate[1], 0, 1, 0);
    glRotatef(rotate[2], 0, 0, 1);
  };
  auto S = [this] { glScalef(scale[0], scale[1], scale[2]); };
  // OpenGL multiplies each new matrix on the right, so the last call acts on the coordinates
  // first: order 0 scales, then rotates, then translates.
  switch (order) {
    case 0: T(); R(); S(); break;
    case 1: R(); T(); S(); break;
    case 2: T(); S(); R(); break;
    case 3: R(); S(); T(); break;
    case 4: S(); T(); R(); break;
    case 5: S(); R(); T(); break;
    default: break;
  }
}

bool EffectTexTransformer::Draw() {
  // The player never publishes a scene loaded from a document, so the count is found here
  // when no Initialize ran; it never exceeds the saved slots.
  if (m_unitCount < 1) Initialize();
  const int units = m_unitCount > MAX_UNITS ? MAX_UNITS : m_unitCount;
  const bool multi = units >= 2 && glActiveTextureARB;
  GLboolean enabled[MAX_UNITS] = {};
  for (int i = 0; i < units; ++i) {
    if (multi) glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + i));
    // Both unit and soloUnit count from 1: unit 2 changes only i = 1, while 0 means all units here
    // and no solo unit below.
    if (unit == 0 || i == unit - 1) SetUpMatrix();
    // Read before the switch-off, so the second pass turns texturing on only where it was on.
    glGetBooleanv(GL_TEXTURE_2D, &enabled[i]);
    if (soloUnit != 0 && i != soloUnit - 1) glDisable(GL_TEXTURE_2D);
  }
  DrawMeshTriangles(GetOwner());
  for (int i = 0; i < units; ++i) {
    if (multi) glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + i));
    // This reaches the texture stack only while the matrix mode is still GL_TEXTURE, as
    // SetUpMatrix left it.
    if (unit == 0 || i == unit - 1) glPopMatrix();
    if (enabled[i]) glEnable(GL_TEXTURE_2D);
  }
  return true;
}

int EffectTexTransformer::GetMemoryUsed() const {
  return EffectState::GetMemoryUsed() - static_cast<int>(sizeof(EffectState)) +
         static_cast<int>(sizeof(EffectTexTransformer));
}

std::unique_ptr<StringTree> EffectTexTransformer::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) { return static_cast<const EffectTexTransformer&>(o).EffectTexTransformer::GetStringTree(true); },
        EffectTexTransformer::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(EffectTexTransformer::TYPE, GetName()));
  tree->SetChild(0, EffectState::GetStringTree(false));
  return tree;
}
