/*
 * Holds the state that effects share and moves it between effects, linked copies and storage. An
 * ordinary effect owns its timeline, while a linked copy borrows one, so `copy` fills an existing
 * timeline and `restore` takes over the pointer. Loading has to read name, flags and timeline in
 * the order they were saved.
 */
#include "sdk/layer_effect.hpp"

#include "sdk/chunk.hpp"
#include "sdk/chunk_fields.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/timeline.hpp"

LayerEffectC::LayerEffectC() : timeline_(new TimelineC) {}

LayerEffectC::LayerEffectC(EditObjectC* original) : EditObjectC(original) {}

LayerEffectC::~LayerEffectC() {
  // A linked copy got this pointer from `restore`, so releasing it here would take the timeline
  // away from the original.
  if (!get_original()) DataObjectC::release(timeline_);
}

void LayerEffectC::copy(const EditObjectC* source) {
  const auto* other = static_cast<const LayerEffectC*>(source);
  name_ = other->name_;
  flags_ = other->flags_;
  if (timeline_ && other->timeline_) timeline_->copy(other->timeline_);
}

void LayerEffectC::restore(const EditObjectC* source) {
  const auto* other = static_cast<const LayerEffectC*>(source);
  name_ = other->name_;
  flags_ = other->flags_;
  timeline_ = other->timeline_;
}

int32_t LayerEffectC::save(ChunkWriterC* writer) {
  writer->write_name(name_.c_str());
  const int32_t status = write_fields(writer, flags_);
  return timeline_ ? timeline_->save(writer) : status;
}

int32_t LayerEffectC::load(ChunkReaderC* reader) {
  char name[NAME_BUFFER_SIZE];
  if (reader->read_string(name, sizeof name) == CHUNK_OK) name_ = name;
  read_fields(reader, &flags_);
  if (timeline_) timeline_->load(reader);
  return CHUNK_OK;
}

void LayerEffectC::set_name(const char* name) { name_ = name ? name : ""; }

const char* LayerEffectC::get_name() const { return name_.c_str(); }

void LayerEffectC::set_flags(uint32_t flags) { flags_ = flags; }

void LayerEffectC::add_flags(uint32_t mask) { flags_ |= mask; }

void LayerEffectC::clear_flags(uint32_t mask) { flags_ &= ~mask; }

// Toggling 0x04 in 0x24 gives 0x20 and a second call brings 0x24 back, whereas repeating
// `clear_flags` changes nothing more.
void LayerEffectC::toggle_flags(uint32_t mask) { flags_ ^= mask; }

uint32_t LayerEffectC::get_flags() const { return flags_; }

TimelineC* LayerEffectC::get_timeline() const { return timeline_; }

ClassKindC LayerEffectC::get_class_kind() const { return CLASS_KIND_EFFECT; }

int32_t LayerEffectC::update_notify(int32_t, int32_t, int32_t) { return 0; }

void LayerEffectC::set_default_file_of(ParameterC* file_parameter, int32_t time,
                                       FileHandleC* file) {
  if (!file_parameter || file_parameter->get_type() != PARAM_FILE) return;
  auto* parameter = static_cast<FileParameterC*>(file_parameter);
  UndoC* previous = parameter->begin_undo(get_undo());
  parameter->set_value(time, file);
  // Puts back the recorder that was installed before, so later edits of the parameter are not
  // recorded through this effect's one.
  parameter->set_undo(previous);
}
