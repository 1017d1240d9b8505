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

class FixtureDescC : public PluginClass::ClassDescC {
 public:
  FixtureDescC(ClassUidC uid, const char* name) : uid_(uid), name_(name) {}
  DataObjectC* create() override { return new FixtureObjectC(name_); }
  int32_t get_class_type() override { return CLASS_TYPE_EFFECT; }
  ClassUidC get_class_uid() override { return uid_; }
  ClassKindC get_class_kind() override { return CLASS_KIND_EFFECT; }
  const char* get_name() override { return name_; }
  const char* get_description() override { return "registry fixture"; }
  const char* get_author() override { return ""; }
  const char* get_copyright() override { return ""; }
  const char* get_home_url() override { return ""; }
  const char* get_help_path() override { return ""; }
  int32_t get_extension_count() override { return 0; }
  const char* get_extension(int32_t) override { return nullptr; }
  int32_t get_required_device_count() override { return 0; }
  const ClassUidC& get_required_device(int32_t) override { return CLASS_UID_NULL; }

 private:
  ClassUidC uid_;
  const char* name_;
};

// Identifiers of the fixture classes; "Plain first" and "Other first" share one.
inline const ClassUidC FIXTURE_SHARED_UID(0x51, 1);
inline const ClassUidC FIXTURE_PLAIN_THIRD_UID(0x51, 3);
inline const ClassUidC FIXTURE_MANGLED_UID(0x52, 1);
