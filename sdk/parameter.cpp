/*
 * Stores, clamps, animates, copies and serialises the values an effect exposes. A new value is
 * clamped, kept as the static value, written into the controller's key at that time when the
 * parameter is animated, and then reported to the group. Reading evaluates the controller only
 * when the parameter is animated and has keys; otherwise it returns the static value. The numeric
 * classes share one template, which reaches type-specific work through overloaded helpers, while
 * colour has its own versions of the same steps. A factory must run `init` before `init_value`,
 * because `init` replaces the flags that the range setup then extends.
 */
#include "sdk/parameter.hpp"

#include <algorithm>
#include <type_traits>

#include "sdk/chunk_fields.hpp"
#include "sdk/chunk_values.hpp"
#include "sdk/param_group.hpp"

namespace {

// These ids go into saved data and loading picks the reader by them. After a change, chunks saved
// under the old id would be passed over with CHUNK_OK and the fields would keep their previous
// values.
constexpr uint32_t CHUNK_BASE = 0x1000;
constexpr uint32_t CHUNK_INT = 0x2000;
constexpr uint32_t CHUNK_LABEL = 0x2001;
constexpr uint32_t CHUNK_FLOAT = 0x3000;
constexpr uint32_t CHUNK_VEC2 = 0x4000;
constexpr uint32_t CHUNK_VEC3 = 0x5000;
constexpr uint32_t CHUNK_COLOR = 0x6000;

// Clamping: not at least `min` gives min (a NaN included), then above `max` gives max.
template <class T>
T clamp_scalar(T v, T min, T max) {
  // With bounds in the wrong order the result is max: for v 5, min 10, max 0, this line gives 10
  // and the next gives 0.
  if (!(v >= min)) v = min;
  if (v > max) v = max;
  return v;
}
int32_t clamp_to(int32_t v, int32_t min, int32_t max) { return clamp_scalar(v, min, max); }
float clamp_to(float v, float min, float max) { return clamp_scalar(v, min, max); }
Vec2C clamp_to(const Vec2C& v, const Vec2C& min, const Vec2C& max) {
  return {clamp_scalar(v.x, min.x, max.x), clamp_scalar(v.y, min.y, max.y)};
}
Vec3C clamp_to(const Vec3C& v, const Vec3C& min, const Vec3C& max) {
  return {clamp_scalar(v.x, min.x, max.x), clamp_scalar(v.y, min.y, max.y),
          clamp_scalar(v.z, min.z, max.z)};
}
RgbaC clamp_unit(const RgbaC& c) {
  return {clamp_scalar(c.r, 0.0f, 1.0f), clamp_scalar(c.g, 0.0f, 1.0f),
          clamp_scalar(c.b, 0.0f, 1.0f), clamp_scalar(c.a, 0.0f, 1.0f)};
}

// Exact equality, component by component.
bool same(int32_t a, int32_t b) { return a == b; }
bool same(float a, float b) { return a == b; }
bool same(const Vec2C& a, const Vec2C& b) { return a.x == b.x && a.y == b.y; }
bool same(const Vec3C& a, const Vec3C& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The components as floats, as keys hold them.
void to_floats(int32_t v, float* f) { f[0] = float(v); }
void to_floats(float v, float* f) { f[0] = v; }
void to_floats(const Vec2C& v, float* f) {
  f[0] = v.x;
  f[1] = v.y;
}
void to_floats(const Vec3C& v, float* f) {
  f[0] = v.x;
  f[1] = v.y;
  f[2] = v.z;
}
void to_floats(const RgbaC& c, float* f) {
  f[0] = c.r;
  f[1] = c.g;
  f[2] = c.b;
  f[3] = c.a;
}

// One name for the four typed evaluators lets the template `get_value` pick the right one from the
// type of `out`.
void evaluate_as(const AnimControllerC* c, int32_t time, int32_t* out) { c->eval_int(out, time); }
void evaluate_as(const AnimControllerC* c, int32_t time, float* out) { c->eval_float(out, time); }
void evaluate_as(const AnimControllerC* c, int32_t time, Vec2C* out) { c->eval_vec2(out, time); }
void evaluate_as(const AnimControllerC* c, int32_t time, Vec3C* out) { c->eval_vec3(out, time); }

// These overloads give the template one name per direction. Reader and writer of a type must stay
// a matching pair, or the fields after it in the chunk would be read from the wrong place.
int32_t read_value(ChunkReaderC* reader, int32_t* v) { return read_fields(reader, v); }
int32_t read_value(ChunkReaderC* reader, float* v) { return read_fields(reader, v); }
int32_t read_value(ChunkReaderC* reader, Vec2C* v) { return read_vec2(reader, v); }
int32_t read_value(ChunkReaderC* reader, Vec3C* v) { return read_vec3(reader, v); }
int32_t write_value(ChunkWriterC* writer, int32_t v) { return write_fields(writer, v); }
int32_t write_value(ChunkWriterC* writer, float v) { return write_fields(writer, v); }
int32_t write_value(ChunkWriterC* writer, const Vec2C& v) { return write_vec2(writer, v); }
int32_t write_value(ChunkWriterC* writer, const Vec3C& v) { return write_vec3(writer, v); }

// Writes a value into a key's channels; a key holds its own number of channels, never more
// than it was made with.
template <class Value>
void write_key(AnimKeyC* key, const Value& value) {
  // The cast below takes the key for a TcbKeyC, so a file key has to leave first.
  if (key->is_file_key()) return;
  // Starts at zero because `to_floats` fills only the value's own components: a float sets one and
  // leaves the others 0. A colour writes four, so KEY_MAX_CHANNELS must not be less than 4.
  float channels[KEY_MAX_CHANNELS] = {};
  to_floats(value, channels);
  static_cast<TcbKeyC*>(key)->set_values(channels);
}

}  // namespace

// ParameterC

ParameterC::~ParameterC() {
  // A linked copy receives its controller as a bare pointer from `copy_base`, with no reference
  // taken, so releasing it here would be one release too many.
  if (!get_original()) DataObjectC::release(controller_);
}

// Replaces the whole word, PARAM_CLAMP and PARAM_ANIMATED included; use the mask methods to change
// single bits. None of these plain setters notifies the group.
void ParameterC::set_flags(uint32_t flags) { flags_ = flags; }
void ParameterC::add_flags(uint32_t mask) { flags_ |= mask; }
void ParameterC::clear_flags(uint32_t mask) { flags_ &= ~mask; }
void ParameterC::toggle_flags(uint32_t mask) { flags_ ^= mask; }
uint32_t ParameterC::get_flags() const { return flags_; }
void ParameterC::set_rate(int32_t rate) { rate_ = std::max(rate, 1); }
int32_t ParameterC::get_rate() const { return rate_; }
// A std::string must not be built from a null pointer, so null becomes the empty name.
void ParameterC::set_name(const char* name) { name_ = name ? name : ""; }
// The pointer leads into `name_` and holds only until the name changes or the parameter is
// destroyed.
const char* ParameterC::get_name() const { return name_.c_str(); }
// The destructor of a parameter that is not linked releases whatever is stored here, so such a
// parameter takes over the caller's reference.
void ParameterC::set_controller(AnimControllerC* controller) { controller_ = controller; }
AnimControllerC* ParameterC::get_controller() const { return controller_; }
void ParameterC::set_increment(float) {}
float ParameterC::get_increment() const { return 1.0f; }
bool ParameterC::get_min_max(float*, float*) const { return false; }
void ParameterC::set_id(int32_t id) { id_ = id; }
int32_t ParameterC::get_id() const { return id_; }
void ParameterC::set_style(int32_t style) { style_ = style; }
int32_t ParameterC::get_style() const { return style_; }
// The group is held as a bare pointer and not released here, so it must stay alive for as long as
// `notify` may use it.
void ParameterC::set_parent(ParamGroupC* parent) { parent_ = parent; }
ParamGroupC* ParameterC::get_parent() const { return parent_; }

void ParameterC::init(ParamGroupC* parent, const char* name, int32_t id, int32_t style,
                      bool animatable) {
  set_name(name);
  id_ = id;
  style_ = style;
  parent_ = parent;
  // Assigns rather than adds: 0x280 when animatable, 0x80 otherwise. A PARAM_CLAMP set earlier
  // would be lost, hence the order `init`, then `init_value`.
  flags_ = PARAM_CONSTRUCTED | (animatable ? PARAM_ANIMATABLE : 0);
  rate_ = 60;
}

void ParameterC::copy_base(const ParameterC* source, bool restore, bool with_controller) {
  if (source == this) return;
  id_ = source->id_;
  style_ = source->style_;
  // The animated and clamp bits come along, so the copy reads and limits its values as the source
  // does.
  flags_ = source->flags_;
  rate_ = source->rate_;
  name_ = source->name_;
  if (restore) {
    parent_ = source->parent_;
    // Shares the source's controller instead of copying keys. This is how a linked copy, built
    // without a controller, gets one to evaluate.
    if (with_controller) controller_ = source->controller_;
  } else if (with_controller && controller_ && source->controller_) {
    // Both sides need a controller. If either has none, the keys here stay as they were, although
    // the flags above are already taken over.
    controller_->copy(source->controller_);
  }
}

int32_t ParameterC::notify(int32_t time) {
  // Passing `id_` lets the group know which parameter changed.
  return parent_ ? parent_->notify_parent(id_, time) : 0;
}

void ParameterC::save_base(ChunkWriterC* writer, bool with_controller) {
  writer->begin_chunk(CHUNK_BASE, 1);
  write_fields(writer, flags_, rate_);
  // Written before `end_chunk`, so the controller's chunks are nested in the base chunk, after the
  // two fields that `load_base` reads first.
  if (with_controller && controller_) controller_->save(writer);
  writer->end_chunk();
}

int32_t ParameterC::load_base(ChunkReaderC* reader, bool with_controller) {
  const int32_t status = read_fields(reader, &flags_, &rate_);
  // The controller must already exist, since loading fills it and does not create one. Without it
  // the nested chunks are left unread and the status of the two fields is returned.
  if (status != CHUNK_OK || !with_controller || !controller_) return status;
  return controller_->load(reader);
}

bool ParameterC::reads_keys() const {
  // The flag alone is not enough: an animated parameter without keys still gives its static value.
  // A true result also assures callers that the controller is not null.
  return (flags_ & PARAM_ANIMATED) && controller_ && controller_->get_key_count() > 0;
}

// RangedParameterT

template <class Value, class Increment>
RangedParameterT<Value, Increment>::RangedParameterT(int32_t controller_type,
                                                     Increment increment)
    : increment_(increment) {
  set_controller(AnimControllerC::create(controller_type));
}

// Makes no controller and leaves the increment at zero; `restore` supplies both from the source.
template <class Value, class Increment>
RangedParameterT<Value, Increment>::RangedParameterT(EditObjectC* original)
    : ParameterC(original), increment_{} {}

template <class Value, class Increment>
void RangedParameterT<Value, Increment>::set_increment(float increment) {
  // Decided at compile time, so only the int32_t version converts the float step.
  if constexpr (std::is_same_v<Increment, int32_t>) {
    increment_ = truncate_to_int(increment);
  } else {
    increment_ = increment;
  }
}

template <class Value, class Increment>
float RangedParameterT<Value, Increment>::get_increment() const {
  return float(increment_);
}

template <class Value, class Increment>
bool RangedParameterT<Value, Increment>::get_min_max(float* min, float* max) const {
  // Either pointer may be null. Otherwise it needs room for one float per component, three for a
  // Vec3C. The bounds are written even when the result is false.
  if (min) to_floats(min_, min);
  if (max) to_floats(max_, max);
  return (get_flags() & PARAM_CLAMP) != 0;
}

template <class Value, class Increment>
void RangedParameterT<Value, Increment>::set_min_max(Value min, Value max) {
  min_ = min;
  max_ = max;
  // Equal bounds mean no limit: 0 and 0 let any value through. For vectors one differing component
  // turns clamping on for all, so (0, 0) to (0, 5) pins x to 0 and lets y move from 0 to 5.
  if (same(min, max)) {
    clear_flags(PARAM_CLAMP);
  } else {
    add_flags(PARAM_CLAMP);
  }
}

template <class Value, class Increment>
const Value& RangedParameterT<Value, Increment>::get_min() const {
  return min_;
}

template <class Value, class Increment>
const Value& RangedParameterT<Value, Increment>::get_max() const {
  return max_;
}

template <class Value, class Increment>
int32_t RangedParameterT<Value, Increment>::set_value(int32_t time, const Value* value) {
  if (!value) return 0;
  value_ = *value;
  // Clamping comes before the key is written, so static value and key agree: with a range of 0 to
  // 10, a 12 is stored as 10 in both.
  if (get_flags() & PARAM_CLAMP) value_ = clamp_to(value_, min_, max_);
  // Without a controller `edit_key` does nothing and its false is ignored; the static value has
  // changed all the same and the group is still told.
  if (get_flags() & PARAM_ANIMATED) edit_key(time, [&](AnimKeyC* key) { write_key(key, value_); });
  return notify(time);
}

template <class Value, class Increment>
void RangedParameterT<Value, Increment>::get_value(int32_t time, Value* out) const {
  if (!out) return;
  if (!reads_keys()) {
    *out = value_;
    return;
  }
  evaluate_as(get_controller(), time, out);
  // Clamped again after evaluation, because `set_min_max` leaves existing keys alone and they may
  // lie outside a range that was narrowed later.
  if (get_flags() & PARAM_CLAMP) *out = clamp_to(*out, min_, max_);
}

template <class Value, class Increment>
void RangedParameterT<Value, Increment>::copy_from(const EditObjectC* source, bool restore) {
  // The cast is unchecked, so the source must be the same kind of parameter.
  const auto* other = static_cast<const RangedParameterT*>(source);
  copy_base(other, restore, true);
  value_ = other->value_;
  min_ = other->min_;
  max_ = other->max_;
  increment_ = other->increment_;
}

template <class Value, class Increment>
void RangedParameterT<Value, Increment>::save_chunks(ChunkWriterC* writer,
                                                     uint32_t value_chunk) {
  // The base chunk carries the flags, and with them the clamp bit. The order of the fields below
  // must match `load_chunk`.
  save_base(writer, true);
  writer->begin_chunk(value_chunk, 1);
  write_value(writer, value_);
  write_fields(writer, increment_);
  write_value(writer, min_);
  write_value(writer, max_);
  writer->end_chunk();
}

template <class Value, class Increment>
int32_t RangedParameterT<Value, Increment>::load_chunk(ChunkReaderC* reader,
                                                       uint32_t value_chunk) {
  // Another version is passed over and counts as success, so the fields keep their present values.
  if (reader->get_chunk_version() != 1) return CHUNK_OK;
  const uint32_t id = reader->get_chunk_id();
  if (id == CHUNK_BASE) return load_base(reader, true);
  if (id != value_chunk) return CHUNK_OK;
  // Each read runs only if the one before succeeded; after a failure the fields already read keep
  // their new values. The clamp bit is not derived from these bounds but comes with the flags of
  // the base chunk.
  int32_t status = read_value(reader, &value_);
  if (status == CHUNK_OK) status = read_fields(reader, &increment_);
  if (status == CHUNK_OK) status = read_value(reader, &min_);
  if (status == CHUNK_OK) status = read_value(reader, &max_);
  return status;
}

template <class Value, class Increment>
void RangedParameterT<Value, Increment>::init_value(const Value& value, const Value& min,
                                                    const Value& max, Increment increment) {
  value_ = value;
  increment_ = increment;
  // Must come before the clamp, since it decides the flag tested next. A value of 5 with range 0
  // to 1 becomes 1; with range 0 to 0 it stays 5.
  set_min_max(min, max);
  if (get_flags() & PARAM_CLAMP) value_ = clamp_to(value_, min_, max_);
}

// The template's bodies are in this source file, so each value type used elsewhere must be
// instantiated here. A new type also needs overloads of `clamp_to`, `same`, `to_floats`,
// `evaluate_as`, `read_value` and `write_value`.
template class RangedParameterT<int32_t, int32_t>;
template class RangedParameterT<float, float>;
template class RangedParameterT<Vec2C, float>;
template class RangedParameterT<Vec3C, float>;

// IntParameterC

IntParameterC::IntParameterC() : RangedParameterT(CONTROLLER_INT, 1) {}

IntParameterC::IntParameterC(EditObjectC* original) : RangedParameterT(original) {}

// The constructor brings the controller, `init` the identity and flags, `init_value` the range and
// value. The group's pointer is only stored; nothing here adds the parameter to the group.
IntParameterC* IntParameterC::create(ParamGroupC* parent, const char* name, int32_t value,
                                     int32_t id, int32_t style, bool animatable, int32_t min,
                                     int32_t max, int32_t increment) {
  auto* parameter = new IntParameterC;
  parameter->init(parent, name, id, style, animatable);
  parameter->init_value(value, min, max, increment);
  return parameter;
}

// A blank object of the same class with its own controller, but no name, group or range until
// `copy`, `restore` or `load` fills it.
DataObjectC* IntParameterC::create() const { return new IntParameterC; }

EditObjectC* IntParameterC::create_linked(EditObjectC* original) const {
  return new IntParameterC(original);
}

void IntParameterC::copy(const EditObjectC* source) {
  copy_from(source, false);
  // The labels are outside what the template copies, so `copy` and `restore` each take them over
  // here as separate strings.
  labels_ = static_cast<const IntParameterC*>(source)->labels_;
}

void IntParameterC::restore(const EditObjectC* source) {
  copy_from(source, true);
  labels_ = static_cast<const IntParameterC*>(source)->labels_;
}

int32_t IntParameterC::save(ChunkWriterC* writer) {
  save_chunks(writer, CHUNK_INT);
  for (const LabelC& label : labels_) {
    writer->begin_chunk(CHUNK_LABEL, 1);
    writer->write_name(label.text.c_str());
    write_fields(writer, label.value);
    writer->end_chunk();
  }
  // Results of the single writes are not checked on the way; the writer's status answers for the
  // whole save.
  return writer->get_status();
}

int32_t IntParameterC::load(ChunkReaderC* reader) {
  return read_chunks(reader, [&]() -> int32_t {
    // Label chunks are taken out first, because `load_chunk` would pass over their id unread.
    if (reader->get_chunk_id() != CHUNK_LABEL) return load_chunk(reader, CHUNK_INT);
    if (reader->get_chunk_version() != 1) return CHUNK_OK;
    char text[NAME_BUFFER_SIZE];
    int32_t value = 0;
    int32_t status = reader->read_string(text, sizeof text);
    if (status == CHUNK_OK) status = read_fields(reader, &value);
    // Going through `add_label` keeps the list sorted whatever the order in the data. Labels
    // already present stay, and one with the same value gets the loaded text.
    if (status == CHUNK_OK) add_label(value, text);
    return status;
  });
}

int32_t IntParameterC::get_type() const { return PARAM_INT; }

void IntParameterC::clear_labels() { labels_.clear(); }

void IntParameterC::set_label(int32_t value, const std::string& text) {
  // Binary search for the first label not below `value`. With labels 1, 3 and 7, a 5 is inserted
  // before 7, while a 3 finds its own label and has the text replaced.
  auto place = std::lower_bound(labels_.begin(), labels_.end(), value,
                                [](const LabelC& label, int32_t v) { return label.value < v; });
  // The end must be ruled out first, as there is no label there to compare.
  if (place != labels_.end() && place->value == value) {
    place->text = text;
  } else {
    labels_.insert(place, LabelC{value, text});
  }
}

void IntParameterC::add_label(int32_t value, const char* text) {
  set_label(value, text ? text : "");
}

int32_t IntParameterC::get_label_count() const { return int32_t(labels_.size()); }

// The index is a position in sorted order, not a value: with labels 1, 3 and 7, index 1 is the
// label of 3. The pointer holds only until the labels change.
const char* IntParameterC::get_label_text(int32_t index) const {
  return index >= 0 && size_t(index) < labels_.size() ? labels_[size_t(index)].text.c_str() : "";
}

int32_t IntParameterC::get_label_value(int32_t index) const {
  // A label may itself have the value 0, so check the index against `get_label_count` to tell the
  // two apart.
  return index >= 0 && size_t(index) < labels_.size() ? labels_[size_t(index)].value : 0;
}

void IntParameterC::remove_label(int32_t value) {
  std::erase_if(labels_, [&](const LabelC& label) { return label.value == value; });
}

// FloatParameterC, Vec2ParameterC, Vec3ParameterC

FloatParameterC::FloatParameterC() : RangedParameterT(CONTROLLER_FLOAT, 0.01f) {}

FloatParameterC::FloatParameterC(EditObjectC* original) : RangedParameterT(original) {}

FloatParameterC* FloatParameterC::create(ParamGroupC* parent, const char* name, float value,
                                         int32_t id, int32_t style, bool animatable, float min,
                                         float max, float increment) {
  auto* parameter = new FloatParameterC;
  parameter->init(parent, name, id, style, animatable);
  parameter->init_value(value, min, max, increment);
  return parameter;
}

DataObjectC* FloatParameterC::create() const { return new FloatParameterC; }

EditObjectC* FloatParameterC::create_linked(EditObjectC* original) const {
  return new FloatParameterC(original);
}

// Keeps its own controller and takes over the source's keys, whereas `restore` takes the
// controller pointer itself.
void FloatParameterC::copy(const EditObjectC* source) { copy_from(source, false); }

void FloatParameterC::restore(const EditObjectC* source) { copy_from(source, true); }

int32_t FloatParameterC::save(ChunkWriterC* writer) {
  save_chunks(writer, CHUNK_FLOAT);
  return writer->get_status();
}

int32_t FloatParameterC::load(ChunkReaderC* reader) {
  // The id must be the one `save` uses; with another, the value chunk would be skipped and the
  // load could still succeed.
  return read_chunks(reader, [&] { return load_chunk(reader, CHUNK_FLOAT); });
}

int32_t FloatParameterC::get_type() const { return PARAM_FLOAT; }

Vec2ParameterC::Vec2ParameterC() : RangedParameterT(CONTROLLER_VEC2, 0.01f) {}

Vec2ParameterC::Vec2ParameterC(EditObjectC* original) : RangedParameterT(original) {}

Vec2ParameterC* Vec2ParameterC::create(ParamGroupC* parent, const char* name, const Vec2C& value,
                                       int32_t id, int32_t style, bool animatable,
                                       const Vec2C& min, const Vec2C& max, float increment) {
  auto* parameter = new Vec2ParameterC;
  parameter->init(parent, name, id, style, animatable);
  // Each component is clamped on its own: (5, -1) within (0, 0) to (1, 1) becomes (1, 0).
  parameter->init_value(value, min, max, increment);
  return parameter;
}

DataObjectC* Vec2ParameterC::create() const { return new Vec2ParameterC; }

EditObjectC* Vec2ParameterC::create_linked(EditObjectC* original) const {
  return new Vec2ParameterC(original);
}

void Vec2ParameterC::copy(const EditObjectC* source) { copy_from(source, false); }

void Vec2ParameterC::restore(const EditObjectC* source) { copy_from(source, true); }

int32_t Vec2ParameterC::save(ChunkWriterC* writer) {
  save_chunks(writer, CHUNK_VEC2);
  return writer->get_status();
}

int32_t Vec2ParameterC::load(ChunkReaderC* reader) {
  return read_chunks(reader, [&] { return load_chunk(reader, CHUNK_VEC2); });
}

int32_t Vec2ParameterC::get_type() const { return PARAM_VEC2; }

Vec3ParameterC::Vec3ParameterC() : RangedParameterT(CONTROLLER_VEC3, 0.01f) {}

Vec3ParameterC::Vec3ParameterC(EditObjectC* original) : RangedParameterT(original) {}

Vec3ParameterC* Vec3ParameterC::create(ParamGroupC* parent, const char* name, const Vec3C& value,
                                       int32_t id, int32_t style, bool animatable,
                                       const Vec3C& min, const Vec3C& max, float increment) {
  auto* parameter = new Vec3ParameterC;
  parameter->init(parent, name, id, style, animatable);
  parameter->init_value(value, min, max, increment);
  return parameter;
}

DataObjectC* Vec3ParameterC::create() const { return new Vec3ParameterC; }

EditObjectC* Vec3ParameterC::create_linked(EditObjectC* original) const {
  // Not usable on its own yet: it has no controller or range until `restore` is called on it.
  return new Vec3ParameterC(original);
}

void Vec3ParameterC::copy(const EditObjectC* source) { copy_from(source, false); }

void Vec3ParameterC::restore(const EditObjectC* source) { copy_from(source, true); }

int32_t Vec3ParameterC::save(ChunkWriterC* writer) {
  save_chunks(writer, CHUNK_VEC3);
  return writer->get_status();
}

int32_t Vec3ParameterC::load(ChunkReaderC* reader) {
  return read_chunks(reader, [&] { return load_chunk(reader, CHUNK_VEC3); });
}

int32_t Vec3ParameterC::get_type() const { return PARAM_VEC3; }

// ColorParameterC

ColorParameterC::ColorParameterC() { set_controller(AnimControllerC::create(CONTROLLER_COLOR)); }

ColorParameterC::ColorParameterC(EditObjectC* original) : ParameterC(original) {}

ColorParameterC* ColorParameterC::create(ParamGroupC* parent, const char* name,
                                         const RgbaC& color, int32_t id, int32_t style,
                                         bool animatable) {
  auto* parameter = new ColorParameterC;
  parameter->init(parent, name, id, style, animatable);
  // Set directly, so no key is made and the group is not told.
  parameter->color_ = color;
  return parameter;
}

DataObjectC* ColorParameterC::create() const { return new ColorParameterC; }

EditObjectC* ColorParameterC::create_linked(EditObjectC* original) const {
  return new ColorParameterC(original);
}

void ColorParameterC::copy(const EditObjectC* source) {
  copy_base(static_cast<const ParameterC*>(source), false, true);
  color_ = static_cast<const ColorParameterC*>(source)->color_;
}

void ColorParameterC::restore(const EditObjectC* source) {
  // Only the `restore` argument differs from `copy`: here the source's group and controller
  // pointer are taken as well.
  copy_base(static_cast<const ParameterC*>(source), true, true);
  color_ = static_cast<const ColorParameterC*>(source)->color_;
}

int32_t ColorParameterC::save(ChunkWriterC* writer) {
  save_base(writer, true);
  writer->begin_chunk(CHUNK_COLOR, 1);
  write_rgba(writer, color_);
  writer->end_chunk();
  return writer->get_status();
}

int32_t ColorParameterC::load(ChunkReaderC* reader) {
  return read_chunks(reader, [&]() -> int32_t {
    // Tested before the id, so it covers both chunks, the base chunk included.
    if (reader->get_chunk_version() != 1) return CHUNK_OK;
    switch (reader->get_chunk_id()) {
      case CHUNK_BASE:
        return load_base(reader, true);
      case CHUNK_COLOR:
        return read_rgba(reader, &color_);
      default:
        return CHUNK_OK;
    }
  });
}

int32_t ColorParameterC::get_type() const { return PARAM_COLOR; }

float ColorParameterC::get_increment() const { return 1.0f / 256.0f; }

bool ColorParameterC::get_min_max(float* min, float* max) const {
  // Both arrays need room for four floats, one per channel; a null one is skipped.
  if (min) std::fill_n(min, 4, 0.0f);
  if (max) std::fill_n(max, 4, 1.0f);
  return true;
}

int32_t ColorParameterC::set_value(int32_t time, const RgbaC* color) {
  if (!color) return 0;
  // Colours are limited whatever PARAM_CLAMP says: a red of 1.5 is stored as 1, and a NaN channel
  // as 0.
  color_ = clamp_unit(*color);
  if (get_flags() & PARAM_ANIMATED) edit_key(time, [&](AnimKeyC* key) { write_key(key, color_); });
  return notify(time);
}

void ColorParameterC::get_value(int32_t time, RgbaC* out) const {
  if (!out) return;
  // Past this test the controller is known to exist, so it is used below without a null check.
  if (!reads_keys()) {
    *out = color_;
    return;
  }
  // The evaluated colour is limited once more on the next line, as nothing here ensures that the
  // controller's result lies within 0 to 1.
  get_controller()->eval_color(out, time);
  *out = clamp_unit(*out);
}
