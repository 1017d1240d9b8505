#include "sdk/importable.hpp"

#include <cstring>

bool ImportableC::import_file(const char*, intptr_t) { return false; }

bool ImportableC::show_properties(intptr_t, intptr_t, intptr_t) { return true; }

bool ImportableC::equals(const ImportableC* other) const {
  if (!other || !(get_class_uid() == other->get_class_uid())) return false;
  const char* mine = get_file_name();
  const char* theirs = other->get_file_name();
  return std::strcmp(mine ? mine : "", theirs ? theirs : "") == 0;
}
