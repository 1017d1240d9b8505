#pragma once
// Pieces the value states share: colours in the stream and the inspection lines of
// enumerations, which are whole fixed lines and leave out a value outside their list.
// (Flags go through Stream's bool reads and writes: any non-zero byte reads as true, true
// saves as 1.)
//
// Enumerations are stored as the stream holds them, even outside their lists, and saved
// back unchanged; only these lines guard them. Whoever turns such a value into something
// else (the renderer's tables) must range-check it first.

#include <cstdint>
#include <memory>

#include "engine/core/ColorRGB.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

namespace state_fields {

inline void ReadColor(Stream& stream, ColorRGB& c) {
  stream.Read(c.r);
  stream.Read(c.g);
  stream.Read(c.b);
}

inline void WriteColor(Stream& stream, const ColorRGB& c) {
  stream.Write(c.r);
  stream.Write(c.g);
  stream.Write(c.b);
}

// Appends the lines of a tree in order; a null line (an enumeration outside its list) is
// skipped, so the lines that remain stay packed.
class Lines {
 public:
  explicit Lines(StringTree& tree) : m_tree(tree) {}
  void Add(StringTree::Text text) {
    if (text) m_tree.SetString(m_next++, std::move(text));
  }

 private:
  StringTree& m_tree;
  int m_next = 0;
};

// "<label> <name>" for a value inside the first `count` names, null otherwise.
inline StringTree::Text EnumLine(int32_t value, const char* const* names, int32_t count, const char* label) {
  if (value < 0 || value >= count) return nullptr;
  return StringTree::FormatString(names[value], label);
}

// The same over a whole list.
template <int N>
StringTree::Text EnumLine(int32_t value, const char* const (&names)[N], const char* label) {
  return EnumLine(value, names, int32_t(N), label);
}

// Names of the comparison functions of the alpha test and the depth test.
inline constexpr const char* COMPARE_NAMES[] = {"NEVER", "LESS", "EQUAL", "LEQUAL",
                                                "GREATER", "NOTEQUAL", "GEQUAL", "ALWAYS"};

}  // namespace state_fields
