#pragma once
// The base of every effect a layer of the composition holds. The base keeps what all effects
// share (a name, a flag word and the effect's timeline) and declares the operations through
// which the player and the layer drive an effect: initialise before playback, render at a
// time, hit test, bounding box and transform, the parameter groups, and the standard
// parameters that let a caller move, turn, scale or refile an effect without knowing it.
#include <cstdint>
#include <string>

#include "sdk/class_id.hpp"
#include "sdk/data_object.hpp"
#include "sdk/math2d.hpp"

class DeviceSetC;
class EffectLayerC;
class FileHandleC;
class ParamGroupC;
class ParameterC;
class TimeBaseC;
class TimelineC;

// Roles of `get_default_param`.
inline constexpr int32_t DEFAULT_PARAM_POSITION = 1;
inline constexpr int32_t DEFAULT_PARAM_ROTATION = 2;
inline constexpr int32_t DEFAULT_PARAM_SCALE = 3;
inline constexpr int32_t DEFAULT_PARAM_PIVOT = 4;

// The reason the player gives `initialize` before playback.
inline constexpr int32_t INIT_REASON_PLAY = 1;

class LayerEffectC : public EditObjectC {
 public:
  // Empty name, flags 0x24 and a timeline of its own.
  LayerEffectC();
  // For `create_linked`: empty name, flags 0x24 and no timeline until `restore` lends it the
  // original's.
  explicit LayerEffectC(EditObjectC* original);
  // Releases the timeline unless this is a linked copy.
  ~LayerEffectC() override;

  // Name and flags, and the source timeline's contents into this effect's own timeline.
  void copy(const EditObjectC* source) override;
  // Name, flags and the source's timeline itself.
  void restore(const EditObjectC* source) override;
  // With no chunk of its own: the name (cut to 255 characters), the flags, then the
  // timeline's chunks. The timeline's status.
  int32_t save(ChunkWriterC* writer) override;
  // Reads what `save` writes; a longer stored name is cut to 255 characters. Returns 0.
  int32_t load(ChunkReaderC* reader) override;

  virtual void set_name(const char* name);
  // Valid until the name changes.
  virtual const char* get_name() const;
  virtual int32_t get_group_count() const = 0;
  // Null outside 0 .. count - 1.
  virtual ParamGroupC* get_group(int32_t index) const = 0;
  virtual void set_flags(uint32_t flags);
  virtual void add_flags(uint32_t mask);
  virtual void clear_flags(uint32_t mask);
  virtual void toggle_flags(uint32_t mask);
  virtual uint32_t get_flags() const;
  virtual TimelineC* get_timeline() const;
  // CLASS_KIND_EFFECT for every effect.
  virtual ClassKindC get_class_kind() const;
  // Equal to the class descriptor's.
  virtual ClassUidC get_class_uid() const = 0;
  virtual const char* get_class_name() const = 0;
  // Sets the effect's main file parameter to `file` at `time`, recorded with the effect's
  // undo recorder when one is set (`set_default_file_of` does that for an effect).
  virtual void set_default_file(int32_t time, FileHandleC* file) = 0;
  // The parameter of a DEFAULT_PARAM_* role, or null when the effect has none for it.
  virtual ParameterC* get_default_param(int32_t role) = 0;
  // Called by a group's `notify_parent` when one of its parameters changed: the group's user
  // data, the parameter's id and the time of the change. The base does nothing and returns 0.
  virtual int32_t update_notify(int32_t user_data, int32_t param_id, int32_t time);
  // Whether `point`, in layout coordinates, lies inside the effect as drawn.
  virtual bool hit_test(const Vec2C& point) = 0;
  // Prepares the effect before playback.
  virtual void initialize(int32_t reason, DeviceSetC* devices, TimeBaseC* time_base) = 0;
  // Draws the effect at `time`, in ticks from the effect's start (the layer's and the
  // effect's timeline offsets already subtracted).
  virtual void render(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) = 0;
  // In layout coordinates, as last drawn.
  virtual Box2C get_bbox() = 0;
  virtual Transform2C& get_transform() = 0;

  // The layer that holds the effect, set when it is added to one; not owned.
  EffectLayerC* get_layer() const { return layer_; }
  void set_layer(EffectLayerC* layer) { layer_ = layer; }

 protected:
  // What `set_default_file` does with the effect's main file parameter: the parameter's
  // `set_value`(time, file), with the effect's undo recorder installed in the parameter for
  // the change.
  void set_default_file_of(ParameterC* file_parameter, int32_t time, FileHandleC* file);

 private:
  std::string name_;
  uint32_t flags_ = 0x24;
  TimelineC* timeline_ = nullptr;
  EffectLayerC* layer_ = nullptr;
};
