/*
 * Holds a composition's values, texts and layers, and moves them to and from nested chunks. Saving
 * wraps each layer's own chunks in one scene chunk, and loading hands the reader to a new layer at
 * the same point. An ordinary scene owns its layers, while a linked copy borrows those of its
 * original, and the destructor and copy both ask get_original which case applies. Fields are read
 * back by position, so save and load have to change together.
 */
#include "player/demo_scene.hpp"

#include <algorithm>

#include "player/effect_layer.hpp"
#include "sdk/chunk.hpp"
#include "sdk/chunk_fields.hpp"
#include "sdk/chunk_values.hpp"
#include "sdk/layer_effect.hpp"

namespace {

constexpr uint32_t CHUNK_MAIN = 0x1000;
constexpr uint32_t CHUNK_OPTION = 0x1001;
constexpr uint32_t CHUNK_COLOR = 0x1002;
// These ids count only at the scene's own nesting level: inside a 0x2000 chunk the layer uses
// 0x1000 and 0x2000 again for its own contents.
constexpr uint32_t CHUNK_LAYER = 0x2000;
constexpr uint32_t CHUNK_TEXT = 0x3000;
constexpr uint32_t SCENE_VERSION = 1;

// Both ends are included: 1 and 16384 pass, 0 and 16385 do not.
bool valid_side(int32_t side) { return side >= 1 && side <= SCENE_MAX_SIDE; }

}  // namespace

// A linked scene starts with 8 here instead of the 2 of a default-constructed one; copy and
// restore both overwrite it with the source's value.
DemoSceneC::DemoSceneC(EditObjectC* original) : EditObjectC(original), value_c_(8) {}

DemoSceneC::~DemoSceneC() {
  if (!get_original()) release_layers();
}

DataObjectC* DemoSceneC::create() const { return new DemoSceneC; }

EditObjectC* DemoSceneC::create_linked(EditObjectC* original) const {
  return new DemoSceneC(original);
}

void DemoSceneC::release_layers() {
  for (EffectLayerC* layer : layers_) DataObjectC::release(layer);
  layers_.clear();
}

void DemoSceneC::copy_values(const DemoSceneC* source) {
  tempo_ = source->tempo_;
  value_b_ = source->value_b_;
  value_c_ = source->value_c_;
  value_d_ = source->value_d_;
  option_ = source->option_;
  unsaved_ = source->unsaved_;
  layout_color_ = source->layout_color_;
  named_texts_ = source->named_texts_;
  name_ = source->name_;
}

// The source must be a DemoSceneC, since the cast is unchecked, and a different object from this
// one, since this scene's layers are dropped before the source's are read.
void DemoSceneC::copy(const EditObjectC* source) {
  const auto* other = static_cast<const DemoSceneC*>(source);
  copy_values(other);
  // A linked copy's layers are the original's.
  if (get_original())
    layers_.clear();
  else
    release_layers();
  // The clones belong to this scene, not to the source, which may go first.
  for (const EffectLayerC* layer : other->layers_) {
    auto* clone = static_cast<EffectLayerC*>(layer->clone());
    // EffectLayerC::copy takes over the source layer's scene pointer, so the layer has to be
    // pointed at this scene after cloning.
    clone->set_scene(this);
    layers_.push_back(clone);
  }
}

// Only pointers are taken over: nothing is cloned or released, and afterwards both scenes list the
// same layers. A linked copy can hold them this way because its destructor leaves layers alone.
void DemoSceneC::restore(const EditObjectC* source) {
  const auto* other = static_cast<const DemoSceneC*>(source);
  copy_values(other);
  layers_ = other->layers_;
}

int32_t DemoSceneC::save(ChunkWriterC* writer) {
  writer->begin_chunk(CHUNK_MAIN, SCENE_VERSION);
  writer->write_name(name_.c_str());
  // value_d_ goes before value_c_, unlike the parameter order of set_timing. The load reads in
  // this same order; changing one side alone would swap the two values.
  write_fields(writer, width_, height_, end_time_, tempo_, value_b_, value_d_, value_c_);
  writer->end_chunk();
  writer->begin_chunk(CHUNK_OPTION, SCENE_VERSION);
  write_fields(writer, option_);
  writer->end_chunk();
  writer->begin_chunk(CHUNK_COLOR, SCENE_VERSION);
  write_rgba(writer, layout_color_);
  writer->end_chunk();
  for (EffectLayerC* layer : layers_) {
    writer->begin_chunk(CHUNK_LAYER, SCENE_VERSION);
    layer->save(writer);
    writer->end_chunk();
  }
  for (const NamedTextC& entry : named_texts_) {
    writer->begin_chunk(CHUNK_TEXT, SCENE_VERSION);
    writer->write_name(entry.text.c_str());
    write_fields(writer, entry.key);
    writer->end_chunk();
  }
  // The results of the single calls are not collected, so a failure is reported only through the
  // writer's own status.
  return writer->get_status();
}

