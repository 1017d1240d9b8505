/*
 * Draws every curve of its curve set as a separate strip and adds no fields of its own to the
 * stream record. Drawing, loading and saving pass through to the set, whose parameters are
 * registered on this effect at construction.
 */
#include "engine/effects/EffectTCBCurveField.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS_WITH_EMPTY(EffectTCBCurveField, EffectState)

EffectTCBCurveField::EffectTCBCurveField() { m_set.RegisterParams(*this); }
EffectTCBCurveField::~EffectTCBCurveField() = default;

// The strips must lie between BeginDraw and EndDraw. Each curve is given without a second curve
// and with weight 0, so nothing is blended.
bool EffectTCBCurveField::Draw() {
  m_set.BeginDraw(GetOwner());
  for (int i = 0; i < m_set.GetCurveCount(); ++i) m_set.DrawStrip(m_set.GetSamples(i), nullptr, 0.0f, m_set.GetSampleCount());
  m_set.EndDraw();
  return true;
}

// The base part comes before the set, as in Save; swapping them in one method alone would misread
// the record.
void EffectTCBCurveField::Load(Stream& stream, LinkRecord& record) {
  EffectState::Load(stream, record);
  m_set.Read(stream);
}

void EffectTCBCurveField::Save(Stream& stream) const {
  EffectState::Save(stream);
  m_set.Write(stream);
}

int EffectTCBCurveField::GetDiskUsed() const { return EffectState::GetDiskUsed() + TCBCurveSet::RECORD_BYTES; }

int EffectTCBCurveField::GetMemoryUsed() const {
  return EffectState::GetMemoryUsed() - static_cast<int>(sizeof(EffectState)) +
         static_cast<int>(sizeof(EffectTCBCurveField));
}

// Expanded, it shows the title and the collapsed base node, but none of the curve parameters.
std::unique_ptr<StringTree> EffectTCBCurveField::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) { return static_cast<const EffectTCBCurveField&>(o).EffectTCBCurveField::GetStringTree(true); },
        EffectTCBCurveField::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(EffectTCBCurveField::TYPE, GetName()));
  tree->SetChild(0, EffectState::GetStringTree(false));
  return tree;
}
