#pragma once
// A layer of the composition: a name, a flag word, a timeline and the effects it holds.
// Effect index 0 is drawn last, on top.
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/data_object.hpp"

class DemoSceneC;
class LayerEffectC;
class TimelineC;

class EffectLayerC : public EditObjectC {
 public:
  // Empty name, flags 0x14, a timeline of its own, no effects, no scene.
  EffectLayerC();
  // For `create_linked`: no timeline until `restore` lends it the original's.
  explicit EffectLayerC(EditObjectC* original);
  // Unless this is a linked copy: releases the timeline and every effect.
  ~EffectLayerC() override;

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // Name, flags and scene; clones of the source's effects in place of the layer's own; the
  // source timeline's contents into the layer's own timeline.
  void copy(const EditObjectC* source) override;
  // Name, flags, timeline, scene and the source's effect pointers themselves.
  void restore(const EditObjectC* source) override;
  // Chunk 0x1000 (name, flags, the timeline's chunks), then one chunk 0x2000 per effect from
  // the last to the first: class identifier, class name, the effect's own data. Loading
  // inserts each effect at index 0, so the order survives. The timeline's status.
  int32_t save(ChunkWriterC* writer) override;
  // Effects are created through the reader's class registry. An effect whose class is not
  // registered (or is not an effect) adds the reader's error line
  // "Load Layer: Effect <name> (0x........, 0x........)cannot be created. Propably missing DLL."
  // and ends the layer's load with 5; the effects read before it stay.
  int32_t load(ChunkReaderC* reader) override;

  virtual TimelineC* get_timeline() const;
  virtual uint32_t get_effect_count() const;
  // No range check: callers stay below the count.
  virtual LayerEffectC* get_effect(uint32_t index) const;
  // Inserts the effect at index 0, takes ownership and makes this layer its layer (the undo
  // recorder, if any, is told first: ADDED). The effect count - 1.
  virtual int32_t add_effect(LayerEffectC* effect);

  const char* get_name() const { return name_.c_str(); }
  void set_name(const char* name) { name_ = name ? name : ""; }
  uint32_t get_flags() const { return flags_; }
  void set_flags(uint32_t flags) { flags_ = flags; }
  DemoSceneC* get_scene() const { return scene_; }
  void set_scene(DemoSceneC* scene) { scene_ = scene; }

 private:
  // Reads the effect chunk just opened.
  int32_t load_effect(ChunkReaderC* reader);
  void release_effects();

  std::string name_;
  std::vector<LayerEffectC*> effects_;
  uint32_t flags_ = 0x14;
  TimelineC* timeline_ = nullptr;
  DemoSceneC* scene_ = nullptr;
};
