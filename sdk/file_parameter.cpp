/*
 * Implements a text parameter and a file-reference parameter on top of the common parameter base.
 * A file reference has two sources: the controller's keys while `reads_keys()` holds, and
 * otherwise the static file, offset and scale. Setters write to a key or to the static fields and
 * then notify, while getters choose between the same two sources. Saving stores the file as a list
 * position, so after loading the pointer is usable only once the reader's patches have been
 * applied.
 */
#include "sdk/file_parameter.hpp"

#include <algorithm>
#include <cstring>

#include "sdk/chunk_fields.hpp"
#include "sdk/chunk_values.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/importable.hpp"

namespace {

// `save` and `load` must agree on these ids: a chunk with an id that `load` does not know is
// passed over as success, so a mismatch loses data without an error.
constexpr uint32_t CHUNK_BASE = 0x1000;
constexpr uint32_t CHUNK_TEXT = 0x7000;
constexpr uint32_t CHUNK_FILE = 0x8000;
constexpr uint32_t CHUNK_FILE_TIME = 0x8001;
constexpr uint32_t CHUNK_FILE_KEYS = 0x8002;

}  // namespace

// TextParameterC

TextParameterC* TextParameterC::create(ParamGroupC* parent, const char* name, const char* text,
                                       int32_t id, int32_t style) {
  auto* parameter = new TextParameterC;
  parameter->init(parent, name, id, style, false);
  // Assigned directly instead of through `set_value`, so creating a parameter sends no
  // notification.
  parameter->text_ = text ? text : "";
  return parameter;
}

DataObjectC* TextParameterC::create() const { return new TextParameterC; }

EditObjectC* TextParameterC::create_linked(EditObjectC* original) const {
  return new TextParameterC(original);
}

void TextParameterC::copy(const EditObjectC* source) {
  copy_base(static_cast<const ParameterC*>(source), false, false);
  text_ = static_cast<const TextParameterC*>(source)->text_;
}

void TextParameterC::restore(const EditObjectC* source) {
  copy_base(static_cast<const ParameterC*>(source), true, false);
  text_ = static_cast<const TextParameterC*>(source)->text_;
}

int32_t TextParameterC::save(ChunkWriterC* writer) {
  save_base(writer, false);
  writer->begin_chunk(CHUNK_TEXT, 1);
  // The cut to 1024 characters makes the text fit, with its terminator, into the 1025-byte buffer
  // that `load` reads into.
  writer->write_string(text_.substr(0, TEXT_MAX_LENGTH).c_str());
  writer->end_chunk();
  return writer->get_status();
}

int32_t TextParameterC::load(ChunkReaderC* reader) {
  return read_chunks(reader, [&]() -> int32_t {
    // A chunk of another version counts as success and is left unread, so the fields it would have
    // set keep their values.
    if (reader->get_chunk_version() != 1) return CHUNK_OK;
    switch (reader->get_chunk_id()) {
      case CHUNK_BASE:
        return load_base(reader, false);
      case CHUNK_TEXT: {
        char text[TEXT_MAX_LENGTH + 1];
        const int32_t status = reader->read_string(text, sizeof text);
        // The text is replaced only after a successful read; a failed one leaves the old text in
        // place.
        if (status == CHUNK_OK) text_ = text;
        return status;
      }
      default:
        return CHUNK_OK;
    }
  });
}

int32_t TextParameterC::get_type() const { return PARAM_TEXT; }

int32_t TextParameterC::set_value(int32_t time, const char* text) {
  text_ = text ? text : "";
  return notify(time);
}

const char* TextParameterC::get_value(int32_t, char* out, int32_t size) const {
  if (out && size > 0) {
    // The test for a positive size keeps `size - 1` from wrapping around. With the text "hello",
    // size 4 gives "hel" and one zero byte, and size 8 gives all five characters and three zero
    // bytes.
    const size_t count = std::min(text_.size(), size_t(size) - 1);
    std::memcpy(out, text_.data(), count);
    std::memset(out + count, 0, size_t(size) - count);
  }
  // The pointer refers to the parameter's own storage and is valid only until the text next
  // changes or the parameter is destroyed.
  return text_.c_str();
}

// FileParameterC

FileParameterC::FileParameterC() {
  add_flags(PARAM_FILE_FLAG);
  set_controller(AnimControllerC::create(CONTROLLER_FILE));
}

// A linked copy gets no controller, which is why `save` and `load` test for one before using it.
FileParameterC::FileParameterC(EditObjectC* original) : ParameterC(original) {
  add_flags(PARAM_FILE_FLAG);
}

FileParameterC* FileParameterC::create(ParamGroupC* parent, const char* name,
                                       const ClassKindC& filter_kind,
                                       const ClassUidC& filter_uid, int32_t id, int32_t style,
                                       bool animatable) {
  auto* parameter = new FileParameterC;
  parameter->init(parent, name, id, style, animatable);
  parameter->add_flags(PARAM_FILE_FLAG);
  parameter->filter_kind_ = filter_kind;
  parameter->filter_uid_ = filter_uid;
  return parameter;
}

