/*
 * Gives importables neutral default answers, so a concrete class overrides just what it supports,
 * and compares two importables by class identifier and stored name.
 */
#include "sdk/importable.hpp"

#include <cstring>

ImportInterfaceC::~ImportInterfaceC() = default;

ImportableC::~ImportableC() = default;

bool ImportableC::import_file(const char*, ImportInterfaceC*) { return false; }

bool ImportableC::create_empty(ImportInterfaceC*) { return false; }

bool ImportableC::show_properties(DeviceSetC*, TimeBaseC*, ImportInterfaceC*) { return true; }

bool ImportableC::has_file_refs() const { return false; }

void ImportableC::notify(uint32_t, uintptr_t, uintptr_t, void*) {}

int32_t ImportableC::get_file_ref_count() const { return 0; }

FileHandleC* ImportableC::get_file_ref(int32_t) const { return nullptr; }

bool ImportableC::equals(const ImportableC* other) const {
  if (!other || !(get_class_uid() == other->get_class_uid())) return false;
  // A missing name counts as an empty one, since strcmp must not receive null; two importables of
  // one class that both lack a name are equal.
  const char* mine = get_file_name();
  const char* theirs = other->get_file_name();
  return std::strcmp(mine ? mine : "", theirs ? theirs : "") == 0;
}

ImageImportableC::~ImageImportableC() = default;

ClassKindC ImageImportableC::get_class_kind() const { return CLASS_KIND_IMAGE; }
