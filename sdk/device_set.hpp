#pragma once
// The devices a document draws on, handed to every effect and imported file.
#include <cstdint>
#include <vector>

#include "sdk/device.hpp"

class DeviceSetC {
 public:
  DeviceSetC() = default;
  DeviceSetC(const DeviceSetC&) = delete;
  DeviceSetC& operator=(const DeviceSetC&) = delete;
  // Releases every device, in index order.
  virtual ~DeviceSetC();

  // The first device (in index order) of that kind, or with that class identifier; null if
  // there is none.
  virtual DeviceC* find_by_super_class(const ClassKindC& kind);
  virtual DeviceC* find_by_class(const ClassUidC& uid);
  // Appends the device; the set owns it from now on.
  virtual void add(DeviceC* device);
  // Releases and removes the first device with that identifier, if there is one.
  virtual void remove(const ClassUidC& uid);
  virtual uint32_t get_count();
  // Null for an index outside the set.
  virtual DeviceC* get(uint32_t index);

 private:
  std::vector<DeviceC*> devices_;
};