int32_t DemoSceneC::load(ChunkReaderC* reader) { return load(reader, false); }

// Nothing is cleared first: layers are appended to those already present, and a named text
// replaces one with the same key.
int32_t DemoSceneC::load(ChunkReaderC* reader, bool skip_main_values) {
  const int32_t status = read_chunks(reader, [&]() -> int32_t {
    // A chunk with another version, like one with an unknown id below, is left unread and counts
    // as success.
    if (reader->get_chunk_version() != SCENE_VERSION) return CHUNK_OK;
    switch (reader->get_chunk_id()) {
      case CHUNK_MAIN: {
        // This also bypasses the layout size check, so the size already in the scene is kept
        // unexamined.
        if (skip_main_values) return CHUNK_OK;
        char name[NAME_BUFFER_SIZE];
        int32_t status = reader->read_string(name, sizeof name);
        if (status != CHUNK_OK) return status;
        name_ = name;
        // The status is tested only after the two corrections, so tempo and value b end up
        // positive even when the read fails. A size that is refused has already been stored by
        // then, along with the name.
        status = read_fields(reader, &width_, &height_, &end_time_, &tempo_, &value_b_,
                             &value_d_, &value_c_);
        // A rate of 0 ticks per second (or a negative one) never reaches the end time.
        if (tempo_ <= 0) tempo_ = SCENE_DEFAULT_TEMPO;
        if (value_b_ <= 0) value_b_ = SCENE_DEFAULT_VALUE_B;
        if (status == CHUNK_OK && !(valid_side(width_) && valid_side(height_)))
          return CHUNK_WRONG_SIGNATURE;
        return status;
      }
      case CHUNK_OPTION:
        return read_fields(reader, &option_);
      case CHUNK_COLOR:
        return read_rgba(reader, &layout_color_);
      case CHUNK_LAYER: {
        auto* layer = new EffectLayerC;
        // Added before it is loaded, so the scene owns the layer whatever its load returns, and a
        // layer read only in part stays in the scene.
        add_layer(layer);
        // The layer's own status ends only the layer; a failed read ends the scene at the
        // next chunk, since the reader's status sticks.
        layer->load(reader);
        return CHUNK_OK;
      }
      case CHUNK_TEXT: {
        char text[NAME_BUFFER_SIZE];
        int32_t key = 0;
        int32_t status = reader->read_string(text, sizeof text);
        if (status == CHUNK_OK) status = read_fields(reader, &key);
        if (status == CHUNK_OK) set_named_text(key, text);
        return status;
      }
      default:
        return CHUNK_OK;
    }
  });
  // Runs after a failed load too. set_named_text keeps keys unique, so texts read with keys 5, 2,
  // 5 end as 2, 5, with the last text read for 5.
  std::stable_sort(named_texts_.begin(), named_texts_.end(),
                   [](const NamedTextC& a, const NamedTextC& b) { return a.key < b.key; });
  return status;
}

void DemoSceneC::set_name(const char* name) { name_ = name ? name : ""; }

uint32_t DemoSceneC::get_layer_count() const { return uint32_t(layers_.size()); }

EffectLayerC* DemoSceneC::get_layer(uint32_t index) const { return layers_[index]; }

// Ignoring null here matters to save and copy, which dereference each layer without a check.
void DemoSceneC::add_layer(EffectLayerC* layer) {
  if (!layer) return;
  layer->set_scene(this);
  layers_.push_back(layer);
}

void DemoSceneC::set_timing(int32_t tempo, int32_t value_b, int32_t value_c, int32_t value_d) {
  tempo_ = tempo;
  value_b_ = value_b;
  value_c_ = value_c;
  value_d_ = value_d;
}

void DemoSceneC::set_size(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
}

// A replaced text moves to the end, so the list is in key order after a load but not necessarily
// after later changes.
void DemoSceneC::set_named_text(int32_t key, const char* text) {
  std::erase_if(named_texts_, [key](const NamedTextC& entry) { return entry.key == key; });
  named_texts_.push_back({key, text ? text : ""});
}

uint32_t DemoSceneC::init_effects(int32_t reason, DeviceSetC* devices, TimeBaseC* time_base) {
  for (EffectLayerC* layer : layers_) {
    if (!layer) continue;
    // Effects are initialised from index 0 upwards, the reverse of the order in which they are
    // drawn.
    for (uint32_t i = 0; i < layer->get_effect_count(); ++i)
      if (LayerEffectC* effect = layer->get_effect(i)) effect->initialize(reason, devices, time_base);
  }
  return get_layer_count();
}