DataObjectC* FileParameterC::create() const { return new FileParameterC; }

EditObjectC* FileParameterC::create_linked(EditObjectC* original) const {
  return new FileParameterC(original);
}

void FileParameterC::copy(const EditObjectC* source) {
  const auto* other = static_cast<const FileParameterC*>(source);
  copy_base(other, false, false);
  file_ = other->file_;
  filter_kind_ = other->filter_kind_;
  filter_uid_ = other->filter_uid_;
  offset_ = other->offset_;
  scale_ = other->scale_;
}

void FileParameterC::restore(const EditObjectC* source) {
  copy(source);
  // A snapshot thus refers to the same parent as the object it was taken from.
  set_parent(static_cast<const FileParameterC*>(source)->get_parent());
}

int32_t FileParameterC::save(ChunkWriterC* writer) {
  save_base(writer, false);
  AnimControllerC* controller = get_controller();
  // A controller without keys writes no chunk. `load` goes by chunk id, so an absent chunk simply
  // leaves that part of the parameter as it was.
  if (controller && controller->get_key_count() > 0) {
    writer->begin_chunk(CHUNK_FILE_KEYS, 1);
    controller->save(writer);
    writer->end_chunk();
  }
  // Filter, offset and scale are written only together with a static file; without one, the
  // loading parameter keeps those it already has.
  if (file_) {
    writer->begin_chunk(CHUNK_FILE, 1);
    // The tag must hold the handle's position in the import list before saving starts. A tag still
    // at -1 is written as 0xFFFFFFFF and read back as -1.
    write_fields(writer, uint32_t(file_->get_tag()), filter_kind_.get_value());
    write_class_uid(writer, filter_uid_);
    writer->end_chunk();
    writer->begin_chunk(CHUNK_FILE_TIME, 1);
    write_fields(writer, offset_, scale_);
    writer->end_chunk();
  }
  return writer->get_status();
}

int32_t FileParameterC::load(ChunkReaderC* reader) {
  return read_chunks(reader, [&]() -> int32_t {
    if (reader->get_chunk_version() != 1) return CHUNK_OK;
    switch (reader->get_chunk_id()) {
      case CHUNK_BASE:
        return load_base(reader, false);
      case CHUNK_FILE: {
        uint32_t index = 0, kind = 0;
        int32_t status = read_fields(reader, &index);
        if (status != CHUNK_OK) return status;
        // The reader is given the address of `file_`, not a handle, so the parameter must stay
        // alive and in place until the patches are applied.
        reader->add_patch(&file_, int32_t(index));
        status = read_fields(reader, &kind);
        if (status == CHUNK_OK) filter_kind_ = ClassKindC(kind);
        if (status == CHUNK_OK) status = read_class_uid(reader, &filter_uid_);
        return status;
      }
      case CHUNK_FILE_TIME:
        return read_fields(reader, &offset_, &scale_);
      case CHUNK_FILE_KEYS:
        return get_controller() ? get_controller()->load(reader) : CHUNK_OK;
      default:
        return CHUNK_OK;
    }
  });
}

int32_t FileParameterC::get_type() const { return PARAM_FILE; }

// A null filter kind or identifier matches everything, and when both are set both must match. A
// null file, or a handle without an importable, is refused even when there is no filter.
bool FileParameterC::accepts(const FileHandleC* file) const {
  const ImportableC* importable = file ? file->get_importable() : nullptr;
  if (!importable) return false;
  if (!(filter_uid_ == CLASS_UID_NULL) && !(filter_uid_ == importable->get_class_uid())) {
    return false;
  }
  return filter_kind_ == CLASS_KIND_NULL || filter_kind_ == importable->get_class_kind();
}

int32_t FileParameterC::set_value(int32_t time, FileHandleC* file) {
  // A refused file clears the static reference; the previous one is not kept. The static reference
  // is written even when a key was edited too, and it is what the getters return when the keys do
  // not give the values.
  FileHandleC* accepted = accepts(file) ? file : nullptr;
  if (get_flags() & PARAM_ANIMATED) {
    edit_key(time, [&](AnimKeyC* key) {
      // The test for a file key guards the unchecked downcast.
      if (key->is_file_key()) static_cast<FileRefKeyC*>(key)->set_file(file);
    });
  }
  file_ = accepted;
  return notify(time);
}

void FileParameterC::get_value(int32_t time, FileHandleC** file, int32_t* file_time) const {
  if (reads_keys()) {
    get_controller()->get_file_value(file, file_time, time);
    return;
  }
  if (file) *file = file_;
  // The sum is made in 64 bits, so a large time plus a large offset cannot overflow. Time 101,
  // offset 20 and scale 0.5 give 60.5, which is truncated to 60.
  if (file_time) *file_time = truncate_to_int(float(int64_t(time) + offset_) * scale_);
}

FileHandleC* FileParameterC::get_file(int32_t time) const {
  FileHandleC* file = nullptr;
  get_value(time, &file, nullptr);
  return file;
}

