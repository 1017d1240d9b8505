#pragma once
// The keys of an animation controller. `AnimKeyC` is a time in ticks and a flag word;
// `TcbKeyC` adds up to four float channels with an in and an out tangent each and the
// shape values of a Kochanek-Bartels curve; `FileRefKeyC` names an imported file with a time
// offset and a time scale. Keys are saved inside the controller's chunks, each with a version
// byte of its own.
#include <cstdint>
#include <vector>

#include "sdk/data_object.hpp"

class FileHandleC;

// Key flag bits.
inline constexpr uint32_t KEY_LINEAR = 2;  // a segment from this key to a linear or step key is a line
inline constexpr uint32_t KEY_SMOOTH = 4;  // tangents come from tension, continuity and bias
inline constexpr uint32_t KEY_STEP = 8;    // the value holds until the next key
inline constexpr uint32_t KEY_FILE = 16;   // written by file keys

// A TCB key has at most this many channels.
inline constexpr int32_t KEY_MAX_CHANNELS = 4;

class AnimKeyC : public EditObjectC {
 public:
  AnimKeyC() = default;
  explicit AnimKeyC(EditObjectC* original) : EditObjectC(original) {}

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // Both take time and flags.
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // Version 2: u8 version, i32 time, u8 flags.
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;

  virtual int32_t get_time() const;
  virtual void set_time(int32_t time);
  virtual void set_flags(uint32_t flags);
  virtual void add_flags(uint32_t mask);
  virtual void clear_flags(uint32_t mask);
  virtual void toggle_flags(uint32_t mask);
  virtual uint32_t get_flags() const;

  // Whether this is a `FileRefKeyC`. The flags come from documents, so they cannot tell.
  bool is_file_key() const { return file_key_; }

 protected:
  // The flag byte as saved: the low byte of the flags without the bit of value 1.
  uint8_t saved_flags() const { return uint8_t(flags_ & 0xFE); }
  void mark_file_key() { file_key_ = true; }

 private:
  uint32_t flags_ = 0;
  int32_t time_ = 0;
  bool file_key_ = false;
};

class TcbKeyC : public AnimKeyC {
 public:
  // Flags 2 and no channels.
  TcbKeyC();
  // Flags 0 and no channels.
  explicit TcbKeyC(EditObjectC* original) : AnimKeyC(original) {}

  // A key with flags 2, time 0 and `channels` channels (cut into 0 .. 4), all values,
  // tangents and shape values 0.
  static TcbKeyC* create(int32_t channels);

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // Both take time, flags, the channel count, the shape values and a copy of the channel
  // data, tangents included.
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // Version 2: u8 version, u8 channel count, the values (the tangents are computed again
  // after loading), i32 time, u8 flags, then ease in, ease out, tension, continuity, bias.
  // Loading keeps the key's own channel count: values stored beyond it are skipped.
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;

  virtual float get_ease_in() const;
  virtual float get_ease_out() const;
  virtual float get_tension() const;
  virtual float get_continuity() const;
  virtual float get_bias() const;
  virtual void set_ease_in(float value);
  virtual void set_ease_out(float value);
  virtual void set_tension(float value);
  virtual void set_continuity(float value);
  virtual void set_bias(float value);
  // Each reads or writes the key's channel count of floats.
  virtual void get_values(float* out) const;
  virtual void set_values(const float* values);
  virtual void get_in_tangent(float* out) const;
  virtual void set_in_tangent(const float* values);
  virtual void get_out_tangent(float* out) const;
  virtual void set_out_tangent(const float* values);

  int32_t get_channel_count() const { return channels_; }
  // The channel data in place: values, in tangents, out tangents, `channels` floats each.
  float* values() { return data_.data(); }
  float* in_tangent() { return data_.data() + channels_; }
  float* out_tangent() { return data_.data() + 2 * channels_; }
  const float* values() const { return data_.data(); }
  const float* in_tangent() const { return data_.data() + channels_; }
  const float* out_tangent() const { return data_.data() + 2 * channels_; }

 private:
  std::vector<float> data_;
  int32_t channels_ = 0;
  float ease_in_ = 0.0f;
  float ease_out_ = 0.0f;
  float tension_ = 0.0f;
  float continuity_ = 0.0f;
  float bias_ = 0.0f;
};

class FileRefKeyC : public AnimKeyC {
 public:
  // Flags 16, no file, offset 0, scale 1.
  FileRefKeyC();
  explicit FileRefKeyC(EditObjectC* original);

  // The factory the controller uses: a key made by the default constructor.
  static FileRefKeyC* create_key();

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // Both take time, flags, file, offset and scale.
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // Version 2: u8 version, i32 time, u8 flags, i32 offset, f32 scale, i32 file index (the
  // handle's tag; -1 for none). Loading registers the file with the reader's patches.
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;

  virtual void set_file(FileHandleC* file);
  virtual FileHandleC* get_file() const;
  virtual void set_time_scale(float scale);
  virtual float get_time_scale() const;
  virtual void set_time_offset(int32_t offset);
  virtual int32_t get_time_offset() const;

 private:
  int32_t offset_ = 0;
  float scale_ = 1.0f;
  FileHandleC* file_ = nullptr;
};
