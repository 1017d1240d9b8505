/*
 * Supplies an in-memory image map and a helper that wraps an importable in a file handle, so tests
 * can feed an image effect without reading files. The map answers its count, name and rectangle
 * queries from the region list given at construction, while loading, saving and evaluation do
 * nothing and report zero.
 */
#pragma once
// Stand-ins for the files an extended image effect shows: images (tests/support) and an image
// map with fixed regions.
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/image/ext_image_effect.hpp"
#include "sdk/file_handle.hpp"
#include "tests/support/stand_in_image.hpp"

namespace fakes {

class FakeImageMapC : public ImageMapImportableC {
 public:
  struct RegionC {
    std::string name;
    uint16_t rect[8];
  };
  explicit FakeImageMapC(std::vector<RegionC> regions) : regions_(std::move(regions)) {}

  // The new object gets its own copy of the regions, so it does not depend on this one's lifetime.
  DataObjectC* create() const override { return new FakeImageMapC(regions_); }
  EditObjectC* create_linked(EditObjectC*) const override { return nullptr; }
  void copy(const EditObjectC*) override {}
  void restore(const EditObjectC*) override {}
  int32_t save(ChunkWriterC*) override { return 0; }
  int32_t load(ChunkReaderC*) override { return 0; }
  const char* get_file_name() const override { return "map"; }
  void initialize(int32_t, DeviceSetC*, TimeBaseC*) override {}
  ClassUidC get_class_uid() const override { return ClassUidC(0x7e57, 3); }
  const char* get_class_name() const override { return "fake map"; }
  const char* get_info() override { return ""; }
  void eval(int32_t, DeviceSetC*, TimeBaseC*) override {}
  int32_t get_duration(TimeBaseC*) override { return -1; }
  float get_start_frame(TimeBaseC*) override { return 0; }
  float get_end_frame(TimeBaseC*) override { return 0; }
  ClassUidC get_default_effect_uid() const override { return CLASS_UID_EXTENDED_IMAGE; }
  uint16_t get_map_count() override { return uint16_t(regions_.size()); }
  const char* get_map_name(int32_t index) override {
    // A negative index becomes a huge size_t, so at() throws for it as it does for one past the
    // end. The returned pointer belongs to the stored string and lives as long as the map.
    return regions_.at(size_t(index)).name.c_str();
  }
  void get_map_rect(uint16_t index, uint16_t* rect) override {
    // Writes eight values, so the caller's buffer must have room for all of them.
    for (int i = 0; i < 8; ++i) rect[i] = regions_.at(index).rect[i];
  }

 private:
  std::vector<RegionC> regions_;
};

// A file handle that holds `importable` (not owned).
inline FileHandleC* handle_of(ImportableC* importable) {
  // The caller takes over the new handle and must keep the importable alive while the handle
  // refers to it.
  auto* handle = new FileHandleC;
  handle->set_importable(importable);
  return handle;
}

}  // namespace fakes
