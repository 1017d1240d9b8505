#pragma once
// The scene parameters of a HOX player effect: the animatable values that a scene's engine
// objects publish as framework parameters, in groups named after the objects they belong to,
// and the lookup from (publishing object's ID, parameter ID) to each published parameter that
// the engine objects use at draw time. The effect shows the groups after its own and keeps
// the whole list in its document chunk.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/core/PlayerContext.hpp"
#include "sdk/param_group.hpp"

// The group flag of a group whose parameters are all hidden, and the parameter flag of a
// hidden parameter.
inline constexpr uint32_t SCENE_PARAM_HIDDEN = 0x1000;

// A group whose parameters are made at run time (by publishing, or by loading them with their
// types). It owns its parameters in insertion order, unless it is a linked copy.
class SceneParamGroupC : public BasicParamGroupC {
 public:
  SceneParamGroupC() = default;
  explicit SceneParamGroupC(EditObjectC* original) : BasicParamGroupC(original) {}

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // Chunk 0x1000 (the group part, then the group flags as int32) and chunk 0x1500: the
  // parameter count (int32), then per parameter a chunk 0x2000 + id: its type, name and
  // style, then the parameter's own data.
  int32_t save(ChunkWriterC* writer) override;
  // Makes each stored parameter anew from its type (types 1 to 7; another type is skipped)
  // and lets it load its data. A count that the chunk cannot hold fails with 5.
  int32_t load(ChunkReaderC* reader) override;
  // Scene parameters report to nobody: 0.
  int32_t notify_parent(int32_t param_id, int32_t time) override;

  // A new parameter of `type` with the defaults of a loaded one, animatable (a file
  // parameter is not); null for an unknown type.
  static ParameterC* make_param(SceneParamGroupC* group, int32_t type, const char* name,
                                int32_t id, int32_t style);
};

class SceneParamGroupListC : public EditObjectC, public SceneParamPublisher {
 public:
  // Ids of named groups start here.
  static constexpr int32_t FIRST_NAMED_ID = 1000;

  SceneParamGroupListC() = default;
  explicit SceneParamGroupListC(EditObjectC* original) : EditObjectC(original) {}
  // Releases the groups unless this is a linked copy.
  ~SceneParamGroupListC() override;

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // Copies of the source's groups under the same ids, and its counter, order and entries.
  void copy(const EditObjectC* source) override;
  // The same with the source's groups themselves.
  void restore(const EditObjectC* source) override;
  // Chunks 0x500 (the counter, u16), 0x1000 (u16 group count; per group its int32 id and a
  // chunk 0x1500 holding it) and 0x2000 (u16 entry count; per entry owner ID, parameter ID,
  // group id and index, int32 each), all version 1. More groups or entries than a u16 counts
  // are refused with 5, before anything is written.
  int32_t save(ChunkWriterC* writer) override;
  // Reads the three chunks in that order, whatever their ids and versions say. The list is
  // emptied first. Counts that their chunk cannot hold fail with 5.
  int32_t load(ChunkReaderC* reader) override;

  // The id when a group of that id exists; else a new group of that id and name.
  int32_t find_or_add_group(int32_t id, const char* name);
  // The first named group (id 1000 or more) called exactly `name`; else a new one of id
  // 1000 + the counter.
  int32_t find_or_add_named_group(const char* name) override;
  int32_t get_group_count() const;
  SceneParamGroupC* find_group(int32_t id) const;
  // By index in ascending id order; null outside 0 .. count - 1.
  SceneParamGroupC* get_group(int32_t index) const;
  // Appends `param` to the group (id = its index there, the group its parent, hidden unless
  // `visible`) and records it under (ownerId, paramId), an existing key keeping its entry.
  // The index, or -1 (nothing taken) when the group does not exist or `param` is null.
  int32_t publish(int32_t ownerId, int32_t paramId, int32_t groupId, ParameterC* param,
                  bool visible) override;
  // Null for a missing group or an index outside the group.
  ParameterC* get_param(int32_t groupId, int32_t index) const;
  ParameterC* find_published(int32_t ownerId, int32_t paramId) override;
  // Deletes the groups (unless this is a linked copy), empties both maps and the order, and
  // resets the counter.
  void clear();
  void rebuild_sorted_ids();
  // A group is flagged hidden when every parameter in it is (an empty one counts as hidden).
  void update_hidden_flags();

  uint16_t get_next_named_id() const { return next_named_id_; }
  size_t get_published_count() const { return published_.size(); }

 private:
  SceneParamGroupC* add_group(int32_t id, const char* name);
  void release_groups();

  std::map<int32_t, SceneParamGroupC*> groups_;
  uint16_t next_named_id_ = 0;
  std::vector<int32_t> sorted_ids_;
  // (owner ID, parameter ID) -> (group id, index in the group).
  std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> published_;
};
