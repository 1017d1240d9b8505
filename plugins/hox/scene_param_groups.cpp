/*
 * Keeps parameters made at run time in groups, with two indexes beside them: the group ids in
 * ascending order, and (owner, parameter) keys leading to a group id and a position. publish()
 * appends to a group and records the position; find_published() follows that record back through
 * get_param(). Entries hold positions, not pointers, so a group's parameters must keep their order
 * for lookups to stay right. A list without an original releases its groups, while a linked copy
 * just forgets the pointers.
 */
#include "plugins/hox/scene_param_groups.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "plugins/hox/hox_chunks.hpp"
#include "sdk/chunk.hpp"
#include "sdk/chunk_fields.hpp"
#include "sdk/file_parameter.hpp"
#include "sdk/parameter.hpp"

namespace {

constexpr uint32_t GROUP_BASE_CHUNK = 0x1000;
constexpr uint32_t GROUP_PARAMS_CHUNK = 0x1500;
constexpr uint32_t PARAM_CHUNK = 0x2000;  // + the parameter's id

// These ids overlap those of the group itself. Nesting tells them apart: a LIST_GROUP_CHUNK
// encloses the group's own 0x1000 and 0x1500 chunks.
constexpr uint32_t LIST_COUNTER_CHUNK = 0x500;
constexpr uint32_t LIST_GROUPS_CHUNK = 0x1000;
constexpr uint32_t LIST_GROUP_CHUNK = 0x1500;
constexpr uint32_t LIST_ENTRIES_CHUNK = 0x2000;

// Written to every chunk here. The group's load() passes over a top-level chunk of another
// version; the chunks inside it and those of the list are read without a version test.
constexpr uint32_t VERSION = 1;

// The least a stored parameter takes: its chunk header, type, name length and style.
constexpr int64_t MIN_PARAM_BYTES = CHUNK_HEADER_SIZE + 4 + 2 + 4;
// A stored group: its id and at least the header of its chunk.
constexpr int64_t MIN_GROUP_BYTES = 4 + CHUNK_HEADER_SIZE;
// Owner id, parameter id, group id and index, four int32 values: 16 bytes.
constexpr int64_t ENTRY_BYTES = 4 * 4;

// A nested read that ends with CHUNK_END counts as success. Where a chunk is required, in_chunk
// turns a CHUNK_END from open_chunk into an error instead.
bool is_status_ok(int32_t status) { return status == CHUNK_OK || status == CHUNK_END; }

}  // namespace

// ---- SceneParamGroupC ----

DataObjectC* SceneParamGroupC::create() const { return new SceneParamGroupC; }

EditObjectC* SceneParamGroupC::create_linked(EditObjectC* original) const {
  return new SceneParamGroupC(original);
}

// Chooses the class from the stored type and fills in starting values; load() then lets the
// parameter read its own data over them. The group is passed to the new parameter, but adding it
// to the group is left to the caller.
ParameterC* SceneParamGroupC::make_param(SceneParamGroupC* group, int32_t type, const char* name,
                                         int32_t id, int32_t style) {
  switch (type) {
    case PARAM_INT:
      return IntParameterC::create(group, name, 0, id, style, true, 0, 0, 1);
    case PARAM_FLOAT:
      return FloatParameterC::create(group, name, 0.0f, id, style, true, 0.0f, 0.0f, 0.01f);
    case PARAM_VEC2:
      return Vec2ParameterC::create(group, name, Vec2C(0, 0), id, style, true, Vec2C(0, 0),
                                    Vec2C(0, 0), 0.1f);
    case PARAM_VEC3:
      return Vec3ParameterC::create(group, name, Vec3C(0, 0, 0), id, style, true,
                                    Vec3C(0, 0, 0), Vec3C(0, 0, 0), 0.1f);
    case PARAM_COLOR:
      return ColorParameterC::create(group, name, RgbaC(0, 0, 0, 1), id, style, true);
    case PARAM_TEXT:
      return TextParameterC::create(group, name, name, id, style);
    case PARAM_FILE:
      return FileParameterC::create(group, name, CLASS_KIND_NULL, CLASS_UID_NULL, id, style,
                                    false);
    default:
      // Null lets load() close the chunk of an unknown type and go on with the next parameter.
      return nullptr;
  }
}

