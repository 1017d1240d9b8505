#pragma once
// The values an effect exposes, read at a time in ticks. A parameter holds a static value
// and, when animated, an animation controller whose keys give the value at any time. After
// every change it tells its group (`notify_parent`), which tells the effect.
//
// `ParameterC` is the base; the numeric types (integer, float, 2D and 3D vector, colour) are
// here, text and file parameters in sdk/file_parameter.hpp.
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/anim_controller.hpp"
#include "sdk/data_object.hpp"
#include "sdk/math2d.hpp"

class ParamGroupC;

// Parameter types (`get_type`).
inline constexpr int32_t PARAM_INT = 1;
inline constexpr int32_t PARAM_FLOAT = 2;
inline constexpr int32_t PARAM_VEC2 = 3;
inline constexpr int32_t PARAM_VEC3 = 4;
inline constexpr int32_t PARAM_COLOR = 5;
inline constexpr int32_t PARAM_TEXT = 6;
inline constexpr int32_t PARAM_FILE = 7;

// Parameter flag bits.
inline constexpr uint32_t PARAM_CONSTRUCTED = 0x80;  // set by every constructor
inline constexpr uint32_t PARAM_ANIMATED = 0x100;    // values come from the controller's keys
inline constexpr uint32_t PARAM_ANIMATABLE = 0x200;
inline constexpr uint32_t PARAM_CLAMP = 0x400;       // values stay within [min, max]
inline constexpr uint32_t PARAM_FILE_FLAG = 0x800;   // set by the file parameter's constructors

// Style words the effects give their placement parameters, for the editors of the authoring
// tool; the SDK stores and copies a style and gives it no meaning.
inline constexpr int32_t PARAM_STYLE_POSITION = 0x81;
inline constexpr int32_t PARAM_STYLE_PIVOT = 0x301;
inline constexpr int32_t PARAM_STYLE_ANGLE = 0x41;
inline constexpr int32_t PARAM_STYLE_SCALE = 0x21;

class ParameterC : public EditObjectC {
 public:
  ParameterC() = default;
  explicit ParameterC(EditObjectC* original) : EditObjectC(original) {}
  // Releases the controller unless this is a linked copy.
  ~ParameterC() override;

  virtual void set_flags(uint32_t flags);
  virtual void add_flags(uint32_t mask);
  virtual void clear_flags(uint32_t mask);
  virtual void toggle_flags(uint32_t mask);
  virtual uint32_t get_flags() const;
  // Stores at least 1. No evaluation reads the rate.
  virtual void set_rate(int32_t rate);
  virtual int32_t get_rate() const;
  virtual int32_t get_type() const = 0;
  virtual void set_name(const char* name);
  virtual const char* get_name() const;
  // Replaces the pointer; the caller handles the old controller.
  virtual void set_controller(AnimControllerC* controller);
  virtual AnimControllerC* get_controller() const;
  // The editing step. The base (text, file, colour) stores nothing and reports 1.
  virtual void set_increment(float increment);
  virtual float get_increment() const;
  // The range as floats, one per component; whether values are clamped to it. The base
  // (text, file) writes nothing and returns false.
  virtual bool get_min_max(float* min, float* max) const;
  virtual void set_id(int32_t id);
  virtual int32_t get_id() const;
  virtual void set_style(int32_t style);
  virtual int32_t get_style() const;
  virtual void set_parent(ParamGroupC* parent);
  virtual ParamGroupC* get_parent() const;

 protected:
  // Stores name, id, style, parent and the flags of a factory (the animatable bit when asked).
  void init(ParamGroupC* parent, const char* name, int32_t id, int32_t style, bool animatable);
  // The base fields of `source`: id, style, flags, rate and name. A restore also takes the
  // source's group and, `with_controller`, its controller itself. A copy keeps its own group
  // (the source's may go before the copy does) and, `with_controller`, copies the source
  // controller's keys into its own.
  void copy_base(const ParameterC* source, bool restore, bool with_controller);
  // The group's answer to this parameter's change at `time`; 0 without a group.
  int32_t notify(int32_t time);
  // Chunk 0x1000: flags and rate, then (when `with_controller`) the controller's chunks.
  void save_base(ChunkWriterC* writer, bool with_controller);
  // The payload of chunk 0x1000; the rate as stored.
  int32_t load_base(ChunkReaderC* reader, bool with_controller);
  // Whether values come from the controller: animated, and the controller has keys.
  bool reads_keys() const;
  // Runs `edit` on the controller's key at `time` (made there when there is none), with the
  // controller and the key bracketed by this parameter's undo recorder. False without a
  // controller.
  template <class Edit>
  bool edit_key(int32_t time, Edit&& edit);

 private:
  int32_t id_ = 0;
  int32_t style_ = 0;
  uint32_t flags_ = PARAM_CONSTRUCTED;
  int32_t rate_ = 60;
  AnimControllerC* controller_ = nullptr;
  std::string name_;
  ParamGroupC* parent_ = nullptr;
};

template <class Edit>
bool ParameterC::edit_key(int32_t time, Edit&& edit) {
  if (!controller_) return false;
  UndoC* recorder = get_undo();
  AnimKeyC* key = controller_->get_key_at(time);
  UndoC* controller_undo = controller_->begin_undo(recorder);
  if (!key) key = controller_->add_key(time);
  UndoC* key_undo = key->begin_undo(recorder);
  edit(key);
  key->set_undo(key_undo);
  controller_->update_tangents();
  controller_->set_undo(controller_undo);
  return true;
}

