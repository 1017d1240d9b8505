#pragma once
// A class as the registry's fixture libraries describe it: its objects tell which descriptor
// made them.
#include <cstdint>

#include "sdk/class_desc.hpp"
#include "sdk/data_object.hpp"

class FixtureObjectC : public DataObjectC {
 public:
  explicit FixtureObjectC(const char* origin) : origin_(origin) {}
  DataObjectC* create() const override { return new FixtureObjectC(origin_); }
  // The name of the descriptor that made it.
  virtual const char* origin() const { return origin_; }

 private:
  const char* origin_;
};

class FixtureDescC : public PluginClass::FixedClassDescC {
 public:
  FixtureDescC(ClassUidC uid, const char* name)
      : FixedClassDescC({.type = CLASS_TYPE_EFFECT, .uid = uid, .kind = CLASS_KIND_EFFECT,
                         .name = name, .description = "registry fixture"}),
        name_(name) {}
  DataObjectC* create() override { return new FixtureObjectC(name_); }

 private:
  const char* name_;
};

// Identifiers of the fixture classes; "Plain first" and "Other first" share one.
inline const ClassUidC FIXTURE_SHARED_UID(0x51, 1);
inline const ClassUidC FIXTURE_PLAIN_THIRD_UID(0x51, 3);
inline const ClassUidC FIXTURE_MANGLED_UID(0x52, 1);
