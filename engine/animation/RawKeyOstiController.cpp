/*
 * Turns raw key records of five value kinds into framework parameters, publishes them, and on each
 * update writes the value at the current time into a field of the target. PublishParams has
 * BuildParam copy the records into an animation controller and hands the parameter over under this
 * object's ID and parameter ID. Update looks it up by the same pair and writes nothing while no
 * parameter of the right type is found. Bezier keys are evaluated here from the published key
 * values and the raw tangents, so the records must stay after publishing; other key types go
 * through the framework's get_value.
 */
#include "engine/animation/RawKeyOstiController.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/ColorRGB.hpp"
#include "engine/core/Math.hpp"
#include "engine/core/PlayerContext.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/core/Vector3.hpp"
#include "sdk/anim_controller.hpp"
#include "sdk/parameter.hpp"

ENGINE_IMPLEMENT_CLASS(FloatOstiController, OstiController)
ENGINE_IMPLEMENT_CLASS(IntOstiController, OstiController)
ENGINE_IMPLEMENT_CLASS(ColorRGBOstiController, OstiController)
ENGINE_IMPLEMENT_CLASS(Vector3OstiController, OstiController)
ENGINE_IMPLEMENT_CLASS(Vector2OstiController, OstiController)

namespace {

// What each value stores and animates, and its framework types.
struct ValueTraits {
  int channels;          // channels of a record
  int reserved;          // bytes between the time and the value
  int animated;          // channels the controller evaluates
  int32_t controller;    // AnimControllerC type
  int32_t parameter;     // ParameterC type
};

// The value kind is used as a bare index, so the rows must stay in the order of the Value
// enumeration. A colour stores four channels but animates three; the vectors have 4 reserved
// bytes, so their values start at byte 8 of a record.
ValueTraits TraitsOf(int value) {
  static const ValueTraits TABLE[] = {
      {1, 0, 1, CONTROLLER_FLOAT, PARAM_FLOAT}, {1, 0, 1, CONTROLLER_INT, PARAM_INT},
      {4, 0, 3, CONTROLLER_COLOR, PARAM_COLOR}, {3, 4, 3, CONTROLLER_VEC3, PARAM_VEC3},
      {2, 4, 2, CONTROLLER_VEC2, PARAM_VEC2},
  };
  return TABLE[value];
}

float Clamp01(float v) { return v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v); }  // NaN passes

}  // namespace

RawKeyOstiController::RawKeyOstiController(Value value) : m_value(value) {}
RawKeyOstiController::~RawKeyOstiController() = default;

bool RawKeyOstiController::LayoutFor(int32_t keyType, RawKeyLayout& layout) const {
  const ValueTraits traits = TraitsOf(static_cast<int>(m_value));
  return RawKeyLayout::For(traits.channels, traits.reserved, keyType, layout);
}

// Replaces the present list with an empty one laid out for the current key type. When the type has
// no layout the result is null and the old list stays.
RawKeyList* RawKeyOstiController::CreateKeys() {
  RawKeyLayout layout;
  if (!LayoutFor(m_type, layout)) return nullptr;
  m_keys = std::make_unique<RawKeyList>(layout);
  return m_keys.get();
}

// Null clears the records. Size and channel count together tell the key types apart: a one-channel
// record without reserved bytes takes 8 bytes plain, 28 with TCB and 36 with Bezier. A refused
// list is destroyed with the argument, and the present one is kept.
bool RawKeyOstiController::SetKeys(std::unique_ptr<RawKeyList> keys) {
  RawKeyLayout layout;
  if (keys && (!LayoutFor(m_type, layout) || keys->GetLayout().size != layout.size ||
               keys->GetLayout().channels != layout.channels))
    return false;
  m_keys = std::move(keys);
  return true;
}

// The requested type must match what Update and BuildParam cast the pointer to; an Int of kind 2
// is a one-byte bool, not an int32.
void* RawKeyOstiController::GetField() const {
  if (m_target == nullptr) return nullptr;
  ParamType type = ParamType::Float;
  switch (m_value) {
    case Value::Float: type = ParamType::Float; break;
    case Value::Int: type = m_valueKind == 2 ? ParamType::Bool : ParamType::Int32; break;
    case Value::Color: type = ParamType::ColorRGB; break;
    case Value::Vector3: type = ParamType::Vector3; break;
    case Value::Vector2: type = ParamType::Vector2; break;
  }
  return m_target->GetParam(m_paramID, type);
}

// ---- stream ----