int32_t SceneParamGroupC::save(ChunkWriterC* writer) {
  writer->begin_chunk(GROUP_BASE_CHUNK, VERSION);
  ParamGroupC::save(writer);
  write_fields(writer, int32_t(get_flags()));
  writer->end_chunk();

  writer->begin_chunk(GROUP_PARAMS_CHUNK, VERSION);
  write_fields(writer, int32_t(get_param_count()));
  for (int32_t i = 0; i < get_param_count(); ++i) {
    ParameterC* param = get_param(i);
    // A published parameter's id is its index, so the third one of a group goes into chunk 0x2002.
    // The enclosing chunk is what allows a reader to step over a type it does not know.
    writer->begin_chunk(PARAM_CHUNK + uint32_t(param->get_id()), VERSION);
    write_fields(writer, int32_t(param->get_type()));
    writer->write_name(param->get_name());
    write_fields(writer, int32_t(param->get_style()));
    param->save(writer);
    writer->end_chunk();
  }
  writer->end_chunk();
  return writer->get_status();
}

int32_t SceneParamGroupC::load(ChunkReaderC* reader) {
  // The body runs for the chunks that read_chunks opens, so the two parts are told apart by id,
  // and another id or version is passed over with CHUNK_OK.
  return read_chunks(reader, [&]() -> int32_t {
    const uint32_t end = chunk_end(reader);
    if (reader->get_chunk_version() != VERSION) return CHUNK_OK;
    if (reader->get_chunk_id() == GROUP_BASE_CHUNK) {
      ParamGroupC::load(reader);
      int32_t flags = 0;
      const int32_t status = read_fields(reader, &flags);
      if (status == CHUNK_OK) set_flags(uint32_t(flags));
      return status;
    }
    if (reader->get_chunk_id() != GROUP_PARAMS_CHUNK) return CHUNK_OK;
    int32_t count = 0;
    int32_t status = read_fields(reader, &count);
    if (status != CHUNK_OK) return status;
    // Tested before the loop, so that a damaged count is refused at once: 10 parameters need at
    // least 10 * MIN_PARAM_BYTES bytes before `end`.
    if (!count_fits(reader, end, count, MIN_PARAM_BYTES)) return CHUNK_IO_ERROR;
    for (int32_t i = 0; i < count; ++i) {
      status = reader->open_chunk();
      if (status != CHUNK_OK) return status;
      int32_t result = CHUNK_OK;
      // A lower id is no parameter and would wrap in the subtraction below; such a chunk is opened
      // and closed without effect.
      if (reader->get_chunk_id() >= PARAM_CHUNK) {
        const int32_t id = int32_t(reader->get_chunk_id() - PARAM_CHUNK);
        int32_t type = 0;
        int32_t style = 0;
        char name[NAME_BUFFER_SIZE] = {};
        result = read_fields(reader, &type);
        if (result == CHUNK_OK) result = reader->read_string(name, sizeof name);
        if (result == CHUNK_OK) result = read_fields(reader, &style);
        ParameterC* param =
            result == CHUNK_OK ? make_param(this, type, name, id, style) : nullptr;
        if (param) {
          result = param->load(reader);
          // Added whatever its load returned, because the group is what owns the parameter. A
          // failure is reported further down, once the chunk is closed.
          add_param(param);
        }
      }
      // Closed before either status is looked at, so the reader leaves the chunk on failure too.
      // An error from the contents takes precedence over one from closing.
      const int32_t closed = reader->close_chunk();
      if (!is_status_ok(result)) return result;
      if (!is_status_ok(closed)) return closed;
    }
    return CHUNK_OK;
  });
}

int32_t SceneParamGroupC::notify_parent(int32_t, int32_t) { return 0; }

// ---- SceneParamGroupListC ----

SceneParamGroupListC::~SceneParamGroupListC() {
  // A linked copy can hold the very pointers of another list (see restore), and releasing them
  // here would release them twice.
  if (!get_original()) release_groups();
}

DataObjectC* SceneParamGroupListC::create() const { return new SceneParamGroupListC; }

EditObjectC* SceneParamGroupListC::create_linked(EditObjectC* original) const {
  return new SceneParamGroupListC(original);
}

void SceneParamGroupListC::release_groups() {
  for (auto& [id, group] : groups_) DataObjectC::release(group);
  groups_.clear();
}

// The order and the entries name groups by id, so they go together with the groups. An entry left
// behind would resolve to whatever group later took the same id.
void SceneParamGroupListC::clear() {
  if (get_original())
    groups_.clear();
  else
    release_groups();
  published_.clear();
  sorted_ids_.clear();
  next_named_id_ = 0;
}

void SceneParamGroupListC::copy(const EditObjectC* source) {
  // This runs before the source is read, so `source` must be a different list.
  clear();
  const auto* other = static_cast<const SceneParamGroupListC*>(source);
  for (const auto& [id, group] : other->groups_) {
    auto* mine = new SceneParamGroupC;
    mine->copy(group);
    groups_[id] = mine;
  }
  next_named_id_ = other->next_named_id_;
  sorted_ids_ = other->sorted_ids_;
  // Ids and positions mean the same in the duplicated groups, so the entries need no translation.
  published_ = other->published_;
}