// The numeric parameters with a range: integer, float and the vectors. `Value` is the value
// and its bounds, `Increment` the editing step.
template <class Value, class Increment>
class RangedParameterT : public ParameterC {
 public:
  void set_increment(float increment) override;
  float get_increment() const override;
  bool get_min_max(float* min, float* max) const override;

  // Stores both bounds; the clamp bit is set when they differ (in any component, exactly)
  // and cleared when they are equal. The current value is left as it is.
  virtual void set_min_max(Value min, Value max);
  virtual const Value& get_min() const;
  virtual const Value& get_max() const;
  // Stores the (clamped) value; when animated, writes it into the key at `time`, made there
  // when there is none. The group's answer to the change.
  virtual int32_t set_value(int32_t time, const Value* value);
  // The controller's value at `time` when animated and keyed (clamped), else the static one.
  virtual void get_value(int32_t time, Value* out) const;

 protected:
  RangedParameterT(int32_t controller_type, Increment increment);
  explicit RangedParameterT(EditObjectC* original);
  // The numeric fields of `source`, which is of this class.
  void copy_value(const RangedParameterT* source);
  // The base chunk, then the value chunk `value_chunk`: value, increment, min, max.
  void save_chunks(ChunkWriterC* writer, uint32_t value_chunk);
  // Reads the chunk just opened when it is the base chunk or the value chunk (version 1);
  // leaves any other unread.
  int32_t load_chunk(ChunkReaderC* reader, uint32_t value_chunk);
  // A factory's steps after the fields: the range, then the value clamped into it.
  void init_value(const Value& value, const Value& min, const Value& max, Increment increment);
  // `copy` (restore false) and `restore` of the base and value fields.
  void copy_from(const EditObjectC* source, bool restore);

 private:
  Value value_{};
  Value min_{};
  Value max_{};
  Increment increment_;
};

class IntParameterC : public RangedParameterT<int32_t, int32_t> {
 public:
  IntParameterC();
  explicit IntParameterC(EditObjectC* original);

  static IntParameterC* create(ParamGroupC* parent, const char* name, int32_t value, int32_t id,
                               int32_t style, bool animatable, int32_t min, int32_t max,
                               int32_t increment);

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // Chunks 0x1000, 0x2000 (value, increment, min, max as i32), then one 0x2001 per label.
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;
  int32_t get_type() const override;

  // Labels name values for display: sorted by value, one per value.
  virtual void clear_labels();
  // Inserts the label at its place, or replaces the text of the label of that value.
  virtual void set_label(int32_t value, const std::string& text);
  virtual void add_label(int32_t value, const char* text);
  virtual int32_t get_label_count() const;
  // Empty text and 0 for an index outside the labels.
  virtual const char* get_label_text(int32_t index) const;
  virtual int32_t get_label_value(int32_t index) const;
  // Removes the label of the value, if there is one.
  virtual void remove_label(int32_t value);

 private:
  struct LabelC {
    int32_t value;
    std::string text;
  };
  std::vector<LabelC> labels_;
};

class FloatParameterC : public RangedParameterT<float, float> {
 public:
  FloatParameterC();
  explicit FloatParameterC(EditObjectC* original);

  static FloatParameterC* create(ParamGroupC* parent, const char* name, float value, int32_t id,
                                 int32_t style, bool animatable, float min, float max,
                                 float increment);

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // Chunks 0x1000, 0x3000 (value, increment, min, max).
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;
  int32_t get_type() const override;
};

class Vec2ParameterC : public RangedParameterT<Vec2C, float> {
 public:
  Vec2ParameterC();
  explicit Vec2ParameterC(EditObjectC* original);

  static Vec2ParameterC* create(ParamGroupC* parent, const char* name, const Vec2C& value,
                                int32_t id, int32_t style, bool animatable, const Vec2C& min,
                                const Vec2C& max, float increment);

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // Chunks 0x1000, 0x4000 (value, increment, min, max).
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;
  int32_t get_type() const override;
};

class Vec3ParameterC : public RangedParameterT<Vec3C, float> {
 public:
  Vec3ParameterC();
  explicit Vec3ParameterC(EditObjectC* original);

  static Vec3ParameterC* create(ParamGroupC* parent, const char* name, const Vec3C& value,
                                int32_t id, int32_t style, bool animatable, const Vec3C& min,
                                const Vec3C& max, float increment);

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // Chunks 0x1000, 0x5000 (value, increment, min, max).
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;
  int32_t get_type() const override;
};

// Colours are always kept within [0, 1] per channel.
class ColorParameterC : public ParameterC {
 public:
  ColorParameterC();
  explicit ColorParameterC(EditObjectC* original);

  // The colour is stored as given, unclamped.
  static ColorParameterC* create(ParamGroupC* parent, const char* name, const RgbaC& color,
                                 int32_t id, int32_t style, bool animatable);

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // Chunks 0x1000, 0x6000 (r, g, b, a).
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;
  int32_t get_type() const override;
  // 1/256.
  float get_increment() const override;
  // Zeros and ones; always true.
  bool get_min_max(float* min, float* max) const override;

  virtual int32_t set_value(int32_t time, const RgbaC* color);
  virtual void get_value(int32_t time, RgbaC* out) const;

 private:
  RgbaC color_{0.0f, 0.0f, 0.0f, 1.0f};
};