void RawKeyOstiController::LoadKeys(Stream& stream) {
  // Dropping the old list first means a stream without records, or one that fails, leaves this
  // controller with none.
  m_keys.reset();
  uint8_t present = 0;
  stream.Read(present);
  if (present == 0 || stream.HasFailed()) return;
  int32_t count = 0;
  stream.Read(count);
  RawKeyLayout layout;
  // Without a layout for the key type the records cannot be told apart from what follows.
  if (!LayoutFor(m_type, layout)) {
    stream.Fail();
    return;
  }
  auto keys = std::make_unique<RawKeyList>(layout);
  // Only a completely read list is kept.
  if (keys->Read(stream, count)) m_keys = std::move(keys);
}

void RawKeyOstiController::SaveKeys(Stream& stream) const {
  stream.Write(static_cast<uint8_t>(m_keys ? 1 : 0));
  if (!m_keys) return;
  stream.Write(static_cast<int32_t>(m_keys->GetCount()));
  m_keys->Write(stream);
}

// Mirrors SaveKeys: the present byte, then the count and the records. Two plain float records give
// 1 + 4 + 16 = 21.
int RawKeyOstiController::KeysDiskSize() const { return 1 + (m_keys ? 4 + m_keys->GetByteSize() : 0); }

int RawKeyOstiController::GetMemoryUsed() const {
  return MemoryOf(static_cast<int>(sizeof(RawKeyOstiController))) + (m_keys ? m_keys->GetByteSize() : 0);
}

// ---- time range ----

void RawKeyOstiController::UpdateTimeRange() {
  if (!m_keys || m_keys->GetCount() == 0) {
    m_minTime = m_maxTime = 0.0f;
    return;
  }
  float low = m_keys->GetTime(0), high = m_keys->GetTime(0);
  for (int i = 1; i < m_keys->GetCount(); ++i) {
    low = std::min(low, m_keys->GetTime(i));
    high = std::max(high, m_keys->GetTime(i));
  }
  m_minTime = low;
  // The end stays above zero when all keys lie at 0, so one key at 0 gives 0 to FLT_MIN instead of
  // the 0 to 0 of a controller without keys.
  m_maxTime = std::max(high, FLT_MIN);
}

// ---- publishing ----

