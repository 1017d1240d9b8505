#pragma once
// Doubles of what the player context reaches: a host that resolves file names from a table
// and logs every query, and a scene-parameter list that logs every call and answers from a
// small table. Shared by the tests of every engine folder that pushes records.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/PlayerContext.hpp"
#include "sdk/class_id.hpp"
#include "sdk/file_handle.hpp"
#include "sdk/importable.hpp"
#include "sdk/parameter.hpp"

namespace engine_test {

// Resolves names from `files` by exact name. A file whose importable does not pass the kind
// filter (CLASS_KIND_NULL passes every kind) or the class filter (CLASS_UID_NULL passes every
// class) is not found.
class TableImportHost : public ImportInterfaceC {
 public:
  struct Query {
    std::string name;
    uint32_t kind;
    ClassUidC uid;
  };

  FileHandleC* find_file(const char* name, const ClassKindC& kind,
                         const ClassUidC& uid) override {
    queries.push_back({name != nullptr ? name : "<null>", kind.get_value(), uid});
    auto found = files.find(queries.back().name);
    if (found == files.end()) return nullptr;
    const ImportableC* importable = found->second->get_importable();
    if (importable != nullptr) {
      if (!(kind == CLASS_KIND_NULL) && !(importable->get_class_kind() == kind)) return nullptr;
      if (!(uid == CLASS_UID_NULL) && !(importable->get_class_uid() == uid)) return nullptr;
    }
    return found->second;
  }

  std::map<std::string, FileHandleC*> files;
  std::vector<Query> queries;
};

// Logs each call as one line ("group Wall", "publish 7 0 1000 Image visible", "find 7 0").
// Named groups get 1000, 1001, ... in the order their names are first asked for. Published
// parameters are owned by the double; `table` answers `find_published` and may be filled by a
// test directly (its entries then stay the test's).
class RecordingSceneParams : public SceneParamPublisher {
 public:
  int32_t find_or_add_named_group(const char* name) override {
    const std::string key = name != nullptr ? name : "<null>";
    calls.push_back("group " + key);
    auto found = groups.find(key);
    if (found != groups.end()) return found->second;
    const int32_t id = 1000 + static_cast<int32_t>(groups.size());
    groups.emplace(key, id);
    return id;
  }

  int32_t publish(int32_t ownerId, int32_t paramId, int32_t groupId, ParameterC* param,
                  bool visible) override {
    const char* name = param != nullptr && param->get_name() != nullptr ? param->get_name() : "";
    calls.push_back("publish " + std::to_string(ownerId) + " " + std::to_string(paramId) + " " +
                    std::to_string(groupId) + " " + name + (visible ? " visible" : " hidden"));
    bool known = false;
    for (const auto& group : groups) known = known || group.second == groupId;
    if (!known || param == nullptr) return -1;
    owned.emplace_back(param);
    const int32_t index = groupSizes[groupId]++;
    table.emplace(std::make_pair(ownerId, paramId), param);
    return index;
  }

  ParameterC* find_published(int32_t ownerId, int32_t paramId) override {
    calls.push_back("find " + std::to_string(ownerId) + " " + std::to_string(paramId));
    auto found = table.find({ownerId, paramId});
    return found == table.end() ? nullptr : found->second;
  }

  std::vector<std::string> calls;
  std::map<std::string, int32_t> groups;
  std::map<std::pair<int32_t, int32_t>, ParameterC*> table;

 private:
  std::map<int32_t, int32_t> groupSizes;
  std::vector<std::unique_ptr<ParameterC>> owned;
};

}  // namespace engine_test
