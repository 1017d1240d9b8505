#pragma once
// The class descriptor: one static object per plug-in class that describes the class and makes
// its objects. The registry keeps plain pointers to descriptors and creates objects by class
// identifier through them.
#include <cstdint>

#include "sdk/class_id.hpp"

class DataObjectC;

// What `ClassDescC::get_class_type` reports.
inline constexpr int32_t CLASS_TYPE_EFFECT = 1;
inline constexpr int32_t CLASS_TYPE_IMPORTER = 2;
inline constexpr int32_t CLASS_TYPE_DEVICE = 3;
inline constexpr int32_t CLASS_TYPE_SCENE_TO_IMAGE = 4;
inline constexpr int32_t CLASS_TYPE_SCENE_IMPORTABLE = 5;

namespace PluginClass {

class ClassDescC {
 public:
  ClassDescC() = default;
  ClassDescC(const ClassDescC&) = delete;
  ClassDescC& operator=(const ClassDescC&) = delete;
  virtual ~ClassDescC();

  // A new object of the class, made with its default constructor. The caller owns it and
  // ends it with `DataObjectC::release`.
  virtual DataObjectC* create() = 0;
  virtual int32_t get_class_type() = 0;
  virtual ClassUidC get_class_uid() = 0;
  virtual ClassKindC get_class_kind() = 0;
  // Every text is a constant string of the descriptor's module.
  virtual const char* get_name() = 0;
  virtual const char* get_description() = 0;
  virtual const char* get_author() = 0;
  virtual const char* get_copyright() = 0;
  virtual const char* get_home_url() = 0;
  // "res://file", "int://file" or a web address.
  virtual const char* get_help_path() = 0;
  // File-name extensions the class imports: lower case, without the dot.
  virtual int32_t get_extension_count() = 0;
  // Null for an index outside 0 .. count - 1.
  virtual const char* get_extension(int32_t index) = 0;
  // 1 for a class that draws, 0 for the device driver itself and the built-in scene classes.
  virtual int32_t get_required_device_count() = 0;
  // The device needed at that index, `CLASS_UID_NULL` for any index beyond the count.
  virtual const ClassUidC& get_required_device(int32_t index) = 0;

 protected:
  // Helpers for the two indexed operations above, so that every descriptor answers an index
  // out of range the same way.
  static const char* extension_at(const char* const* extensions, int32_t count, int32_t index);
  // A drawing class needs the OpenGL device at index 0 and nothing at any other index.
  static const ClassUidC& opengl_device_at(int32_t required_count, int32_t index);
};

}  // namespace PluginClass
