/*
 * Turns the owner mesh's vertices into camera-facing quads and draws them through OpenGL. Draw
 * reads the current model-view matrix and hands it to ComputeQuads, which refreshes the point list
 * and fills the interleaved buffer that Draw then submits. The chosen vertex indices persist
 * between draws, while positions and quads are computed anew. The rest stores, reports and
 * measures the three settings.
 */
#include "engine/effects/EffectBillboard.hpp"

#include <GL/gl.h>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/effects/EffectSupport.hpp"
#include "engine/scene/SmartDataContainer.hpp"
#include "engine/scene/StateFields.hpp"
#include "engine/scene/TriMesh.hpp"

ENGINE_IMPLEMENT_CLASS_WITH_EMPTY(EffectBillboard, EffectState)

EffectBillboard::EffectBillboard() {
  AddParam(PARAM_SIZE_X, &sizeX);
  AddParam(PARAM_SIZE_Y, &sizeY);
  AddParam(PARAM_ANGLE, &angle);
}

EffectBillboard::~EffectBillboard() = default;

bool EffectBillboard::ComputeQuads(const float modelView[16]) {
  Spatial* owner = GetOwner();
  auto* mesh = owner ? static_cast<TriMesh*>(owner->CastTo(TriMesh::TYPE)) : nullptr;
  if (!mesh) return false;
  if (!m_built || !VertexIndicesFit(*mesh, m_indices)) {
    DistinctVertexIndices(*mesh, m_indices);
    // Four corners per position: 3 distinct positions make 12 vertices.
    m_buffer.assign(m_indices.size() * 4 * FACING_QUAD_VERTEX_FLOATS, 0.0f);
    m_built = true;
  }
  const Vector3* vertices = mesh->GetVertices() ? mesh->GetVertices()->GetArray() : nullptr;
  m_points.resize(m_indices.size());
  // Positions are fetched again through the kept indices, so an animated mesh carries its quads
  // along without a new search for distinct vertices.
  for (size_t p = 0; p < m_indices.size(); ++p) m_points[p] = vertices[m_indices[p]];
  const FacingFrame frame = CameraFacingFrame(modelView, true, angle);
  FillFacingQuadBuffer(frame, m_points.data(), static_cast<int>(m_points.size()), sizeX * 0.5f, sizeY * 0.5f,
                       m_buffer.data());
  return true;
}

bool EffectBillboard::Draw() {
  float modelView[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
  ComputeQuads(modelView);
  // Tests the built flag, not the result of ComputeQuads: once built, the last buffer is still
  // drawn if the owner mesh goes away.
  if (m_built) {
    glInterleavedArrays(GL_T2F_N3F_V3F, 0, m_buffer.data());
    glDrawArrays(GL_QUADS, 0, GetVertexCount());
  }
  return true;
}

void EffectBillboard::Load(Stream& stream, LinkRecord& record) {
  EffectState::Load(stream, record);
  // The order must match Save, since the values carry no tags.
  stream.Read(sizeX);
  stream.Read(sizeY);
  stream.Read(angle);
}

void EffectBillboard::Save(Stream& stream) const {
  EffectState::Save(stream);
  stream.Write(sizeX);
  stream.Write(sizeY);
  stream.Write(angle);
}

std::unique_ptr<StringTree> EffectBillboard::GetStringTree(bool expand) const {
  // The collapsed node holds a callback that builds the full tree on demand; the qualified call
  // inside it bypasses virtual dispatch.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const EffectBillboard&>(o).EffectBillboard::GetStringTree(true); },
        EffectBillboard::TYPE);
  auto tree = std::make_unique<StringTree>(4, 0, 1, 0);
  state_fields::Lines lines(*tree);
  lines.Add(StringTree::FormatTitle(EffectBillboard::TYPE, GetName()));
  lines.Add(StringTree::FormatFloat(sizeX, "size x ="));
  lines.Add(StringTree::FormatFloat(sizeY, "size y ="));
  lines.Add(StringTree::FormatFloat(angle, "angle ="));
  tree->SetChild(0, EffectState::GetStringTree(false));
  return tree;
}

int EffectBillboard::GetMemoryUsed() const {
  // Swaps the base object's size for this one's; the heap storage of the vectors is not counted.
  return EffectState::GetMemoryUsed() - static_cast<int>(sizeof(EffectState)) +
         static_cast<int>(sizeof(EffectBillboard));
}

// Three 4-byte floats follow the base record.
int EffectBillboard::GetDiskUsed() const { return EffectState::GetDiskUsed() + 12; }
