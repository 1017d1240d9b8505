#pragma once
// The class descriptor: one static object per plug-in class that describes the class and makes
// its objects. The registry keeps plain pointers to descriptors and creates objects by class
// identifier through them.
#include <cstdint>
#include <span>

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
};

// The makers' texts that every class of ours answers.
inline constexpr char CLASS_AUTHOR[] = "The Ostinaro team";
inline constexpr char CLASS_COPYRIGHT[] = "Copyright (c) The Ostinaro team";
inline constexpr char CLASS_HOME_URL[] = "http://www.ostinaro.org";

// The constant answers of one class, written with designated initialisers; what is left out
// answers empty: no help, no extensions, no required device.
struct ClassInfoC {
  int32_t type = 0;
  ClassUidC uid = CLASS_UID_NULL;
  ClassKindC kind = CLASS_KIND_NULL;
  const char* name = "";
  const char* description = "";
  const char* help_path = "";
  // Static strings of the descriptor's module.
  std::span<const char* const> extensions = {};
  // 1 for a class that draws: it needs the OpenGL device. 0 for none.
  int32_t required_device_count = 0;
};

// A descriptor that answers from a ClassInfoC and the makers' texts above, every index out of
// range the same way. `create` is the subclass's.
class FixedClassDescC : public ClassDescC {
 public:
  explicit FixedClassDescC(const ClassInfoC& info) : info_(info) {}

  int32_t get_class_type() override;
  ClassUidC get_class_uid() override;
  ClassKindC get_class_kind() override;
  const char* get_name() override;
  const char* get_description() override;
  const char* get_author() override;
  const char* get_copyright() override;
  const char* get_home_url() override;
  const char* get_help_path() override;
  int32_t get_extension_count() override;
  const char* get_extension(int32_t index) override;
  int32_t get_required_device_count() override;
  const ClassUidC& get_required_device(int32_t index) override;

 private:
  ClassInfoC info_;
};

// The descriptor of a class whose objects `ObjectT`'s default constructor makes.
template <class ObjectT>
class ClassDescT : public FixedClassDescC {
 public:
  explicit ClassDescT(const ClassInfoC& info) : FixedClassDescC(info) {}
  DataObjectC* create() override { return new ObjectT; }
};

// The one descriptor of `ObjectT`'s class, a static object made from `info` at the first
// call; later calls return it as it is.
template <class ObjectT>
ClassDescC* class_desc(const ClassInfoC& info) {
  static ClassDescT<ObjectT> desc(info);
  return &desc;
}

}  // namespace PluginClass
