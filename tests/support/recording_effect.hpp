/*
 * Provides a complete effect whose only output is a log. The descriptor describes the class to the
 * plugin system, effects built by the default constructor own two parameter groups, and their
 * initialize and render calls append to the log that calls() returns. Linked effects start without
 * groups and borrow those of another effect through restore. Saving and loading walk the same
 * group order, so the index of a group is part of the saved form.
 */
#pragma once
// An effect class for tests of scenes and of the player's loop. Every effect writes each
// `initialize` and `render` call into one shared log, in call order, so that a test sees
// which effects were drawn, at which times and in which order. It has two parameter groups
// (an animated float and an int in "Motion"; a text and its main file, "Source", in "Label")
// and saves itself as effects
// do: its base data in chunk 0x1000, then one chunk per group.
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/chunk.hpp"
#include "sdk/class_desc.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/layer_effect.hpp"
#include "sdk/param_group.hpp"
#include "sdk/parameter.hpp"
#include "sdk/time_base.hpp"

namespace recording {

inline const ClassUidC RECORDING_EFFECT_UID(0x7e57, 1);
inline constexpr char RECORDING_EFFECT_NAME[] = "Recording Effect";

// One entry of the shared log. The device pointer is stored as given, for comparing identity.
struct CallC {
  enum KindC { INITIALIZE, RENDER } kind;
  std::string effect;  // the effect's name
  int32_t time;        // the render time, or the reason of an initialisation
  int32_t frame_word;  // of the time base handed over; -1 without one
  DeviceSetC* devices;
};

// The static local of an inline function is one object for the whole program, so all test sources
// share this log. Nothing here empties it: a test that counts entries must clear it first.
inline std::vector<CallC>& calls() {
  static std::vector<CallC> log;
  return log;
}

// The effects drawn, by name, in drawing order.
inline std::vector<std::string> rendered_names() {
  std::vector<std::string> names;
  for (const CallC& call : calls())
    if (call.kind == CallC::RENDER) names.push_back(call.effect);
  return names;
}

class RecordingEffectC : public LayerEffectC {
 public:
  // Ids need to differ only inside a group, so Speed and Caption can both be 1. They are not
  // positions: Speed has id 1 but is fetched with index 0.
  static constexpr int32_t SPEED_ID = 1;
  static constexpr int32_t COUNT_ID = 2;
  static constexpr int32_t CAPTION_ID = 1;
  static constexpr int32_t SOURCE_ID = 2;

  // The order of the add_param calls matters, because the typed accessors below fetch by position
  // and cast without a check.
  RecordingEffectC() {
    motion_ = BasicParamGroupC::create(this, "Motion", 10);
    auto* speed = FloatParameterC::create(motion_, "Speed", 1.0f, SPEED_ID, 0, true, 0.0f, 10.0f,
                                          0.5f);
    speed->add_flags(PARAM_ANIMATED);
    motion_->add_param(speed);
    motion_->add_param(IntParameterC::create(motion_, "Count", 3, COUNT_ID, 0, false, 0, 100, 1));
    label_ = BasicParamGroupC::create(this, "Label", 20);
    label_->add_param(TextParameterC::create(label_, "Caption", "", CAPTION_ID, 0));
    auto* source = FileParameterC::create(label_, "Source", CLASS_KIND_NULL, CLASS_UID_NULL,
                                          SOURCE_ID, 0, true);
    source->add_flags(PARAM_ANIMATED);
    label_->add_param(source);
  }
  // Both groups stay null until restore supplies them, so the parameter accessors must not be used
  // before that.
  explicit RecordingEffectC(EditObjectC* original) : LayerEffectC(original) {}
  ~RecordingEffectC() override {
    // A linked effect only borrows its groups; releasing them here would take them from the effect
    // that owns them.
    if (get_original()) return;
    DataObjectC::release(motion_);
    DataObjectC::release(label_);
  }

