/*
 * Supplies the devices' default answers and the owning list that holds them. Each graphics
 * interface class reports a fixed class kind, which lets a search by kind match a concrete device
 * without knowing its class. The searches are linear and hand out pointers that the set still
 * owns.
 */
#include "sdk/device.hpp"

#include "sdk/device_set.hpp"

bool DeviceC::is_device() const { return false; }

int32_t DeviceC::get_state() const { return state_; }

void DeviceC::set_state(int32_t state) { state_ = state; }

DeviceC* DeviceC::query_interface(const ClassKindC&) { return nullptr; }

ClassKindC GfxDeviceC::get_class_kind() const { return CLASS_KIND_GFX_DEVICE; }

bool GfxDeviceC::is_device() const { return true; }

ClassKindC GfxGuidiC::get_class_kind() const { return CLASS_KIND_GFX_GUIDI; }

ClassKindC GfxViewportC::get_class_kind() const { return CLASS_KIND_GFX_VIEWPORT; }

ClassKindC GfxBufferC::get_class_kind() const { return CLASS_KIND_GFX_BUFFER; }

DeviceSetC::~DeviceSetC() {
  for (DeviceC* device : devices_) DataObjectC::release(device);
}

DeviceC* DeviceSetC::find_by_super_class(const ClassKindC& kind) {
  for (DeviceC* device : devices_)
    if (device->get_class_kind() == kind) return device;
  return nullptr;
}

DeviceC* DeviceSetC::find_by_class(const ClassUidC& uid) {
  for (DeviceC* device : devices_)
    if (device->get_class_uid() == uid) return device;
  return nullptr;
}

void DeviceSetC::add(DeviceC* device) {
  // Null is dropped here, so the searches and `remove` can call through every entry without
  // testing it.
  if (device) devices_.push_back(device);
}

void DeviceSetC::remove(const ClassUidC& uid) {
  for (auto it = devices_.begin(); it != devices_.end(); ++it) {
    if ((*it)->get_class_uid() == uid) {
      DeviceC* device = *it;
      // The pointer is saved before the erase because erasing invalidates the iterator; the return
      // then leaves the loop before the iterator could be used again.
      devices_.erase(it);
      DataObjectC::release(device);
      return;
    }
  }
}

uint32_t DeviceSetC::get_count() { return static_cast<uint32_t>(devices_.size()); }

DeviceC* DeviceSetC::get(uint32_t index) {
  return index < devices_.size() ? devices_[index] : nullptr;
}
