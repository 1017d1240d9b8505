/*
 * Turns a list of keys into a value at any tick. A query folds the time into the keys' span, finds
 * the keys around it, eases the fraction between them and blends by step, line or Hermite curve; a
 * file controller answers from the key in effect instead. The searches rely on ascending times and
 * the curves on tangents stored in the keys, so load and add_key sort first and compute tangents
 * second. Code that changes a key directly has to make the same two calls in that order. A
 * controller without an original releases its keys, while a linked one leaves them alone.
 */
#include "sdk/anim_controller.hpp"

#include <algorithm>
#include <cmath>

#include "sdk/chunk_fields.hpp"
#include "sdk/file_handle.hpp"

namespace {

constexpr uint32_t CHUNK_CONTROLLER = 0x1000;
constexpr uint32_t CHUNK_TCB_KEY = 0x2000;
constexpr uint32_t CHUNK_FILE_KEY = 0x3000;

// The channel count of a controller type; -1 for a type that has none of its own.
int32_t channels_of_type(int32_t type) {
  switch (type) {
    case 0:
    case CONTROLLER_FILE:
      return 0;
    case CONTROLLER_INT:
    case CONTROLLER_FLOAT:
      return 1;
    case CONTROLLER_VEC2:
      return 2;
    case CONTROLLER_VEC3:
      return 3;
    case CONTROLLER_COLOR:
      return 4;
    default:
      return -1;
  }
}

bool repeats(int32_t out_of_range_type) {
  return out_of_range_type == ORT_REPEAT || out_of_range_type == ORT_LOOP;
}

// The eased segment parameter: `a` is the start key's ease out, `b` the end key's ease in.
float ease(float u, float a, float b) {
  // Returning the ends exactly also keeps u = 1 with b = 0 from reaching the last line, where it
  // would divide 0 by 0.
  if (u == 0.0f || u == 1.0f) return u;
  const float s = a + b;
  // Eases that overlap are scaled to a sum of 1: 0.8 and 0.8 become 0.5 and 0.5, which leaves no
  // stretch of constant speed between them.
  if (s > 1.0f) {
    a = a / s;
    b = b / s;
  }
  if (s == 0.0f) return u;
  // g is the factor that makes the three pieces meet. With a = 0.5 and b = 0 it is 2/3: u = 0.25
  // gives 0.083, and at u = 0.5 the first two formulas both give 1/3.
  const float g = 1.0f / (2.0f - a - b);
  if (u < a) return g * u * u / a;
  if (u < 1.0f - b) return g * (2.0f * u - a);
  return 1.0f - g * (1.0f - u) * (1.0f - u) / b;
}

}  // namespace

int32_t truncate_to_int(float value) {
  if (std::isnan(value)) return 0;
  // The bound is 2^31 because INT32_MAX has no exact float, and converting a float outside the
  // int32_t range is undefined.
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return int32_t(value);
}

AnimControllerC::~AnimControllerC() { release_keys(); }

AnimControllerC* AnimControllerC::create(int32_t type) {
  auto* controller = new AnimControllerC;
  controller->set_type(type);
  return controller;
}

DataObjectC* AnimControllerC::create() const { return new AnimControllerC; }

EditObjectC* AnimControllerC::create_linked(EditObjectC* original) const {
  return new AnimControllerC(original);
}

void AnimControllerC::release_keys() {
  // A linked controller holds pointers to keys that belong to another one, so it just forgets
  // them.
  if (!get_original()) {
    for (AnimKeyC* key : keys_) DataObjectC::release(key);
  }
  keys_.clear();
}

void AnimControllerC::copy(const EditObjectC* source) {
  const auto* other = static_cast<const AnimControllerC*>(source);
  // Copying onto itself would release the very keys that are about to be cloned.
  if (other == this) return;
  ort_before_ = other->ort_before_;
  ort_after_ = other->ort_after_;
  channels_ = other->channels_;
  type_ = other->type_;
  release_keys();
  for (const AnimKeyC* key : other->keys_) keys_.push_back(static_cast<AnimKeyC*>(key->clone()));
}

// Takes the key pointers instead of clones, so a key pointer held elsewhere still names a key of
// this list afterwards.
void AnimControllerC::restore(const EditObjectC* source) {
  const auto* other = static_cast<const AnimControllerC*>(source);
  ort_before_ = other->ort_before_;
  ort_after_ = other->ort_after_;
  type_ = other->type_;
  keys_ = other->keys_;
}