// Afterwards both lists hold the same group pointers. That suits a linked copy, whose clear() and
// destructor do not release groups.
void SceneParamGroupListC::restore(const EditObjectC* source) {
  clear();
  const auto* other = static_cast<const SceneParamGroupListC*>(source);
  groups_ = other->groups_;
  next_named_id_ = other->next_named_id_;
  sorted_ids_ = other->sorted_ids_;
  published_ = other->published_;
}

// The id must be new, which both callers test first. For an existing id the old group's pointer
// would be overwritten without a release, and the id would stand twice in sorted_ids_.
SceneParamGroupC* SceneParamGroupListC::add_group(int32_t id, const char* name) {
  auto* group = new SceneParamGroupC;
  group->set_name(name);
  // Read before the insertion, so the first group gets 0 and the third gets 2, whatever their ids
  // are.
  group->set_user_data(get_group_count());
  groups_[id] = group;
  // The order as rebuild_sorted_ids makes it, kept up to date without a full rebuild.
  sorted_ids_.insert(std::lower_bound(sorted_ids_.begin(), sorted_ids_.end(), id), id);
  return group;
}

int32_t SceneParamGroupListC::find_or_add_group(int32_t id, const char* name) {
  if (!groups_.count(id)) add_group(id, name);
  return id;
}

int32_t SceneParamGroupListC::find_or_add_named_group(const char* name) {
  const char* wanted = name ? name : "";
  // Starting at id 1000 leaves out groups that find_or_add_group made under lower ids, even when
  // their name is the same.
  for (auto it = groups_.lower_bound(FIRST_NAMED_ID); it != groups_.end(); ++it)
    if (std::string(it->second->get_name()) == wanted) return it->first;
  // With the counter at 2 the new id is 1002. The counter is a uint16_t and returns to 0 after
  // 65535, so these ids lie between 1000 and 66535.
  const int32_t id = FIRST_NAMED_ID + next_named_id_;
  ++next_named_id_;
  // A counter that has come round again may meet a group it made before.
  if (!groups_.count(id)) add_group(id, wanted);
  return id;
}

int32_t SceneParamGroupListC::get_group_count() const { return int32_t(groups_.size()); }

SceneParamGroupC* SceneParamGroupListC::find_group(int32_t id) const {
  auto it = groups_.find(id);
  return it == groups_.end() ? nullptr : it->second;
}

SceneParamGroupC* SceneParamGroupListC::get_group(int32_t index) const {
  if (index < 0 || index >= int32_t(sorted_ids_.size())) return nullptr;
  return find_group(sorted_ids_[size_t(index)]);
}

int32_t SceneParamGroupListC::publish(int32_t ownerId, int32_t paramId, int32_t groupId,
                                      ParameterC* param, bool visible) {
  SceneParamGroupC* group = find_group(groupId);
  if (!group || !param) return -1;
  // Read before add_param, so it is the place the parameter is about to take: in a group of three,
  // 3. The same number serves as the parameter's id, the entry's index and the result.
  const int32_t index = group->get_param_count();
  param->set_id(index);
  param->set_parent(group);
  if (!visible) param->add_flags(SCENE_PARAM_HIDDEN);
  group->add_param(param);
  // A second publication under the same key still appends its parameter to the group, but
  // find_published() goes on returning the first one.
  published_.emplace(std::make_pair(ownerId, paramId), std::make_pair(groupId, index));
  return index;
}

ParameterC* SceneParamGroupListC::get_param(int32_t groupId, int32_t index) const {
  SceneParamGroupC* group = find_group(groupId);
  return group ? group->get_param(index) : nullptr;
}

ParameterC* SceneParamGroupListC::find_published(int32_t ownerId, int32_t paramId) {
  // Entries loaded from a file are stored without a comparison against the groups. One that names
  // a missing group or index gives null here, through get_param().
  auto it = published_.find({ownerId, paramId});
  return it == published_.end() ? nullptr : get_param(it->second.first, it->second.second);
}

// The map iterates in ascending id order, so appending is enough. add_group relies on that order
// for its binary search.
void SceneParamGroupListC::rebuild_sorted_ids() {
  sorted_ids_.clear();
  for (const auto& [id, group] : groups_) sorted_ids_.push_back(id);
}

