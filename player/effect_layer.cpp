/*
 * Holds one layer's effects and timeline, and saves, loads and copies them. On loading, each
 * effect is created from the class identifier in its chunk through the reader's registry, reads
 * its own data and is then put at the front of the list. An ordinary layer owns its timeline and
 * effects; a linked copy borrows both and releases neither.
 */
#include "player/effect_layer.hpp"

#include <cstdio>

#include "player/class_registry.hpp"
#include "sdk/chunk.hpp"
#include "sdk/chunk_fields.hpp"
#include "sdk/chunk_values.hpp"
#include "sdk/layer_effect.hpp"
#include "sdk/timeline.hpp"

namespace {

constexpr uint32_t CHUNK_LAYER = 0x1000;
constexpr uint32_t CHUNK_EFFECT = 0x2000;
constexpr uint32_t LAYER_VERSION = 1;

// A new effect of class `uid`, or null when the registry has no class of that identifier or
// the class does not make effects.
LayerEffectC* create_effect(ClassRegistryC* registry, const ClassUidC& uid) {
  if (!registry) return nullptr;
  PluginClass::ClassDescC* desc = registry->find_class(uid);
  // The kind check is what justifies the cast below: a class of another kind would also return an
  // object, but not a LayerEffectC.
  if (!desc || !(desc->get_class_kind() == CLASS_KIND_EFFECT)) return nullptr;
  return static_cast<LayerEffectC*>(desc->create());
}

}  // namespace

EffectLayerC::EffectLayerC() : timeline_(new TimelineC) {}

// timeline_ stays null here, which is why copy, save and load test it before use.
EffectLayerC::EffectLayerC(EditObjectC* original) : EditObjectC(original) {}

EffectLayerC::~EffectLayerC() {
  if (get_original()) return;
  DataObjectC::release(timeline_);
  release_effects();
}

DataObjectC* EffectLayerC::create() const { return new EffectLayerC; }

EditObjectC* EffectLayerC::create_linked(EditObjectC* original) const {
  return new EffectLayerC(original);
}

void EffectLayerC::release_effects() {
  for (LayerEffectC* effect : effects_) DataObjectC::release(effect);
  effects_.clear();
}

// As with a scene, the source must be another layer, because this layer's effects are dropped
// before the source's are cloned.
void EffectLayerC::copy(const EditObjectC* source) {
  const auto* other = static_cast<const EffectLayerC*>(source);
  name_ = other->name_;
  flags_ = other->flags_;
  scene_ = other->scene_;
  // A linked copy's effects are the original's.
  if (get_original())
    effects_.clear();
  else
    release_effects();
  for (const LayerEffectC* effect : other->effects_) {
    auto* clone = static_cast<LayerEffectC*>(effect->clone());
    // Each clone is given this layer as its owner in place of the one it was cloned from.
    clone->set_layer(this);
    effects_.push_back(clone);
  }
  if (timeline_ && other->timeline_) timeline_->copy(other->timeline_);
}

void EffectLayerC::restore(const EditObjectC* source) {
  const auto* other = static_cast<const EffectLayerC*>(source);
  name_ = other->name_;
  flags_ = other->flags_;
  timeline_ = other->timeline_;
  scene_ = other->scene_;
  effects_ = other->effects_;
}

int32_t EffectLayerC::save(ChunkWriterC* writer) {
  writer->begin_chunk(CHUNK_LAYER, LAYER_VERSION);
  writer->write_name(name_.c_str());
  int32_t status = write_fields(writer, flags_);
  // Written inside the still open layer chunk, directly after the flags, where load expects the
  // timeline to begin.
  if (timeline_) status = timeline_->save(writer);
  writer->end_chunk();
  // Effects A, B, C at indices 0 to 2 are written as C, B, A. Loading puts each at the front,
  // giving C, then B, C, then A, B, C; changing the direction here alone would reverse the drawing
  // order.
  for (size_t i = effects_.size(); i-- > 0;) {
    LayerEffectC* effect = effects_[i];
    writer->begin_chunk(CHUNK_EFFECT, LAYER_VERSION);
    write_class_uid(writer, effect->get_class_uid());
    // The name does not select the class; load_effect uses it only in the message for an effect
    // that cannot be created.
    writer->write_name(effect->get_class_name());
    effect->save(writer);
    writer->end_chunk();
  }
  return status;
}

int32_t EffectLayerC::load(ChunkReaderC* reader) {
  return read_chunks(reader, [&] {
    if (reader->get_chunk_version() != LAYER_VERSION) return CHUNK_OK;
    switch (reader->get_chunk_id()) {
      case CHUNK_LAYER: {
        char name[NAME_BUFFER_SIZE];
        int32_t status = reader->read_string(name, sizeof name);
        // The name is replaced only by a complete read, and it stays replaced if the flags or the
        // timeline then fail.
        if (status == CHUNK_OK) name_ = name;
        if (status == CHUNK_OK) status = read_fields(reader, &flags_);
        if (status != CHUNK_OK) return status;
        return timeline_ ? timeline_->load(reader) : CHUNK_OK;
      }
      case CHUNK_EFFECT:
        return load_effect(reader);
      default:
        return CHUNK_OK;
    }
  });
}

int32_t EffectLayerC::load_effect(ChunkReaderC* reader) {
  ClassUidC uid;
  char name[NAME_BUFFER_SIZE];
  int32_t status = read_class_uid(reader, &uid);
  if (status == CHUNK_OK) status = reader->read_string(name, sizeof name);
  if (status != CHUNK_OK) return status;
  LayerEffectC* effect = create_effect(reader->get_registry(), uid);
  if (!effect) {
    // The fixed text and two eight-digit numbers take 84 characters, so 96 beyond the name's
    // buffer leaves room for the longest name and the terminator.
    char line[NAME_BUFFER_SIZE + 96];
    std::snprintf(line, sizeof line,
                  "Load Layer: Effect %s (0x%08x, 0x%08x)cannot be created. Propably missing DLL.",
                  name, uid.get_first(), uid.get_second());
    reader->add_error(line);
    return CHUNK_IO_ERROR;
  }
  status = effect->load(reader);
  // Done even when the effect's load failed, so the layer owns the object and will release it.
  // Because this follows the load, the effect has not yet been given its layer while it reads its
  // data.
  add_effect(effect);
  return status;
}

TimelineC* EffectLayerC::get_timeline() const { return timeline_; }

uint32_t EffectLayerC::get_effect_count() const { return uint32_t(effects_.size()); }

LayerEffectC* EffectLayerC::get_effect(uint32_t index) const { return effects_[index]; }

int32_t EffectLayerC::add_effect(LayerEffectC* effect) {
  // The recorder is told while the list is still unchanged, so this has to stay ahead of the
  // insertion.
  if (UndoC* recorder = get_undo()) recorder->add_key_change(effect, UndoC::ADDED);
  effects_.insert(effects_.begin(), effect);
  effect->set_layer(this);
  // Adding to a layer of two effects moves them to indices 1 and 2 and returns 2, although the new
  // effect sits at 0.
  return int32_t(effects_.size()) - 1;
}