int32_t AnimControllerC::save(ChunkWriterC* writer) {
  // This chunk goes before the keys because load needs the channel count from it to size each TCB
  // key.
  writer->begin_chunk(CHUNK_CONTROLLER, 1);
  write_fields(writer, uint8_t(channels_), uint8_t(type_), uint8_t(ort_before_),
               uint8_t(ort_after_));
  writer->end_chunk();
  for (AnimKeyC* key : keys_) {
    writer->begin_chunk(key->is_file_key() ? CHUNK_FILE_KEY : CHUNK_TCB_KEY, 1);
    key->save(writer);
    writer->end_chunk();
  }
  return writer->get_status();
}

int32_t AnimControllerC::load(ChunkReaderC* reader) {
  // A key joins the list after it has loaded completely; until then nothing else owns it, so a
  // failed one is released here.
  auto load_key = [&](AnimKeyC* key) {
    const int32_t status = key->load(reader);
    if (status == CHUNK_OK) {
      keys_.push_back(key);
    } else {
      DataObjectC::release(key);
    }
    return status;
  };
  const int32_t status = read_chunks(reader, [&]() -> int32_t {
    // Chunks of another version, like unknown ids below, are passed over without an error.
    if (reader->get_chunk_version() != 1) return CHUNK_OK;
    switch (reader->get_chunk_id()) {
      case CHUNK_CONTROLLER: {
        uint8_t stored[4];
        const int32_t read = reader->read(stored, sizeof stored);
        if (read != CHUNK_OK) return read;
        set_type(stored[1]);
        // A type with its own channel count has already set it in set_type, and the stored count
        // is ignored. For other types the stored count is used, capped because evaluation works in
        // buffers of KEY_MAX_CHANNELS floats.
        if (channels_of_type(type_) < 0) channels_ = std::min<int32_t>(stored[0], KEY_MAX_CHANNELS);
        ort_before_ = stored[2];
        ort_after_ = stored[3];
        return CHUNK_OK;
      }
      case CHUNK_TCB_KEY:
        return load_key(TcbKeyC::create(channels_));
      case CHUNK_FILE_KEY:
        return load_key(FileRefKeyC::create_key());
      default:
        return CHUNK_OK;
    }
  });
  if (status != CHUNK_OK) return status;
  // Tangents are computed from neighbours by index, so the order has to be right first.
  sort_keys();
  update_tangents();
  return CHUNK_OK;
}

int32_t AnimControllerC::get_key_count() const { return int32_t(keys_.size()); }

AnimKeyC* AnimControllerC::get_key(int32_t index) const {
  return index >= 0 && size_t(index) < keys_.size() ? keys_[size_t(index)] : nullptr;
}

// An index out of range does nothing. The key is not released, and the remaining keys keep their
// tangents until update_tangents runs.
void AnimControllerC::remove_key(int32_t index) {
  AnimKeyC* key = get_key(index);
  if (!key) return;
  keys_.erase(keys_.begin() + index);
  if (UndoC* recorder = get_undo()) recorder->add_key_change(key, UndoC::REMOVED);
}

AnimKeyC* AnimControllerC::get_key_at(int32_t time) const {
  for (AnimKeyC* key : keys_) {
    if (key->get_time() == time) return key;
  }
  return nullptr;
}

AnimKeyC* AnimControllerC::add_key(int32_t time) {
  AnimKeyC* key;
  uint32_t flags;
  if (type_ == CONTROLLER_FILE) {
    FileRefKeyC* file_key = FileRefKeyC::create_key();
    const AnimKeyC* current = get_key_in_effect(time);
    if (current && current->is_file_key()) {
      const auto* shown = static_cast<const FileRefKeyC*>(current);
      file_key->set_file(shown->get_file());
      file_key->set_time_scale(shown->get_time_scale());
    }
    key = file_key;
    flags = KEY_FILE;
  } else {
    TcbKeyC* tcb_key = TcbKeyC::create(channels_);
    float value[KEY_MAX_CHANNELS];
    // Sampled before the key enters the list, or the new key's own zeros would take part. The time
    // goes through wrap_time, so beyond the span of a repeating controller this is the repeated
    // value.
    evaluate_channels(value, time);
    tcb_key->set_values(value);
    key = tcb_key;
    flags = type_ == CONTROLLER_INT ? KEY_STEP : KEY_SMOOTH;
  }
  key->set_time(time);
  key->set_flags(flags);
  keys_.push_back(key);
  // The sort is stable, so a new key lands behind existing keys of the same time.
  sort_keys();
  update_tangents();
  if (UndoC* recorder = get_undo()) recorder->add_key_change(key, UndoC::ADDED);
  return key;
}