ClassKindC FileParameterC::get_filter_kind() const { return filter_kind_; }

ClassUidC FileParameterC::get_filter_uid() const { return filter_uid_; }

void FileParameterC::set_filter_kind(const ClassKindC& kind) { filter_kind_ = kind; }

void FileParameterC::set_filter_uid(const ClassUidC& uid) { filter_uid_ = uid; }

int32_t FileParameterC::set_time_offset(int32_t time, int32_t offset) {
  // The flag is tested first so that `edit_key`, which can make a key, runs only on an animated
  // parameter. If it reports failure, the static offset takes the value instead.
  const bool keyed = (get_flags() & PARAM_ANIMATED) && edit_key(time, [&](AnimKeyC* key) {
    if (key->is_file_key()) static_cast<FileRefKeyC*>(key)->set_time_offset(offset);
  });
  if (!keyed) offset_ = offset;
  return notify(time);
}

int32_t FileParameterC::set_time_scale(int32_t time, float scale) {
  const bool keyed = (get_flags() & PARAM_ANIMATED) && edit_key(time, [&](AnimKeyC* key) {
    if (key->is_file_key()) static_cast<FileRefKeyC*>(key)->set_time_scale(scale);
  });
  if (!keyed) scale_ = scale;
  return notify(time);
}

// A null result has two meanings: the static fields apply, or the keys apply but no file key is in
// effect. Callers that need to tell them apart test `reads_keys()` themselves.
const FileRefKeyC* FileParameterC::key_in_effect(int32_t time) const {
  if (!reads_keys()) return nullptr;
  const AnimKeyC* key = get_controller()->get_key_in_effect(time);
  return key && key->is_file_key() ? static_cast<const FileRefKeyC*>(key) : nullptr;
}

int32_t FileParameterC::get_time_offset(int32_t time) const {
  if (!reads_keys()) return offset_;
  const FileRefKeyC* key = key_in_effect(time);
  // With keys but none in effect, the answer is the neutral offset 0 and not the static one;
  // `get_time_scale` likewise gives 1.
  return key ? key->get_time_offset() : 0;
}

float FileParameterC::get_time_scale(int32_t time) const {
  if (!reads_keys()) return scale_;
  const FileRefKeyC* key = key_in_effect(time);
  return key ? key->get_time_scale() : 1.0f;
}

int32_t FileParameterC::get_duration(int32_t time, TimeBaseC* time_base) const {
  FileHandleC* file = file_;
  float scale = scale_;
  if (reads_keys()) {
    const FileRefKeyC* key = key_in_effect(time);
    if (!key) return -1;
    file = key->get_file();
    scale = key->get_time_scale();
  }
  ImportableC* importable = file ? file->get_importable() : nullptr;
  if (!importable || scale == 0.0f) return -1;
  // A scale of 2 plays the file twice as fast, so a duration of 300 becomes 150; a scale of 0.5
  // makes it 600. The test above keeps a scale of 0 from reaching the division.
  return truncate_to_int(float(importable->get_duration(time_base)) / scale);
}

float FileParameterC::get_start_frame(int32_t time, TimeBaseC* time_base) const {
  const FileHandleC* file = get_file(time);
  ImportableC* importable = file ? file->get_importable() : nullptr;
  return importable ? importable->get_start_frame(time_base) : 0.0f;
}

float FileParameterC::get_end_frame(int32_t time, TimeBaseC* time_base) const {
  const FileHandleC* file = get_file(time);
  ImportableC* importable = file ? file->get_importable() : nullptr;
  return importable ? importable->get_end_frame(time_base) : 0.0f;
}

// While the keys give the values, the static file is not considered even if it is `file`. The
// search stops at the first matching key, so the group is told once however many keys show the
// file.
int32_t FileParameterC::notify_file(FileHandleC* file) {
  if (reads_keys()) {
    const AnimControllerC* controller = get_controller();
    for (int32_t i = 0; i < controller->get_key_count(); ++i) {
      const AnimKeyC* key = controller->get_key(i);
      if (key->is_file_key() && static_cast<const FileRefKeyC*>(key)->get_file() == file) {
        return notify(key->get_time());
      }
    }
    return 0;
  }
  // The null test keeps a parameter without a file from matching a null `file`.
  return file && file == file_ ? notify(0) : 0;
}

// Uses are counted per key and not per distinct file: one file in three keys is raised by three,
// and 3 is returned. The counts add to what the handles already hold, so a fresh tally needs them
// reset first.
int32_t FileParameterC::add_file_uses() {
  int32_t uses = 0;
  auto use = [&](FileHandleC* file) {
    if (!file) return;
    file->inc_use_count();
    ++uses;
  };
  if (reads_keys()) {
    const AnimControllerC* controller = get_controller();
    for (int32_t i = 0; i < controller->get_key_count(); ++i) {
      const AnimKeyC* key = controller->get_key(i);
      if (key->is_file_key()) use(static_cast<const FileRefKeyC*>(key)->get_file());
    }
  } else {
    use(file_);
  }
  return uses;
}
