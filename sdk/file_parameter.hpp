#pragma once
// The parameters that complete the numeric ones: a text, never animated, and a reference to
// an imported file. A file parameter accepts only files whose importable matches its filter
// of class kind and class identifier; its reference can be animated by file keys, each with
// its own time offset and time scale, so that an effect switches files and replays them at a
// shifted and scaled local time.
#include <cstdint>
#include <string>

#include "sdk/class_id.hpp"
#include "sdk/parameter.hpp"

class FileHandleC;
class TimeBaseC;

class TextParameterC : public ParameterC {
 public:
  // Texts are saved cut to this many characters.
  static constexpr uint32_t TEXT_MAX_LENGTH = 1024;

  TextParameterC() = default;
  explicit TextParameterC(EditObjectC* original) : ParameterC(original) {}

  static TextParameterC* create(ParamGroupC* parent, const char* name, const char* text,
                                int32_t id, int32_t style);

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // Both take the base fields and the text.
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // Chunks 0x1000 (flags, rate) and 0x7000 (the text).
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;
  int32_t get_type() const override;

  // Replaces the text; the time is ignored. The group's answer to the change.
  virtual int32_t set_value(int32_t time, const char* text);
  // Copies the text into `out` (when not null) as far as `size - 1` characters, terminated
  // and zero-padded to `size` bytes. Returns the whole text.
  virtual const char* get_value(int32_t time, char* out, int32_t size) const;

 private:
  std::string text_;
};

class FileParameterC : public ParameterC {
 public:
  // With a file controller.
  FileParameterC();
  // No controller, no file, no filter.
  explicit FileParameterC(EditObjectC* original);

  static FileParameterC* create(ParamGroupC* parent, const char* name,
                                const ClassKindC& filter_kind, const ClassUidC& filter_uid,
                                int32_t id, int32_t style, bool animatable);

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // Both take the base fields, the file, the filter, offset and scale; each parameter keeps
  // its own controller.
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // Chunks 0x1000 (flags, rate), 0x8002 (the controller, when it has keys), then with a
  // static file 0x8000 (file index from the handle's tag, filter kind and class) and 0x8001
  // (offset, scale). Loading registers the file with the reader's patches.
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;
  int32_t get_type() const override;

  // The static file becomes `file` when its importable passes the filter, else null; when
  // animated, the key at `time` (made there when there is none) gets `file` as given.
  virtual int32_t set_value(int32_t time, FileHandleC* file);
  // The file shown at `time` and its own time then: from the keys when animated and keyed,
  // else the static file at (time + offset) * scale.
  virtual void get_value(int32_t time, FileHandleC** file, int32_t* file_time) const;
  virtual FileHandleC* get_file(int32_t time) const;
  virtual ClassKindC get_filter_kind() const;
  virtual ClassUidC get_filter_uid() const;
  virtual void set_filter_kind(const ClassKindC& kind);
  virtual void set_filter_uid(const ClassUidC& uid);
  // Animated: the key at `time` (made there when there is none) gets the value; otherwise
  // the static one. The group's answer to the change.
  virtual int32_t set_time_offset(int32_t time, int32_t offset);
  virtual int32_t set_time_scale(int32_t time, float scale);
  // The value of the key in effect at `time`, or the static one.
  virtual int32_t get_time_offset(int32_t time) const;
  virtual float get_time_scale(int32_t time) const;
  // The duration of the file in effect divided by the scale in effect, truncated; -1 when
  // there is no file, no importable or a scale of 0.
  virtual int32_t get_duration(int32_t time, TimeBaseC* time_base) const;
  // The importable's first and last frame for the file at `time`; 0 when there is none.
  virtual float get_start_frame(int32_t time, TimeBaseC* time_base) const;
  virtual float get_end_frame(int32_t time, TimeBaseC* time_base) const;
  // Tells the group that `file` changed, at the time of the first key showing it (animated)
  // or at 0 when it is the static file; 0 otherwise.
  virtual int32_t notify_file(FileHandleC* file);
  // Counts a use of every file referred to: each key's when animated and keyed, else the
  // static one. The number of uses counted.
  virtual int32_t add_file_uses();

 private:
  bool accepts(const FileHandleC* file) const;
  // The file key in effect at `time` when the keys give the values; null otherwise.
  const FileRefKeyC* key_in_effect(int32_t time) const;

  FileHandleC* file_ = nullptr;
  ClassKindC filter_kind_ = CLASS_KIND_NULL;
  ClassUidC filter_uid_ = CLASS_UID_NULL;
  int32_t offset_ = 0;
  float scale_ = 1.0f;
};
