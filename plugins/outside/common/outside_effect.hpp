#pragma once
// What the effects of the outside libraries share. Every effect covers a rectangle of the
// layout ("Position" is its lower left corner, "Size" its extent, in the first group,
// "Placement") and keeps its own parameters in further groups. An effect saves its base data
// in chunk 0x1000 and group i in chunk 0x2000 + i, all of version 1; a chunk of another
// version is skipped, so its parameters keep their defaults.
#include <cstdint>
#include <vector>

#include "sdk/class_desc.hpp"
#include "sdk/layer_effect.hpp"
#include "sdk/param_group.hpp"
#include "sdk/parameter.hpp"

class GfxViewportC;

class OutsideEffectC : public LayerEffectC {
 public:
  static constexpr uint32_t BASE_CHUNK = 0x1000;
  static constexpr uint32_t GROUP_CHUNK = 0x2000;
  static constexpr uint32_t CHUNK_VERSION = 1;
  static constexpr int32_t POSITION_ID = 1;
  static constexpr int32_t SIZE_ID = 2;

  // The placement group, covering the 640 x 480 layout.
  OutsideEffectC();
  explicit OutsideEffectC(EditObjectC* original) : LayerEffectC(original) {}
  // Releases the groups unless this is a linked copy.
  ~OutsideEffectC() override;

  // The base, then each group from the source's group of the same index.
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;

  int32_t get_group_count() const override;
  ParamGroupC* get_group(int32_t index) const override;
  // The effects draw no file.
  void set_default_file(int32_t time, FileHandleC* file) override;
  // "Position" for the position role, null for the others.
  ParameterC* get_default_param(int32_t role) override;
  bool hit_test(const Vec2C& point) override;
  // Nothing to prepare.
  void initialize(int32_t reason, DeviceSetC* devices, TimeBaseC* time_base) override;
  Box2C get_bbox() override;
  Transform2C& get_transform() override;

  Vec2ParameterC* position() const;
  Vec2ParameterC* size() const;

 protected:
  // A new group of this effect, appended to its groups; user data is its index.
  BasicParamGroupC* add_group(const char* name);
  // The placement rectangle at `time`, normalized; it becomes the bounding box and the
  // transform (translation to its corner).
  Box2C place(int32_t time);
  // The viewport of the device set: found directly, or asked of the graphics device.
  static GfxViewportC* find_viewport(DeviceSetC* devices);
  // Loads an orthographic projection in layout units and limits drawing to `clip`; the
  // viewport, or null when the set has none or `clip` has no extent (then nothing is to be
  // drawn).
  static GfxViewportC* begin_layout(DeviceSetC* devices, const Box2C& clip);
  // `time` in seconds: through the time base, else at 2048 ticks a second.
  static double seconds(int32_t time, const TimeBaseC* time_base);

 private:
  std::vector<BasicParamGroupC*> groups_;
  Box2C bbox_;
  Transform2C transform_;
};

// The descriptor of an effect class `EffectT`, which names its identifier, name and
// description as static members UID, NAME and DESCRIPTION.
template <class EffectT>
class OutsideEffectDescT : public PluginClass::ClassDescT<EffectT> {
 public:
  OutsideEffectDescT()
      : PluginClass::ClassDescT<EffectT>({.type = CLASS_TYPE_EFFECT,
                                          .uid = EffectT::UID,
                                          .kind = CLASS_KIND_EFFECT,
                                          .name = EffectT::NAME,
                                          .description = EffectT::DESCRIPTION,
                                          .required_device_count = 1}) {}
};
