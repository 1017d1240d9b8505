#pragma once
// The run-time type of an engine class: its stream name ("Qel" + class name) and the record
// of its direct base class. One record exists per class; its address is the type identity.
//
// Records are constant-initialised (constexpr constructor, constinit definitions), so they
// are complete before any dynamic initialiser runs, whatever the order of the object files.

#include <cstddef>

class TypeRecord {
 public:
  static constexpr std::size_t MAX_NAME = 64;

  constexpr TypeRecord(const char* className, const TypeRecord* base) : m_base(base) {
    const char prefix[] = "Qel";
    std::size_t n = 0;
    for (; prefix[n] != '\0'; ++n) m_name[n] = prefix[n];
    for (std::size_t i = 0; className[i] != '\0' && n + 1 < MAX_NAME; ++i) m_name[n++] = className[i];
    m_name[n] = '\0';
    m_length = static_cast<int>(n);
  }
  TypeRecord(const TypeRecord&) = delete;
  TypeRecord& operator=(const TypeRecord&) = delete;

  const char* GetName() const { return m_name; }
  int GetNameLength() const { return m_length; }
  const TypeRecord* GetBase() const { return m_base; }

  // True when this record is `type` or one of its bases is.
  bool IsDerivedFrom(const TypeRecord& type) const {
    for (const TypeRecord* r = this; r != nullptr; r = r->m_base)
      if (r == &type) return true;
    return false;
  }

 private:
  const TypeRecord* m_base;
  char m_name[MAX_NAME] = {};
  int m_length = 0;
};