// publish() flags the parameter alone, so this has to run after publishing for the groups' flags
// to follow. One visible parameter is enough to clear the flag: hidden, visible, hidden gives a
// visible group.
void SceneParamGroupListC::update_hidden_flags() {
  for (auto& [id, group] : groups_) {
    bool hidden = true;
    for (int32_t i = 0; i < group->get_param_count(); ++i)
      hidden = hidden && (group->get_param(i)->get_flags() & SCENE_PARAM_HIDDEN) != 0;
    if (hidden)
      group->add_flags(SCENE_PARAM_HIDDEN);
    else
      group->clear_flags(SCENE_PARAM_HIDDEN);
  }
}

int32_t SceneParamGroupListC::save(ChunkWriterC* writer) {
  constexpr size_t MAX_COUNT = std::numeric_limits<uint16_t>::max();
  if (groups_.size() > MAX_COUNT || published_.size() > MAX_COUNT) return CHUNK_IO_ERROR;

  // The three chunks must keep this order, because load() takes them by position and does not look
  // at their ids.
  writer->begin_chunk(LIST_COUNTER_CHUNK, VERSION);
  write_fields(writer, next_named_id_);
  writer->end_chunk();

  writer->begin_chunk(LIST_GROUPS_CHUNK, VERSION);
  write_fields(writer, uint16_t(groups_.size()));
  for (auto& [id, group] : groups_) {
    write_fields(writer, id);
    writer->begin_chunk(LIST_GROUP_CHUNK, VERSION);
    group->save(writer);
    writer->end_chunk();
  }
  writer->end_chunk();

  writer->begin_chunk(LIST_ENTRIES_CHUNK, VERSION);
  write_fields(writer, uint16_t(published_.size()));
  for (const auto& [key, entry] : published_)
    write_fields(writer, key.first, key.second, entry.first, entry.second);
  writer->end_chunk();
  return writer->get_status();
}

int32_t SceneParamGroupListC::load(ChunkReaderC* reader) {
  clear();
  // One stored chunk: opened, read by `body`, closed; the first failing status.
  auto in_chunk = [&](auto&& body) -> int32_t {
    int32_t status = reader->open_chunk();
    // All three chunks and each group's chunk are required, so running out of chunks is an error
    // here and must not pass for a normal end.
    if (status != CHUNK_OK) return status == CHUNK_END ? CHUNK_IO_ERROR : status;
    const uint32_t end = chunk_end(reader);
    const int32_t result = body(end);
    const int32_t closed = reader->close_chunk();
    if (!is_status_ok(result)) return result;
    return is_status_ok(closed) ? result : closed;
  };

  int32_t status = in_chunk([&](uint32_t) { return read_fields(reader, &next_named_id_); });
  if (!is_status_ok(status)) return status;

  status = in_chunk([&](uint32_t end) -> int32_t {
    uint16_t count = 0;
    int32_t result = read_fields(reader, &count);
    if (result != CHUNK_OK) return result;
    if (!count_fits(reader, end, count, MIN_GROUP_BYTES)) return CHUNK_IO_ERROR;
    for (uint16_t i = 0; i < count; ++i) {
      int32_t id = 0;
      result = read_fields(reader, &id);
      if (result != CHUNK_OK) return result;
      auto* group = new SceneParamGroupC;
      result = in_chunk([&](uint32_t) { return group->load(reader); });
      // When an id occurs twice the later group wins, and the earlier one is released before its
      // pointer is overwritten. The new group is stored before its status is tested, so a partly
      // loaded one still belongs to the list.
      if (SceneParamGroupC* old = find_group(id)) DataObjectC::release(old);
      groups_[id] = group;
      if (!is_status_ok(result)) return result;
    }
    return result;
  });
  // The loop above fills groups_ without add_group, so the order has to be made here. It comes
  // before the status test so that it also matches the groups read before a failure.
  rebuild_sorted_ids();
  if (!is_status_ok(status)) return status;

  status = in_chunk([&](uint32_t end) -> int32_t {
    uint16_t count = 0;
    int32_t result = read_fields(reader, &count);
    if (result != CHUNK_OK) return result;
    // At 16 bytes an entry, a count of 100 needs 1600 bytes left in the chunk.
    if (!count_fits(reader, end, count, ENTRY_BYTES)) return CHUNK_IO_ERROR;
    for (uint16_t i = 0; i < count; ++i) {
      int32_t owner = 0, param = 0, group = 0, index = 0;
      result = read_fields(reader, &owner, &param, &group, &index);
      if (result != CHUNK_OK) return result;
      published_.emplace(std::make_pair(owner, param), std::make_pair(group, index));
    }
    return result;
  });
  return status;
}