void AnimControllerC::set_ort_before(int32_t type) { ort_before_ = type; }

void AnimControllerC::set_ort_after(int32_t type) { ort_after_ = type; }

int32_t AnimControllerC::get_ort_before() const { return ort_before_; }

int32_t AnimControllerC::get_ort_after() const { return ort_after_; }

void AnimControllerC::sort_keys() {
  std::stable_sort(keys_.begin(), keys_.end(), [](const AnimKeyC* a, const AnimKeyC* b) {
    return a->get_time() < b->get_time();
  });
}

// The kind is tested before the cast; callers that may meet a mixed list have to handle the null.
TcbKeyC* AnimControllerC::tcb(size_t index) const {
  AnimKeyC* key = keys_[index];
  return key->is_file_key() ? nullptr : static_cast<TcbKeyC*>(key);
}

// The passes depend on each other: inner smooth keys come first, because their neighbours and the
// end keys derive their tangents from them. Linear or step keys get a tangent just on the side
// that faces a smooth key.
void AnimControllerC::update_tangents() {
  const size_t n = keys_.size();
  if (n < 2 || type_ == CONTROLLER_FILE) return;
  for (size_t i = 0; i < n; ++i) {
    if (!tcb(i)) return;  // file keys among the TCB keys: nothing to compute
  }
  // Stands ahead of the first tangent write, so begin_undo is called while the keys still hold
  // their old tangents.
  if (UndoC* recorder = get_undo()) {
    for (AnimKeyC* key : keys_) key->set_undo(key->begin_undo(recorder));
  }
  auto smooth = [&](size_t i) { return (keys_[i]->get_flags() & KEY_SMOOTH) != 0; };
  auto channels = [&](size_t i, size_t j) {
    return std::min(tcb(i)->get_channel_count(), tcb(j)->get_channel_count());
  };
  // The out tangent of key i from its successor, the in tangent from its predecessor.
  auto out_from_next = [&](size_t i) {
    TcbKeyC* key = tcb(i);
    const TcbKeyC* next = tcb(i + 1);
    // With tension 0 this choice makes the curve start without curvature. Example: a rise of 10
    // and a next in tangent of 10 give 0.5 * (30 - 10) = 10, a straight line.
    const float k = (1.0f - key->get_tension()) / 2.0f;
    for (int32_t c = 0; c < channels(i, i + 1); ++c) {
      key->out_tangent()[c] =
          k * (3.0f * (next->values()[c] - key->values()[c]) - next->in_tangent()[c]);
    }
  };
  auto in_from_previous = [&](size_t i) {
    TcbKeyC* key = tcb(i);
    const TcbKeyC* previous = tcb(i - 1);
    const float k = (1.0f - key->get_tension()) / 2.0f;
    for (int32_t c = 0; c < channels(i - 1, i); ++c) {
      key->in_tangent()[c] =
          k * (3.0f * (key->values()[c] - previous->values()[c]) - previous->out_tangent()[c]);
    }
  };

  // Two keys have no inner key to lean on, so each tangent is the plain difference scaled by the
  // tension. At tension 0 the curve is a straight line, whatever the out-of-range types.
  if (n == 2 && smooth(0) && smooth(1)) {
    TcbKeyC* first = tcb(0);
    TcbKeyC* last = tcb(1);
    for (int32_t c = 0; c < channels(0, 1); ++c) {
      const float d = last->values()[c] - first->values()[c];
      first->out_tangent()[c] = (1.0f - first->get_tension()) * d;
      last->in_tangent()[c] = (1.0f - last->get_tension()) * d;
    }
    return;
  }
  for (size_t i = 1; i + 1 < n; ++i) {
    if (smooth(i)) kochanek_bartels(i - 1, i, i + 1, false);
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    if (!smooth(i) && smooth(i + 1)) out_from_next(i);
  }
  if (smooth(0)) {
    if (ort_before_ == ORT_LOOP) {
      // In a loop the first and last key are the same moment one period apart, so the key before
      // the first is n - 2, not n - 1. Likewise the key after the last is key 1.
      kochanek_bartels(n - 2, 0, 1, true);
    } else {
      out_from_next(0);
    }
  }
  for (size_t i = 1; i < n; ++i) {
    if (!smooth(i) && smooth(i - 1)) in_from_previous(i);
  }
  if (smooth(n - 1)) {
    if (ort_after_ == ORT_LOOP) {
      kochanek_bartels(n - 2, n - 1, 1, true);
    } else {
      in_from_previous(n - 1);
    }
  }
}