ParameterC* RawKeyOstiController::BuildParam() {
  // An empty list still builds a parameter; it merely gets no keys. Null means there are no
  // records or no current player context.
  if (!m_keys || PlayerContext::Current() == nullptr) return nullptr;
  const ValueTraits traits = TraitsOf(static_cast<int>(m_value));
  AnimControllerC* controller = AnimControllerC::create(traits.controller);
  const uint32_t flags = static_cast<uint32_t>(GetFrameworkKeyType());
  CopyORTTo(controller);
  // When the times are refused no key is added, and the empty controller is released further down
  // while the parameter keeps its constant value.
  if (CheckKeyTiming(m_keys->GetTimes())) {
    for (int i = 0; i < m_keys->GetCount(); ++i) {
      auto* key = static_cast<TcbKeyC*>(controller->add_key(KeyTicks(m_keys->GetTime(i))));
      key->set_flags(flags);
      if (m_type == KEY_TCB) {
        key->set_ease_in(m_keys->GetTcb(i, RawKeyList::EASE_IN));
        key->set_ease_out(m_keys->GetTcb(i, RawKeyList::EASE_OUT));
        key->set_tension(m_keys->GetTcb(i, RawKeyList::TENSION));
        key->set_continuity(m_keys->GetTcb(i, RawKeyList::CONTINUITY));
        key->set_bias(m_keys->GetTcb(i, RawKeyList::BIAS));
      }
      float values[KEY_MAX_CHANNELS] = {0.0f, 0.0f, 0.0f, 0.0f};
      for (int c = 0; c < traits.channels; ++c) values[c] = m_keys->GetValue(i, c);
      // The stored fourth channel of a colour is overwritten, so alpha is 1 at each key.
      if (m_value == Value::Color) values[3] = 1.0f;
      key->set_values(values);
    }
    // Tangents depend on neighbouring keys, so the sorting has to come first.
    controller->sort_keys();
    controller->update_tangents();
  }

  const char* name = GetName() != nullptr ? GetName() : "?";
  void* field = GetField();
  ParameterC* param = nullptr;
  bool attachable = true;
  switch (m_value) {
    case Value::Float: {
      const bool angle = m_valueKind == 1;
      auto* p = FloatParameterC::create(nullptr, name, 0.0f, 0,
                                        m_valueKind == 1 || m_valueKind == 2 ? PARAM_STYLE_ANGLE : 1, true,
                                        0.0f, 0.0f, 0.01f);
      if (field != nullptr) {
        auto* f = static_cast<float*>(field);
        // The parameter works in degrees while the field holds radians, so the field itself is
        // converted for the call and then converted back. A field of pi / 2 is passed as 90. The
        // key values are not converted here; ConvertAngleKeys does that.
        if (angle) *f *= Math::RAD_TO_DEG;
        p->set_value(0, f);
        if (angle) *f *= Math::DEG_TO_RAD;
      }
      param = p;
      break;
    }
    case Value::Int: {
      auto* p = IntParameterC::create(nullptr, name, 0, 0, 1, true, 0, 0, 1);
      // Without a target an integer parameter is built without its keys; the other kinds get
      // theirs regardless.
      attachable = m_target != nullptr;
      if (field != nullptr) {
        if (m_valueKind == 2) {
          auto* byte = static_cast<uint8_t*>(field);
          // The byte is normalised in the target too: a 7 is passed on as 1 and stored back as 1.
          const int32_t v = *byte != 0 ? 1 : 0;
          p->set_value(0, &v);
          *byte = static_cast<uint8_t>(v);
        } else {
          p->set_value(0, static_cast<const int32_t*>(field));
        }
      }
      param = p;
      break;
    }
    case Value::Color: {
      auto* p = ColorParameterC::create(nullptr, name, RgbaC(0.0f, 0.0f, 0.0f, 1.0f), 0, 16, true);
      if (field != nullptr) {
        const auto* c = static_cast<const ColorRGB*>(field);
        const RgbaC value(c->r, c->g, c->b, 1.0f);
        p->set_value(0, &value);
      }
      param = p;
      break;
    }
    case Value::Vector3: {
      auto* p = Vec3ParameterC::create(nullptr, name, Vec3C(0, 0, 0), 0, 1, true, Vec3C(0, 0, 0), Vec3C(0, 0, 0),
                                       0.1f);
      if (field != nullptr) {
        const auto* v = static_cast<const Vector3*>(field);
        const Vec3C value(v->x, v->y, v->z);
        p->set_value(0, &value);
      }
      param = p;
      break;
    }
    case Value::Vector2: {
      auto* p = Vec2ParameterC::create(nullptr, name, Vec2C(0, 0), 0, 1, true, Vec2C(0, 0), Vec2C(0, 0), 0.1f);
      if (field != nullptr) {
        const auto* v = static_cast<const float*>(field);
        const Vec2C value(v[0], v[1]);
        p->set_value(0, &value);
      }
      param = p;
      break;
    }
  }
  if (attachable && controller->get_key_count() > 0) {
    // The factory gave the parameter a controller of its own: it goes before ours takes
    // its place.
    DataObjectC::release(param->get_controller());
    param->set_controller(controller);
    // Set only with keys attached, since these flags mark the parameter as animated.
    param->set_flags(PARAM_CONSTRUCTED | PARAM_ANIMATED | PARAM_ANIMATABLE);
  } else {
    // Nothing took the controller over, so it is released here.
    DataObjectC::release(controller);
  }
  FinishParam(*param);
  return param;
}

// Hook for a last change to the parameter, called after its value and controller are set;
// IntOstiController uses it for style and labels.
void RawKeyOstiController::FinishParam(ParameterC&) const {}

// Returns 1 only when records exist but no parameter could be built. A disabled controller, one
// without records, and a missing context, scene parameter set or target name all give 0.
int RawKeyOstiController::PublishParams(PlayerContext* context) {
  if (m_flag == 0 || !m_keys) return 0;
  ParameterC* param = BuildParam();
  if (param == nullptr) return 1;
  const char* targetName = GetTargetName();
  if (context == nullptr || context->sceneParams == nullptr || targetName == nullptr) {
    // The parameter was already built and nobody has taken it, so it must be released before
    // leaving.
    DataObjectC::release(param);
    return 0;
  }
  const int32_t group = context->sceneParams->find_or_add_named_group(targetName);
  if (context->sceneParams->publish(GetID(), m_paramID, group, param, GetExposed()) < 0)
    DataObjectC::release(param);  // not taken
  return 0;
}

// ---- per frame ----

