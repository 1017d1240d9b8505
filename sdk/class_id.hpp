#pragma once
// Class identifiers and class kinds: every plug-in class has an identifier, and the objects of
// a class belong to one kind. Both are small values that compare whole.
#include <cstdint>

class ClassUidC {
 public:
  constexpr ClassUidC() = default;
  constexpr ClassUidC(uint32_t first, uint32_t second) : first_(first), second_(second) {}
  ClassUidC(const ClassUidC&) = default;
  ClassUidC& operator=(const ClassUidC&) = default;
  virtual ~ClassUidC();

  uint32_t get_first() const { return first_; }
  uint32_t get_second() const { return second_; }

  bool operator==(const ClassUidC& other) const {
    return first_ == other.first_ && second_ == other.second_;
  }

 private:
  uint32_t first_ = 0;
  uint32_t second_ = 0;
};

class ClassKindC {
 public:
  constexpr ClassKindC() = default;
  constexpr explicit ClassKindC(uint32_t value) : value_(value) {}
  ClassKindC(const ClassKindC&) = default;
  ClassKindC& operator=(const ClassKindC&) = default;
  virtual ~ClassKindC();

  uint32_t get_value() const { return value_; }

  bool operator==(const ClassKindC& other) const { return value_ == other.value_; }

 private:
  uint32_t value_ = 0;
};

// Kinds. The high byte groups them (effects, imported files, interfaces of a graphics device),
// but a kind is only ever compared whole.
inline const ClassKindC CLASS_KIND_NULL(0);
inline const ClassKindC CLASS_KIND_RESERVED(1);
inline const ClassKindC CLASS_KIND_EFFECT(0x1000000);
inline const ClassKindC CLASS_KIND_IMPORTABLE(0x2000000);
inline const ClassKindC CLASS_KIND_IMAGE(0x2000001);
inline const ClassKindC CLASS_KIND_IMAGE_MAP(0x2020305);
inline const ClassKindC CLASS_KIND_GFX_DEVICE(0x3000001);
inline const ClassKindC CLASS_KIND_GFX_VIEWPORT(0x3000002);
inline const ClassKindC CLASS_KIND_GFX_GUIDI(0x3000003);
inline const ClassKindC CLASS_KIND_GFX_BUFFER(0x3000004);

// Identifiers of the classes the framework itself provides.
inline const ClassUidC CLASS_UID_NULL(0, 0);
inline const ClassUidC CLASS_UID_RESERVED(0, 1000);
inline const ClassUidC CLASS_UID_OPENGL_DEVICE(0, 10000);
inline const ClassUidC CLASS_UID_OPENGL_VIEWPORT(0, 10001);
inline const ClassUidC CLASS_UID_OPENGL_GUIDI(0, 10002);
inline const ClassUidC CLASS_UID_OPENGL_BUFFER(0, 10003);
inline const ClassUidC CLASS_UID_SCENE_EFFECT(0, 10);
inline const ClassUidC CLASS_UID_SCENE_IMPORT(0, 11);
inline const ClassUidC CLASS_UID_SCENE_TO_IMAGE(0, 12);
