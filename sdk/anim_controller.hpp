#pragma once
// The animation of a parameter: keys sorted by time and the rules that turn them into a value
// at any time in ticks. Numeric controllers hold TCB keys and interpolate them with
// Kochanek-Bartels Hermite curves, lines or steps, eased per key; the file controller holds
// file keys and answers which file is shown at a time and at which local time. All arithmetic
// is single precision; times are i32 ticks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdk/anim_key.hpp"
#include "sdk/data_object.hpp"
#include "sdk/math2d.hpp"

class FileHandleC;

// Controller types: as the numeric parameter types, and file keys.
inline constexpr int32_t CONTROLLER_INT = 1;
inline constexpr int32_t CONTROLLER_FLOAT = 2;
inline constexpr int32_t CONTROLLER_VEC2 = 3;
inline constexpr int32_t CONTROLLER_VEC3 = 4;
inline constexpr int32_t CONTROLLER_COLOR = 5;
inline constexpr int32_t CONTROLLER_FILE = 6;

// Out-of-range types: how times before the first or after the last key are answered. Any
// value other than ORT_REPEAT and ORT_LOOP behaves as ORT_CONSTANT.
inline constexpr int32_t ORT_CONSTANT = 1;
inline constexpr int32_t ORT_REPEAT = 2;
// As ORT_REPEAT, and the tangents at that end run on across the seam.
inline constexpr int32_t ORT_LOOP = 3;

// `value` truncated toward zero; a NaN gives 0 and values beyond the i32 range its ends.
int32_t truncate_to_int(float value);

class AnimControllerC : public EditObjectC {
 public:
  // Type 0, no channels, both out-of-range types ORT_CONSTANT.
  AnimControllerC() = default;
  explicit AnimControllerC(EditObjectC* original) : EditObjectC(original) {}
  ~AnimControllerC() override;

  static AnimControllerC* create(int32_t type);

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // The out-of-range types, channel count, type, and clones of the source's keys in place
  // of this controller's own.
  void copy(const EditObjectC* source) override;
  // The out-of-range types, the type and the source's keys themselves.
  void restore(const EditObjectC* source) override;
  // Chunk 0x1000 (channel count, type, out-of-range types before and after, one byte each),
  // then one chunk per key: 0x2000 for TCB keys, 0x3000 for file keys.
  int32_t save(ChunkWriterC* writer) override;
  // Reads the chunks of the current level, then sorts the keys and computes their tangents.
  // The channel count follows the stored type, so that a stored count never exceeds what
  // the type's values hold. A key of the other kind than the type's (a file key among TCB
  // keys) is kept but gives no values.
  int32_t load(ChunkReaderC* reader) override;

  virtual int32_t get_key_count() const;
  // Null outside 0 .. count - 1.
  virtual AnimKeyC* get_key(int32_t index) const;
  // Takes the key out of the list (the caller takes it back); the undo recorder, if any, is
  // told of it (REMOVED).
  virtual void remove_key(int32_t index);
  // The first key at exactly this time; null when none.
  virtual AnimKeyC* get_key_at(int32_t time) const;
  // A new key at `time` that leaves the value there unchanged: a TCB key holding the current
  // value (flags: step for integers, smooth otherwise), or a file key taking the file and
  // scale of the key in effect. The undo recorder, if any, is told of it (ADDED).
  virtual AnimKeyC* add_key(int32_t time);
  virtual void set_ort_before(int32_t type);
  virtual void set_ort_after(int32_t type);
  virtual int32_t get_ort_before() const;
  virtual int32_t get_ort_after() const;
  // By ascending time; keys of equal times keep their order.
  virtual void sort_keys();
  // Computes the tangents of every smooth key and of the neighbours of smooth keys. One pass
  // reads tangents the previous pass left, so tangents persist in the keys.
  virtual void update_tangents();
  // File controllers: the file shown at `time` and the file's own time then.
  virtual void get_file_value(FileHandleC** file, int32_t* file_time, int32_t time) const;
  virtual void eval_color(RgbaC* out, int32_t time) const;
  virtual void eval_vec3(Vec3C* out, int32_t time) const;
  virtual void eval_vec2(Vec2C* out, int32_t time) const;
  virtual void eval_float(float* out, int32_t time) const;
  // Channel 0 truncated toward zero.
  virtual void eval_int(int32_t* out, int32_t time) const;
  // Writes the channel count of floats: zeros without keys.
  virtual void evaluate(float* out, int32_t time) const;
  // The first and last key's time; 0 without keys.
  virtual int32_t get_start_time() const;
  virtual int32_t get_end_time() const;
  virtual int32_t get_type() const;
  // Also sets the channel count: 0 for types 0 and 6, 1 for 1 and 2, 2 for 3, 3 for 4 and 4
  // for 5; another type leaves it.
  virtual void set_type(int32_t type);
  virtual int32_t get_channel_count() const;

  // The key in effect at `time`: the first key when it is at or after the time, the last
  // when the time is at or after it, otherwise the last key before the time. Null without
  // keys.
  AnimKeyC* get_key_in_effect(int32_t time) const;

 private:
  // Brings `time` into the keys' span for a repeating out-of-range type (with two keys or
  // more); any other time is left as it is.
  int32_t wrap_time(int32_t time) const;
  // `evaluate` into KEY_MAX_CHANNELS floats, whatever the channel count.
  void evaluate_channels(float* out, int32_t time) const;
  // The TCB key at `index`; null for a file key.
  TcbKeyC* tcb(size_t index) const;
  // Tangents of key `current` from its neighbours; `loop` shifts the neighbour across the
  // seam by the keys' span.
  void kochanek_bartels(size_t before, size_t current, size_t after, bool loop);
  void release_keys();

  std::vector<AnimKeyC*> keys_;
  int32_t ort_before_ = ORT_CONSTANT;
  int32_t ort_after_ = ORT_CONSTANT;
  int32_t channels_ = 0;
  int32_t type_ = 0;
};
