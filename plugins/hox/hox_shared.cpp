/*
 * Gives the plug-in one time base, made on first use, along with guarded OpenGL set-up, a device
 * lookup and one-call passes over a scene. Each pass puts the root into a temporary Stream, runs
 * the Stream method of the same purpose and drops the stream on return.
 */
#include "plugins/hox/hox_shared.hpp"

#include "engine/core/Object.hpp"
#include "engine/core/Stream.hpp"
#include "platform/gl.hpp"
#include "sdk/device.hpp"
#include "sdk/device_set.hpp"
#include "sdk/time_base.hpp"
// Last: Xlib's macros (Bool, None) would break the headers above.
#include <GL/glx.h>

TimeBaseC& hox_time_base() {
  static TimeBaseC time_base(120, 4, 2);
  return time_base;
}

void hox_take_time_base(const TimeBaseC* source) {
  if (source) hox_time_base().copy_state_from(*source);
}

bool hox_init_gl_extensions() {
  if (glXGetCurrentContext() == nullptr) return false;
  return plat::gl_init_extensions();
}

GfxDeviceC* hox_find_gl_device(DeviceSetC* devices) {
  DeviceC* device = devices ? devices->find_by_class(CLASS_UID_OPENGL_DEVICE) : nullptr;
  // The lookup goes by class id, and static_cast verifies nothing at run time, so the kind is
  // tested before the downcast.
  if (!device || !(device->get_class_kind() == CLASS_KIND_GFX_DEVICE)) return nullptr;
  return static_cast<GfxDeviceC*>(device);
}

int hox_bind_file_handles_pass(Object* root, PlayerContext* context) {
  if (!root) return 0;
  Stream stream;
  stream.Insert(root);
  return stream.BindFileHandlesPass(context);
}

int hox_publish_params_pass(Object* root, PlayerContext* context) {
  if (!root) return 0;
  Stream stream;
  stream.Insert(root);
  return stream.PublishParamsPass(context);
}

void hox_collect_file_handles_pass(Object* root, std::vector<FileHandleC*>& handles) {
  if (!root) return;
  Stream stream;
  stream.Insert(root);
  stream.CollectFileHandlesPass(handles);
}