bool RawKeyOstiController::EvaluateBezier(const ParameterC& param, int32_t ticks, float* out) const {
  const AnimControllerC* controller = param.get_controller();
  if (controller == nullptr || !m_keys || !m_keys->HasBezier()) return false;
  const int count = controller->get_key_count();
  // Tangents come from the raw record with the same index as the framework key, so both lists must
  // have equal counts and the same time order. On a count mismatch Update falls back to get_value.
  if (count == 0 || count != m_keys->GetCount()) return false;
  const int animated = TraitsOf(static_cast<int>(m_value)).animated;
  // File keys, missing keys and channels the key does not have read as 0.
  auto valuesOf = [&](int index, float* values) {
    for (int c = 0; c < KEY_MAX_CHANNELS; ++c) values[c] = 0.0f;
    const AnimKeyC* key = controller->get_key(index);
    if (key == nullptr || key->is_file_key()) return;
    const auto* tcb = static_cast<const TcbKeyC*>(key);
    const int channels = std::min(tcb->get_channel_count(), KEY_MAX_CHANNELS);
    for (int c = 0; c < channels; ++c) values[c] = tcb->values()[c];
  };
  // Keys at exactly `ticks` count as previous keys.
  int next = 0;
  while (next < count && controller->get_key(next)->get_time() <= ticks) ++next;
  float values[KEY_MAX_CHANNELS];
  // Before the first key its value is held. After the last key, or when either side of the segment
  // is stepped, the previous key's value is held.
  if (next == 0) {
    valuesOf(0, values);
  } else {
    const int previous = next - 1;
    valuesOf(previous, values);
    if (next < count && !(m_keys->GetBezierFlags(previous) & RawKeyList::OUT_STEPPED) &&
        !(m_keys->GetBezierFlags(next) & RawKeyList::IN_STEPPED)) {
      // The search leaves the previous key at or before the tick and the next one strictly after
      // it, so the divisor is positive even with keys of equal time. Keys at 100 and 300 give u =
      // 0.25 at tick 150. The 64-bit differences cannot overflow.
      const int64_t t0 = controller->get_key(previous)->get_time();
      const int64_t t1 = controller->get_key(next)->get_time();
      const float u = static_cast<float>(static_cast<int64_t>(ticks) - t0) / static_cast<float>(t1 - t0);
      float later[KEY_MAX_CHANNELS];
      valuesOf(next, later);
      for (int c = 0; c < animated; ++c) {
        float ox, oy, ix, iy;
        m_keys->GetOutTangent(previous, c, ox, oy);
        // A segment is shaped by the out-tangent of its earlier key and the in-tangent of its
        // later key.
        m_keys->GetInTangent(next, c, ix, iy);
        values[c] = BezierSegment(u, values[c], later[c], ox, oy, ix, iy);
      }
    }
  }
  // Just the animated channels are written, so the caller's remaining defaults survive.
  for (int c = 0; c < animated; ++c) out[c] = values[c];
  return true;
}

bool RawKeyOstiController::Update(float seconds) {
  if (m_flag == 0) return false;
  ParameterC* param = PlayerContext::FindPublishedParam(GetID(), m_paramID);
  // A document may hold another kind of parameter under the key: it is not read.
  if (param == nullptr || param->get_type() != TraitsOf(static_cast<int>(m_value)).parameter) return false;
  const int32_t ticks = SecondsToTicks(seconds);
  void* field = GetField();
  if (field == nullptr) return false;
  float curve[KEY_MAX_CHANNELS] = {0.0f, 0.0f, 0.0f, 1.0f};
  // The Bezier path searches the keys itself and therefore needs the tick already mapped by the
  // out-of-range mode; get_value below receives the unmapped tick. If the evaluation declines,
  // curve keeps its defaults and get_value supplies the result.
  const bool bezier = m_type == KEY_BEZIER && EvaluateBezier(*param, ApplyORT(ticks), curve);
  switch (m_value) {
    case Value::Float: {
      float value = curve[0];
      if (!bezier) static_cast<FloatParameterC*>(param)->get_value(ticks, &value);
      // The keys and the parameter are in degrees, the target field in radians: 90 is stored as
      // about 1.571.
      if (m_valueKind == 1) value *= Math::DEG_TO_RAD;
      *static_cast<float*>(field) = value;
      break;
    }
    case Value::Int: {
      int32_t value = 0;
      if (bezier)
        value = truncate_to_int(curve[0]);
      else
        static_cast<IntParameterC*>(param)->get_value(ticks, &value);
      // Any nonzero value counts as true, but a Bezier result is truncated first, so 0.9 gives
      // false.
      if (m_valueKind == 2)
        *static_cast<uint8_t*>(field) = value != 0 ? 1 : 0;
      else
        *static_cast<int32_t*>(field) = value;
      break;
    }
    case Value::Color: {
      RgbaC value(curve[0], curve[1], curve[2], 1.0f);
      if (!bezier) static_cast<ColorParameterC*>(param)->get_value(ticks, &value);
      auto* c = static_cast<ColorRGB*>(field);
      // Curves can overshoot between keys, so each channel is limited to 0 to 1: 1.2 becomes 1.
      c->r = Clamp01(value.r);
      c->g = Clamp01(value.g);
      c->b = Clamp01(value.b);
      break;
    }
    case Value::Vector3: {
      Vec3C value(curve[0], curve[1], curve[2]);
      if (!bezier) static_cast<Vec3ParameterC*>(param)->get_value(ticks, &value);
      *static_cast<Vector3*>(field) = Vector3(value.x, value.y, value.z);
      break;
    }
    case Value::Vector2: {
      Vec2C value(curve[0], curve[1]);
      if (!bezier) static_cast<Vec2ParameterC*>(param)->get_value(ticks, &value);
      auto* f = static_cast<float*>(field);
      f[0] = value.x;
      f[1] = value.y;
      break;
    }
  }
  return false;
}

