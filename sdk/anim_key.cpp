/*
 * Holds the data of single keys and their stored form: time and flags in the base, curve values
 * and shaping numbers in one derived key, a file with its time mapping in the other. Saving puts a
 * version byte first, and loading branches on it, so field order in each save and load pair must
 * stay in step. Tangents are not written, which is why the controller recomputes them after
 * loading. Copying goes through the base class first, then adds the derived fields.
 */
#include "sdk/anim_key.hpp"

#include <algorithm>

#include "sdk/chunk_fields.hpp"
#include "sdk/file_handle.hpp"

namespace {

constexpr uint8_t KEY_VERSION = 2;

}  // namespace

// AnimKeyC

DataObjectC* AnimKeyC::create() const { return new AnimKeyC; }

EditObjectC* AnimKeyC::create_linked(EditObjectC* original) const {
  return new AnimKeyC(original);
}

void AnimKeyC::copy(const EditObjectC* source) {
  const auto* other = static_cast<const AnimKeyC*>(source);
  time_ = other->time_;
  flags_ = other->flags_;
}

// The qualified name bypasses virtual dispatch, so the base fields alone are taken even when the
// object is a derived key.
void AnimKeyC::restore(const EditObjectC* source) { AnimKeyC::copy(source); }

int32_t AnimKeyC::save(ChunkWriterC* writer) {
  return write_fields(writer, KEY_VERSION, time_, saved_flags());
}

int32_t AnimKeyC::load(ChunkReaderC* reader) {
  uint8_t version = 0;
  int32_t status = read_fields(reader, &version);
  if (status != CHUNK_OK) return status;
  // Version 1 has a channel count and that many floats ahead of the time. They are skipped, 12
  // bytes for a count of 3, to reach the fields shared with version 2.
  if (version == 1) {
    uint8_t count = 0;
    status = read_fields(reader, &count);
    if (status == CHUNK_OK) status = skip_bytes(reader, count * 4u);
    if (status != CHUNK_OK) return status;
  } else if (version != 2) {
    // An unknown version leaves the key as it was and is not an error.
    return CHUNK_OK;
  }
  uint8_t flags = 0;
  status = read_fields(reader, &time_, &flags);
  if (status == CHUNK_OK) flags_ = flags;
  return status;
}

int32_t AnimKeyC::get_time() const { return time_; }

void AnimKeyC::set_time(int32_t time) { time_ = time; }

void AnimKeyC::set_flags(uint32_t flags) { flags_ = flags; }

void AnimKeyC::add_flags(uint32_t mask) { flags_ |= mask; }

void AnimKeyC::clear_flags(uint32_t mask) { flags_ &= ~mask; }

void AnimKeyC::toggle_flags(uint32_t mask) { flags_ ^= mask; }

uint32_t AnimKeyC::get_flags() const { return flags_; }

// TcbKeyC

TcbKeyC::TcbKeyC() { set_flags(KEY_LINEAR); }

TcbKeyC* TcbKeyC::create(int32_t channels) {
  auto* key = new TcbKeyC;
  // The clamp bounds the storage and also turns a negative count into 0. Three floats per channel
  // make room for the value and both tangents, so 2 channels take 6 floats, starting at zero.
  key->channels_ = std::clamp(channels, 0, KEY_MAX_CHANNELS);
  key->data_.assign(3 * size_t(key->channels_), 0.0f);
  return key;
}

DataObjectC* TcbKeyC::create() const { return new TcbKeyC; }

EditObjectC* TcbKeyC::create_linked(EditObjectC* original) const {
  return new TcbKeyC(original);
}

void TcbKeyC::copy(const EditObjectC* source) {
  AnimKeyC::copy(source);
  const auto* other = static_cast<const TcbKeyC*>(source);
  // The count and the data have to change together, since the accessors below copy channels_
  // floats at a time.
  channels_ = other->channels_;
  data_ = other->data_;
  ease_in_ = other->ease_in_;
  ease_out_ = other->ease_out_;
  tension_ = other->tension_;
  continuity_ = other->continuity_;
  bias_ = other->bias_;
}

void TcbKeyC::restore(const EditObjectC* source) { TcbKeyC::copy(source); }

int32_t TcbKeyC::save(ChunkWriterC* writer) {
  write_fields(writer, KEY_VERSION, uint8_t(channels_));
  writer->write(values(), uint32_t(channels_ * sizeof(float)));
  return write_fields(writer, get_time(), saved_flags(), ease_in_, ease_out_, tension_,
                   continuity_, bias_);
}