  DataObjectC* create() const override { return new RecordingEffectC; }
  EditObjectC* create_linked(EditObjectC* original) const override {
    return new RecordingEffectC(original);
  }
  // Copies values into this effect's own groups, so the two effects stay independent, unlike
  // restore. The source must be a RecordingEffectC, as the cast is unchecked.
  void copy(const EditObjectC* source) override {
    LayerEffectC::copy(source);
    const auto* other = static_cast<const RecordingEffectC*>(source);
    motion_->copy(other->motion_);
    label_->copy(other->label_);
  }
  // Takes over the group pointers themselves, so later edits are seen through both effects. The
  // old pointers are overwritten without a release, which fits a linked effect, whose pointers are
  // null or borrowed.
  void restore(const EditObjectC* source) override {
    LayerEffectC::restore(source);
    const auto* other = static_cast<const RecordingEffectC*>(source);
    motion_ = other->motion_;
    label_ = other->label_;
  }
  int32_t save(ChunkWriterC* writer) override {
    writer->begin_chunk(0x1000, 1);
    LayerEffectC::save(writer);
    writer->end_chunk();
    for (int32_t i = 0; i < get_group_count(); ++i) {
      // Motion is written as chunk 0x2000 and Label as 0x2001.
      writer->begin_chunk(0x2000 + uint32_t(i), 1);
      get_group(i)->save(writer);
      writer->end_chunk();
    }
    return writer->get_status();
  }
  int32_t load(ChunkReaderC* reader) override {
    return read_chunks(reader, [&] {
      const uint32_t id = reader->get_chunk_id();
      if (id == 0x1000) return LayerEffectC::load(reader);
      // The chunk id gives the group back: 0x2001 is index 1, Label. An id such as 0x2002 finds no
      // group and is passed over as CHUNK_OK, so an unknown chunk does not fail the load.
      ParamGroupC* group = id >= 0x2000 ? get_group(int32_t(id - 0x2000)) : nullptr;
      return group ? group->load(reader) : CHUNK_OK;
    });
  }

  int32_t get_group_count() const override { return 2; }
  // Returns null for an index out of range, which load relies on for unknown chunk ids.
  ParamGroupC* get_group(int32_t index) const override {
    return index == 0 ? motion_ : index == 1 ? label_ : nullptr;
  }
  ClassUidC get_class_uid() const override { return RECORDING_EFFECT_UID; }
  const char* get_class_name() const override { return RECORDING_EFFECT_NAME; }
  void set_default_file(int32_t time, FileHandleC* file) override {
    set_default_file_of(source(), time, file);
  }
  ParameterC* get_default_param(int32_t) override { return nullptr; }
  // Keeps the arguments for the test and hands user_data back unchanged.
  int32_t update_notify(int32_t user_data, int32_t a, int32_t b) override {
    notifications.push_back({user_data, a, b});
    return user_data;
  }
  bool hit_test(const Vec2C&) override { return false; }
  void initialize(int32_t reason, DeviceSetC* devices, TimeBaseC* time_base) override {
    // The reason goes into the entry's time field, so check the kind before reading it as a time.
    calls().push_back({CallC::INITIALIZE, get_name(), reason, frame_word(time_base), devices});
  }
  void render(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) override {
    calls().push_back({CallC::RENDER, get_name(), time, frame_word(time_base), devices});
  }
  Box2C get_bbox() override { return {}; }
  Transform2C& get_transform() override { return transform_; }

  FloatParameterC* speed() const { return static_cast<FloatParameterC*>(motion_->get_param(0)); }
  IntParameterC* count() const { return static_cast<IntParameterC*>(motion_->get_param(1)); }
  TextParameterC* caption() const { return static_cast<TextParameterC*>(label_->get_param(0)); }
  FileParameterC* source() const { return static_cast<FileParameterC*>(label_->get_param(1)); }

  struct NotificationC {
    int32_t user_data, a, b;
  };
  // Kept per effect, unlike the shared call log.
  std::vector<NotificationC> notifications;

 private:
  static int32_t frame_word(TimeBaseC* time_base) {
    return time_base ? time_base->get_frame_word() : -1;
  }

  BasicParamGroupC* motion_ = nullptr;
  BasicParamGroupC* label_ = nullptr;
  Transform2C transform_;
};

class RecordingEffectDescC : public PluginClass::ClassDescT<RecordingEffectC> {
 public:
  RecordingEffectDescC()
      : ClassDescT({.type = CLASS_TYPE_EFFECT, .uid = RECORDING_EFFECT_UID,
                    .kind = CLASS_KIND_EFFECT, .name = RECORDING_EFFECT_NAME,
                    .description = "records its calls"}) {}
};

// Every caller gets the same descriptor, built on first use and owned by this function, so it must
// not be deleted.
inline RecordingEffectDescC* recording_effect_desc() {
  static RecordingEffectDescC desc;
  return &desc;
}

}  // namespace recording