// ---- inspection ----

std::unique_ptr<StringTree> RawKeyOstiController::GetStringTree(bool expand) const {
  // The collapsed form carries a callback that asks for the expanded tree, so the counts below are
  // gathered only on that call.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return o.GetStringTree(true); }, GetTypeRecord());
  // Counts the keys of the published parameter, which can differ from the raw count; it stays 0
  // while nothing is published or no controller is attached.
  int32_t published = 0;
  if (ParameterC* param = PlayerContext::FindPublishedParam(GetID(), m_paramID))
    if (const AnimControllerC* controller = param->get_controller()) published = controller->get_key_count();
  auto tree = std::make_unique<StringTree>(3, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(GetTypeRecord(), GetName()));
  tree->SetString(1, StringTree::FormatInt(m_keys ? m_keys->GetCount() : 0, "raw key count ="));
  tree->SetString(2, StringTree::FormatInt(published, "osti key count ="));
  tree->SetChild(0, GetBaseTree());
  return tree;
}

// ---- the five classes ----

FloatOstiController::FloatOstiController() : RawKeyOstiController(Value::Float) {}

// Multiplies the stored records in place and keeps no mark of it, so a second call would scale
// them again: pi / 2 becomes 90, then about 5157. Tangent y is a value offset and must be scaled
// along with the values; x is a fraction of the segment's duration and stays.
bool FloatOstiController::ConvertAngleKeys() {
  if (m_valueKind != 1 || !m_keys) return true;
  RawKeyList& keys = *m_keys;
  for (int i = 0; i < keys.GetCount(); ++i) {
    keys.SetValue(i, 0, keys.GetValue(i, 0) * Math::RAD_TO_DEG);
    // Tangents exist for Bezier records only; the others ignore these calls.
    float x, y;
    keys.GetInTangent(i, 0, x, y);
    keys.SetInTangent(i, 0, x, y * Math::RAD_TO_DEG);
    keys.GetOutTangent(i, 0, x, y);
    keys.SetOutTangent(i, 0, x, y * Math::RAD_TO_DEG);
  }
  return true;
}

// The kind comes before the keys here, whereas IntOstiController stores it after them; Save has to
// keep the same order.
void FloatOstiController::Load(Stream& stream, LinkRecord& record) {
  OstiController::Load(stream, record);
  stream.Read(m_valueKind);
  LoadKeys(stream);
}

void FloatOstiController::Save(Stream& stream) const {
  OstiController::Save(stream);
  stream.Write(m_valueKind);
  SaveKeys(stream);
}

int FloatOstiController::GetDiskUsed() const { return OstiController::GetDiskUsed() + 4 + KeysDiskSize(); }

IntOstiController::IntOstiController() : RawKeyOstiController(Value::Int) {}

// A value has one label: adding it again returns false and keeps the first text.
bool IntOstiController::AddLabel(int32_t value, const std::string& text) {
  return m_labels.emplace(value, text).second;
}

bool IntOstiController::AddLabel(int32_t value, const char* text) {
  return AddLabel(value, std::string(text != nullptr ? text : ""));
}