void AnimControllerC::kochanek_bartels(size_t before, size_t current, size_t after, bool loop) {
  const TcbKeyC* previous = tcb(before);
  TcbKeyC* key = tcb(current);
  const TcbKeyC* next = tcb(after);
  // Held in 64 bits so that differences of far apart tick values cannot overflow.
  int64_t a = previous->get_time(), b = key->get_time(), c = next->get_time();
  if (loop) {
    // Only the neighbour that lies across the seam moves by one period: the predecessor of
    // the first key back, the successor of the last key on.
    const int64_t period = int64_t(get_end_time()) - get_start_time();
    // Example with keys at 0, 10 and 40: for the first key a = 10 becomes -30, and for the last c
    // = 10 becomes 50. Both then see gaps of 30 before and 10 after, so the weights agree on
    // either side of the seam.
    if (a >= b) a -= period;
    if (a >= c) c += period;
  }
  const float tension = key->get_tension();
  const float continuity = key->get_continuity();
  const float bias = key->get_bias();
  const float k = (1.0f - tension) / 2.0f;
  const float abs_c = std::fabs(continuity);
  // Keys at one time have no spacing to weigh: evenly spaced weights.
  float weight_in = 1.0f, weight_out = 1.0f;
  if (c != a) {
    // At continuity 0 the weights follow the spacing: gaps of 30 and 10 give 1.5 and 0.5. At
    // continuity 1 or -1 both are 1.
    weight_in = abs_c + (1.0f - abs_c) * (2.0f * float(b - a) / float(c - a));
    weight_out = abs_c + (1.0f - abs_c) * (2.0f * float(c - b) / float(c - a));
  }
  const int32_t count = std::min({previous->get_channel_count(), key->get_channel_count(),
                                  next->get_channel_count()});
  // With tension, continuity and bias at 0, both sums are the mean of the two differences: 4 and 8
  // give 6. Tension 1 makes both tangents 0.
  for (int32_t ch = 0; ch < count; ++ch) {
    const float d_minus = key->values()[ch] - previous->values()[ch];
    const float d_plus = next->values()[ch] - key->values()[ch];
    key->in_tangent()[ch] =
        weight_in * (k * (1.0f + continuity) * (1.0f - bias) * d_plus +
                     k * (1.0f - continuity) * (1.0f + bias) * d_minus);
    key->out_tangent()[ch] =
        weight_out * (k * (1.0f - continuity) * (1.0f - bias) * d_plus +
                      k * (1.0f + continuity) * (1.0f + bias) * d_minus);
  }
}

int32_t AnimControllerC::wrap_time(int32_t time) const {
  if (keys_.size() < 2) return time;
  const int64_t start = get_start_time();
  const int64_t end = get_end_time();
  const int64_t period = end - start;
  if (period <= 0) return time;  // keys at one time have no period: the end keys answer
  // The remainder keeps the sign of a negative dividend, so it is added to the end. For a span of
  // 100 to 200, time 50 gives 200 - 50 = 150, and time 0 gives 200.
  if (time < start && repeats(ort_before_)) return int32_t(end + (time - start) % period);
  // The end itself wraps to the start: in the same span 200 gives 100 and 250 gives 150.
  if (time >= end && repeats(ort_after_)) return int32_t(start + (time - start) % period);
  return time;
}

AnimKeyC* AnimControllerC::get_key_in_effect(int32_t time) const {
  if (keys_.empty()) return nullptr;
  if (keys_.front()->get_time() >= time) return keys_.front();
  if (time >= keys_.back()->get_time()) return keys_.back();
  // Needs no bound check, since the last key is known to lie after the time. Among keys of equal
  // time the last one wins.
  size_t i = 1;
  while (keys_[i]->get_time() <= time) ++i;
  return keys_[i - 1];
}

void AnimControllerC::get_file_value(FileHandleC** file, int32_t* file_time, int32_t time) const {
  FileHandleC* shown = nullptr;
  int32_t local = 0;
  const int32_t t = wrap_time(time);
  const AnimKeyC* key = get_key_in_effect(t);
  if (key && key->is_file_key()) {
    const auto* file_key = static_cast<const FileRefKeyC*>(key);
    shown = file_key->get_file();
    // The offset is added before scaling: a key at 100 with offset 20 and scale 2 gives (50 + 20)
    // * 2 = 140 at time 150. Before the first key the result can be negative.
    const int64_t since = int64_t(t) - file_key->get_time() + file_key->get_time_offset();
    local = truncate_to_int(float(since) * file_key->get_time_scale());
  }
  if (file) *file = shown;
  if (file_time) *file_time = local;
}

