/*
 * Draws one strip blended from two curves of its set, chosen by the morph value. The set supplies
 * the samples and the drawing; this class adds only morph, which is registered as a parameter
 * after the set's own and stored behind the set in the record.
 */
#include "engine/effects/EffectTCBCurveMorph.hpp"

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS_WITH_EMPTY(EffectTCBCurveMorph, EffectState)

EffectTCBCurveMorph::EffectTCBCurveMorph() {
  m_set.RegisterParams(*this);
  AddParam(PARAM_MORPH, &morph);
}

EffectTCBCurveMorph::~EffectTCBCurveMorph() = default;

bool EffectTCBCurveMorph::Draw() {
  m_set.BeginDraw(GetOwner());
  int index = 0, next = 0;
  float weight = 0.0f;
  // PickMorph fills index, next and weight from morph and the curve count. When it returns false
  // no strip is drawn, but EndDraw still follows so that BeginDraw is matched.
  if (TCBCurveSet::PickMorph(morph, m_set.GetCurveCount(), index, next, weight))
    m_set.DrawStrip(m_set.GetSamples(index), m_set.GetSamples(next), weight, m_set.GetSampleCount());
  m_set.EndDraw();
  return true;
}

void EffectTCBCurveMorph::Load(Stream& stream, LinkRecord& record) {
  EffectState::Load(stream, record);
  m_set.Read(stream);
  // Morph comes last, as Save writes it.
  stream.Read(morph);
}

void EffectTCBCurveMorph::Save(Stream& stream) const {
  EffectState::Save(stream);
  m_set.Write(stream);
  stream.Write(morph);
}

// The extra 4 bytes are the morph float.
int EffectTCBCurveMorph::GetDiskUsed() const { return EffectState::GetDiskUsed() + TCBCurveSet::RECORD_BYTES + 4; }

int EffectTCBCurveMorph::GetMemoryUsed() const {
  return EffectState::GetMemoryUsed() - static_cast<int>(sizeof(EffectState)) +
         static_cast<int>(sizeof(EffectTCBCurveMorph));
}

std::unique_ptr<StringTree> EffectTCBCurveMorph::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) { return static_cast<const EffectTCBCurveMorph&>(o).EffectTCBCurveMorph::GetStringTree(true); },
        EffectTCBCurveMorph::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(EffectTCBCurveMorph::TYPE, GetName()));
  tree->SetChild(0, EffectState::GetStringTree(false));
  return tree;
}