int32_t TcbKeyC::load(ChunkReaderC* reader) {
  uint8_t version = 0;
  int32_t status = read_fields(reader, &version);
  // A version above 2 is accepted without reading further, and the key keeps its defaults.
  if (status != CHUNK_OK || version > 2) return status;
  uint8_t stored = 0;
  status = read_fields(reader, &stored);
  if (status != CHUNK_OK) return status;
  // The key's own channel count decides what is kept. With 4 stored and 3 channels, three floats
  // are read and 4 bytes skipped; with 1 stored, the other channels keep their values.
  const uint32_t kept = std::min<uint32_t>(stored, uint32_t(channels_));
  status = reader->read(values(), kept * uint32_t(sizeof(float)));
  if (status == CHUNK_OK) status = skip_bytes(reader, (stored - kept) * uint32_t(sizeof(float)));
  if (status != CHUNK_OK) return status;
  int32_t time = 0;
  uint8_t flags = 0;
  status = read_fields(reader, &time, &flags, &ease_in_, &ease_out_, &tension_, &continuity_,
                    &bias_);
  if (status != CHUNK_OK) return status;
  // Time and flags are set once the whole read has succeeded; the shaping fields are read straight
  // into the members.
  set_time(time);
  set_flags(flags);
  return CHUNK_OK;
}

float TcbKeyC::get_ease_in() const { return ease_in_; }
float TcbKeyC::get_ease_out() const { return ease_out_; }
float TcbKeyC::get_tension() const { return tension_; }
float TcbKeyC::get_continuity() const { return continuity_; }
float TcbKeyC::get_bias() const { return bias_; }
void TcbKeyC::set_ease_in(float value) { ease_in_ = value; }
void TcbKeyC::set_ease_out(float value) { ease_out_ = value; }
void TcbKeyC::set_tension(float value) { tension_ = value; }
void TcbKeyC::set_continuity(float value) { continuity_ = value; }
void TcbKeyC::set_bias(float value) { bias_ = value; }

// These accessors check no size: the caller's array must hold at least channels_ floats.
void TcbKeyC::get_values(float* out) const { std::copy_n(values(), channels_, out); }
void TcbKeyC::set_values(const float* v) { std::copy_n(v, channels_, values()); }
void TcbKeyC::get_in_tangent(float* out) const { std::copy_n(in_tangent(), channels_, out); }
void TcbKeyC::set_in_tangent(const float* v) { std::copy_n(v, channels_, in_tangent()); }
void TcbKeyC::get_out_tangent(float* out) const { std::copy_n(out_tangent(), channels_, out); }
void TcbKeyC::set_out_tangent(const float* v) { std::copy_n(v, channels_, out_tangent()); }

// FileRefKeyC

FileRefKeyC::FileRefKeyC() {
  // The mark is what the controller tests before it casts a key to this class.
  mark_file_key();
  set_flags(KEY_FILE);
}

FileRefKeyC::FileRefKeyC(EditObjectC* original) : AnimKeyC(original) {
  // Repeated for linked keys because copy and restore carry the flags but not the mark.
  mark_file_key();
  set_flags(KEY_FILE);
}

FileRefKeyC* FileRefKeyC::create_key() { return new FileRefKeyC; }

DataObjectC* FileRefKeyC::create() const { return new FileRefKeyC; }

EditObjectC* FileRefKeyC::create_linked(EditObjectC* original) const {
  return new FileRefKeyC(original);
}

void FileRefKeyC::copy(const EditObjectC* source) {
  AnimKeyC::copy(source);
  const auto* other = static_cast<const FileRefKeyC*>(source);
  // Copies the pointer, so both keys refer to the same file handle.
  file_ = other->file_;
  offset_ = other->offset_;
  scale_ = other->scale_;
}

void FileRefKeyC::restore(const EditObjectC* source) { FileRefKeyC::copy(source); }

int32_t FileRefKeyC::save(ChunkWriterC* writer) {
  // The file is stored as its tag, with -1 for no file; load passes the same number to the reader.
  const int32_t index = file_ ? file_->get_tag() : -1;
  return write_fields(writer, KEY_VERSION, get_time(), saved_flags(), offset_, scale_, index);
}

int32_t FileRefKeyC::load(ChunkReaderC* reader) {
  uint8_t version = 0;
  int32_t status = read_fields(reader, &version);
  // Unlike the TCB key, this one reads version 2 alone; another version leaves it without a file
  // and reports no error.
  if (status != CHUNK_OK || version != 2) return status;
  int32_t time = 0, index = -1;
  uint8_t flags = 0;
  status = read_fields(reader, &time, &flags, &offset_, &scale_, &index);
  if (status != CHUNK_OK) return status;
  set_time(time);
  set_flags(flags);
  // The reader receives the address of file_ together with the index, so the key must stay alive
  // for as long as the reader may still fill it in.
  if (index != -1) reader->add_patch(&file_, index);
  return CHUNK_OK;
}

void FileRefKeyC::set_file(FileHandleC* file) { file_ = file; }
FileHandleC* FileRefKeyC::get_file() const { return file_; }
void FileRefKeyC::set_time_scale(float scale) { scale_ = scale; }
float FileRefKeyC::get_time_scale() const { return scale_; }
// In ticks before scaling: the controller adds it to the time since the key and then multiplies by
// the scale.
void FileRefKeyC::set_time_offset(int32_t offset) { offset_ = offset; }
int32_t FileRefKeyC::get_time_offset() const { return offset_; }