void AnimControllerC::evaluate_channels(float* out, int32_t time) const {
  // The buffer must hold KEY_MAX_CHANNELS floats. Channels that a key lacks, and file keys, leave
  // the zeros standing.
  std::fill_n(out, KEY_MAX_CHANNELS, 0.0f);
  const size_t n = keys_.size();
  auto values_of = [&](size_t i) {
    if (const TcbKeyC* key = tcb(i)) key->get_values(out);
  };
  if (n == 0) return;
  const int32_t t = wrap_time(time);
  if (n == 1 || t <= keys_.front()->get_time()) return values_of(0);
  if (t >= keys_.back()->get_time()) return values_of(n - 1);
  // The search ends with key i after t and key i - 1 at or before it, so the division below never
  // has a zero divisor, even among keys of equal time.
  size_t i = 1;
  while (keys_[i]->get_time() <= t) ++i;
  if (keys_[i - 1]->get_flags() & KEY_STEP) return values_of(i - 1);
  const TcbKeyC* a = tcb(i - 1);
  const TcbKeyC* b = tcb(i);
  if (!a || !b) return;
  const float u = float(int64_t(t) - a->get_time()) / float(int64_t(b->get_time()) - a->get_time());
  const float e = ease(u, a->get_ease_out(), b->get_ease_in());
  const int32_t count = std::min(a->get_channel_count(), b->get_channel_count());
  const float* pa = a->values();
  const float* pb = b->values();
  // A linear key followed by a smooth one falls through to the curve, using the out tangent that
  // update_tangents gave it.
  if ((a->get_flags() & KEY_LINEAR) && (b->get_flags() & (KEY_LINEAR | KEY_STEP))) {
    for (int32_t c = 0; c < count; ++c) out[c] = pa[c] + e * (pb[c] - pa[c]);
    return;
  }
  // Hermite weights over the eased fraction; tangents are per segment, not per tick. At e = 0.5
  // they are 0.5 and 0.5 for the values, 0.125 and -0.125 for the tangents.
  const float e2 = e * e;
  const float e3 = e2 * e;
  const float h00 = 2.0f * e3 - 3.0f * e2 + 1.0f;
  const float h01 = -2.0f * e3 + 3.0f * e2;
  const float h10 = e3 - 2.0f * e2 + e;
  const float h11 = e3 - e2;
  for (int32_t c = 0; c < count; ++c) {
    out[c] = h00 * pa[c] + h10 * a->out_tangent()[c] + h01 * pb[c] + h11 * b->in_tangent()[c];
  }
}

void AnimControllerC::evaluate(float* out, int32_t time) const {
  // Goes through a full-size buffer because the caller's array needs room for channels_ floats and
  // no more.
  float value[KEY_MAX_CHANNELS];
  evaluate_channels(value, time);
  std::copy_n(value, channels_, out);
}

void AnimControllerC::eval_color(RgbaC* out, int32_t time) const {
  float v[KEY_MAX_CHANNELS];
  evaluate_channels(v, time);
  *out = RgbaC(v[0], v[1], v[2], v[3]);
}

void AnimControllerC::eval_vec3(Vec3C* out, int32_t time) const {
  float v[KEY_MAX_CHANNELS];
  evaluate_channels(v, time);
  *out = Vec3C(v[0], v[1], v[2]);
}

void AnimControllerC::eval_vec2(Vec2C* out, int32_t time) const {
  float v[KEY_MAX_CHANNELS];
  evaluate_channels(v, time);
  *out = Vec2C(v[0], v[1]);
}

void AnimControllerC::eval_float(float* out, int32_t time) const {
  float v[KEY_MAX_CHANNELS];
  evaluate_channels(v, time);
  *out = v[0];
}

void AnimControllerC::eval_int(int32_t* out, int32_t time) const {
  float v[KEY_MAX_CHANNELS];
  evaluate_channels(v, time);
  *out = truncate_to_int(v[0]);
}

int32_t AnimControllerC::get_start_time() const {
  return keys_.empty() ? 0 : keys_.front()->get_time();
}

int32_t AnimControllerC::get_end_time() const {
  return keys_.empty() ? 0 : keys_.back()->get_time();
}

int32_t AnimControllerC::get_type() const { return type_; }

void AnimControllerC::set_type(int32_t type) {
  type_ = type;
  const int32_t channels = channels_of_type(type);
  // Keys already in the list are not resized; interpolation uses the smaller channel count of the
  // two keys.
  if (channels >= 0) channels_ = channels;
}

int32_t AnimControllerC::get_channel_count() const { return channels_; }
