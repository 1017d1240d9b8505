#pragma once
// A named group of an effect's parameters. Parameters call `notify_parent` after every change
// of their value, and the group passes the change on to the effect that owns it, together
// with the user value the effect gave the group.
//
// `ParamGroupC` is the abstract group; `BasicParamGroupC` keeps its own list of parameters and
// saves and loads them as chunks keyed by each parameter's id.
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/data_object.hpp"

class LayerEffectC;
class ParameterC;

class ParamGroupC : public EditObjectC {
 public:
  // Empty name, flags 0x40, user data 0, no parent.
  ParamGroupC() = default;
  ParamGroupC(LayerEffectC* parent, int32_t user_data) : user_data_(user_data), parent_(parent) {}
  // For `create_linked`: as the default constructor, linked to `original`.
  explicit ParamGroupC(EditObjectC* original) : EditObjectC(original) {}

  // Name, flags and user data; the parent stays.
  void copy(const EditObjectC* source) override;
  // Name, flags, user data and parent.
  void restore(const EditObjectC* source) override;
  // With no chunk of its own: the name (cut to 255 characters), then the flags.
  int32_t save(ChunkWriterC* writer) override;
  // Reads what `save` writes; a longer stored name is cut to 255 characters.
  int32_t load(ChunkReaderC* reader) override;

  virtual const char* get_name() const;
  virtual void set_name(const char* name);
  virtual int32_t get_param_count() const = 0;
  // Null outside 0 .. count - 1.
  virtual ParameterC* get_param(int32_t index) const = 0;
  // The parameter of id `param_id` changed at `time`. Returns the parent's
  // `update_notify`(user data, param_id, time), 0 without a parent.
  virtual int32_t notify_parent(int32_t param_id, int32_t time);
  virtual int32_t get_user_data() const;
  virtual void set_user_data(int32_t user_data);
  virtual LayerEffectC* get_parent() const;
  // For an effect that hands out groups it did not make (a 3D scene's published ones).
  void set_parent(LayerEffectC* parent) { parent_ = parent; }
  virtual void set_flags(uint32_t flags);
  virtual void add_flags(uint32_t mask);
  virtual void clear_flags(uint32_t mask);
  virtual void toggle_flags(uint32_t mask);
  virtual uint32_t get_flags() const;

 private:
  std::string name_;
  uint32_t flags_ = 0x40;
  int32_t user_data_ = 0;
  LayerEffectC* parent_ = nullptr;
};

class BasicParamGroupC : public ParamGroupC {
 public:
  BasicParamGroupC() = default;
  BasicParamGroupC(LayerEffectC* parent, const char* name, int32_t user_data);
  explicit BasicParamGroupC(EditObjectC* original) : ParamGroupC(original) {}
  // Releases every parameter unless this is a linked copy.
  ~BasicParamGroupC() override;

  static BasicParamGroupC* create(LayerEffectC* parent, const char* name, int32_t user_data);

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // The group part, then clones of the source's parameters in place of the group's own
  // (which it releases, unless it is a linked copy). The clones report to this group.
  void copy(const EditObjectC* source) override;
  // The group part, then the source's parameter pointers themselves.
  void restore(const EditObjectC* source) override;
  // Chunk 0x1000 version 1 (the group part), then per parameter in order a chunk
  // 0x2000 + id, version 1: the parameter's type (u32) and the parameter's own data.
  int32_t save(ChunkWriterC* writer) override;
  // Fills the parameters the group already has: a parameter chunk goes to the first
  // parameter with that id when the stored type matches its own; any other is skipped.
  int32_t load(ChunkReaderC* reader) override;
  int32_t get_param_count() const override;
  ParameterC* get_param(int32_t index) const override;

  // Appends the parameter and takes ownership; null is ignored.
  virtual void add_param(ParameterC* parameter);
  // Takes the entry out of the list (nothing for an index outside it); the caller takes the
  // parameter back.
  virtual void remove_param(int32_t index);
  // The first parameter with that id, or null.
  virtual ParameterC* find_param(int32_t id) const;

 private:
  void release_params();

  std::vector<ParameterC*> params_;
};
