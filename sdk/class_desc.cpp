/*
 * Answers the registry's questions about a class from the `ClassInfoC` copied in at construction,
 * with the makers' texts shared by all such descriptors. The copy holds only pointers to the texts
 * and the extension list, so those must outlive the descriptor. Creating objects is left to the
 * subclass.
 */
#include "sdk/class_desc.hpp"

namespace PluginClass {

ClassDescC::~ClassDescC() = default;

int32_t FixedClassDescC::get_class_type() { return info_.type; }

ClassUidC FixedClassDescC::get_class_uid() { return info_.uid; }

ClassKindC FixedClassDescC::get_class_kind() { return info_.kind; }

const char* FixedClassDescC::get_name() { return info_.name; }

const char* FixedClassDescC::get_description() { return info_.description; }

const char* FixedClassDescC::get_author() { return CLASS_AUTHOR; }

const char* FixedClassDescC::get_copyright() { return CLASS_COPYRIGHT; }

const char* FixedClassDescC::get_home_url() { return CLASS_HOME_URL; }

const char* FixedClassDescC::get_help_path() { return info_.help_path; }

int32_t FixedClassDescC::get_extension_count() { return int32_t(info_.extensions.size()); }

// With two extensions, indices 0 and 1 give a text, while -1 and 2 give null.
const char* FixedClassDescC::get_extension(int32_t index) {
  if (index < 0 || size_t(index) >= info_.extensions.size()) return nullptr;
  return info_.extensions[size_t(index)];
}

int32_t FixedClassDescC::get_required_device_count() { return info_.required_device_count; }

// The result is a reference, so both answers are namespace-scope constants that outlive the call.
// A count of 1 gives the device at index 0 and the null identifier at index 1.
const ClassUidC& FixedClassDescC::get_required_device(int32_t index) {
  // The only device a class of ours needs is the OpenGL device, at index 0.
  return (index == 0 && info_.required_device_count > 0) ? CLASS_UID_OPENGL_DEVICE
                                                         : CLASS_UID_NULL;
}

}  // namespace PluginClass