// The index is a position in the label container, reached by stepping from its start, so removing
// a label shifts the ones behind it. Outside the range the text is empty.
std::string IntOstiController::GetLabelText(int32_t index) const {
  if (index < 0 || index >= GetLabelCount()) return std::string();
  return std::next(m_labels.begin(), index)->second;
}

// Outside the range the result is 0, which can also be a real label value, so callers should check
// the index against the count.
int32_t IntOstiController::GetLabelValue(int32_t index) const {
  if (index < 0 || index >= GetLabelCount()) return 0;
  return std::next(m_labels.begin(), index)->first;
}

bool IntOstiController::RemoveLabel(int32_t index) {
  if (index < 0 || index >= GetLabelCount()) return false;
  m_labels.erase(std::next(m_labels.begin(), index));
  return true;
}

// The cast holds because BuildParam creates an IntParameterC for this value kind. Kind 1 shows the
// user's labels and kind 2 the fixed pair for a bool; old labels are cleared first so that none
// are left beside them. Any other kind keeps the style given at creation.
void IntOstiController::FinishParam(ParameterC& param) const {
  auto& p = static_cast<IntParameterC&>(param);
  if (m_valueKind == 0) {
    p.set_style(1);
  } else if (m_valueKind == 1) {
    p.set_style(2);
    p.clear_labels();
    for (const auto& [value, text] : m_labels) p.add_label(value, text.c_str());
  } else if (m_valueKind == 2) {
    p.set_style(2);
    p.clear_labels();
    p.add_label(0, "False");
    p.add_label(1, "True");
  }
}

void IntOstiController::Load(Stream& stream, LinkRecord& record) {
  OstiController::Load(stream, record);
  LoadKeys(stream);
  stream.Read(m_valueKind);
  m_labels.clear();
  int32_t count = 0;
  stream.Read(count);
  // A label is at least its value and its text length.
  if (!stream.CanRead(count, 8)) return;
  for (int32_t i = 0; i < count && !stream.HasFailed(); ++i) {
    int32_t value = 0, length = 0;
    stream.Read(value);
    stream.Read(length);
    // The length is checked before the string is allocated. Labels read up to this point stay when
    // it does not fit.
    if (!stream.CanRead(length, 1)) return;
    std::string text(static_cast<size_t>(length), '\0');
    if (length > 0) stream.ReadArray(reinterpret_cast<uint8_t*>(text.data()), length);
    // Of two labels with the same value the first one read is kept, as in AddLabel.
    m_labels.emplace(value, std::move(text));
  }
}

void IntOstiController::Save(Stream& stream) const {
  OstiController::Save(stream);
  SaveKeys(stream);
  stream.Write(m_valueKind);
  stream.Write(GetLabelCount());
  for (const auto& [value, text] : m_labels) {
    stream.Write(value);
    stream.Write(static_cast<int32_t>(text.size()));
    stream.WriteArray(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
  }
}

// The 8 covers the kind and the label count. Each label adds its value, its length and its
// characters without a terminator, so "On" takes 10 bytes.
int IntOstiController::GetDiskUsed() const {
  int size = OstiController::GetDiskUsed() + KeysDiskSize() + 8;
  for (const auto& label : m_labels) size += 8 + static_cast<int>(label.second.size());
  return size;
}

// Stream form of the classes that store nothing after the key records. The three functions belong
// together: a field added to one must be added to the others, or the size and the bytes disagree.
#define RAW_KEY_STREAM_FORM(Class)                                                                     \
  void Class::Load(Stream& stream, LinkRecord& record) {                                               \
    OstiController::Load(stream, record);                                                              \
    LoadKeys(stream);                                                                                  \
  }                                                                                                    \
  void Class::Save(Stream& stream) const {                                                             \
    OstiController::Save(stream);                                                                      \
    SaveKeys(stream);                                                                                  \
  }                                                                                                    \
  int Class::GetDiskUsed() const { return OstiController::GetDiskUsed() + KeysDiskSize(); }

ColorRGBOstiController::ColorRGBOstiController() : RawKeyOstiController(Value::Color) {}
Vector3OstiController::Vector3OstiController() : RawKeyOstiController(Value::Vector3) {}
Vector2OstiController::Vector2OstiController() : RawKeyOstiController(Value::Vector2) {}
RAW_KEY_STREAM_FORM(ColorRGBOstiController)
RAW_KEY_STREAM_FORM(Vector3OstiController)
RAW_KEY_STREAM_FORM(Vector2OstiController)
