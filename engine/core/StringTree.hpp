#pragma once
// A tree of text that describes an engine object for inspection: line 0 is the title,
// further lines pair a label with a value, and children describe parts and referenced
// objects. A deferred node holds only the title and builds the full tree on request.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class Object;
class TypeRecord;

class StringTree {
 public:
  using Text = std::unique_ptr<char[]>;
  // Builds an object's full tree (its GetStringTree with expand = true, for its own class).
  using BuildFunction = std::unique_ptr<StringTree> (*)(const Object& object);

  StringTree(int lineCount, int lineGrowth, int childCount, int childGrowth);
  // A deferred node for `object`, titled from `type` and the object's name.
  StringTree(const Object& object, BuildFunction build, const TypeRecord& type);
  StringTree(const StringTree&) = delete;
  StringTree& operator=(const StringTree&) = delete;
  ~StringTree();

  // Stores the text at `index` (growing the list as needed) and returns what was there.
  Text SetString(int index, Text text);
  std::unique_ptr<StringTree> SetChild(int index, std::unique_ptr<StringTree> child);
  // Line 0 of a deferred node carries the object's disk size; that text lives in a buffer
  // shared by all deferred nodes, valid until the next such call.
  const char* GetString(int index) const;
  int GetStringCount() const { return static_cast<int>(m_lines.size()); }
  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  StringTree* GetChild(int index) const;
  StringTree* GetParent() const { return m_parent; }

  bool IsDeferred() const { return m_object != nullptr; }
  // The full tree of a deferred node's object; null for other nodes.
  std::unique_ptr<StringTree> Expand() const;

  void Print(std::FILE* file, int depth, int indent) const;
  bool SaveFile(const char* path, int indent) const;

  // Line texts. All but the first two are "<label> <value>".
  static Text FormatTitle(const TypeRecord& type, const char* name);
  static Text FormatText(const char* label);
  static Text FormatBool(bool flag, const char* label);
  static Text FormatChar(char c, const char* label);
  // An index outside the table shows as its number.
  static Text FormatEnum(int index, const char* const* names, int nameCount, const char* label);
  static Text FormatString(const char* text, const char* label);
  static Text FormatPointer(const void* pointer, const char* label);
  static Text FormatULong(uint32_t value, const char* label);
  static Text FormatLong(int32_t value, const char* label);
  static Text FormatUInt(uint32_t value, const char* label);
  static Text FormatInt(int32_t value, const char* label);
  static Text FormatUShort(uint16_t value, const char* label);
  static Text FormatShort(int16_t value, const char* label);
  static Text FormatUChar(uint8_t value, const char* label);
  static Text FormatFloat(float value, const char* label);
  static Text FormatDouble(double value, const char* label);
  static Text FormatVector2(float x, float y, const char* label);
  static Text FormatVector3(float x, float y, float z, const char* label);
  static Text FormatSphere(float x, float y, float z, float r, const char* label);
  static Text FormatColorRGB(float r, float g, float b, const char* label);
  static Text FormatQuaternion(float w, float x, float y, float z, const char* label);
  static Text FormatMatrix3(const float m[9], const char* label);

  // "-INFINITY" at or below the lowest finite value, "INFINITY" at or above the largest,
  // "NAN" for not-a-number, else "%f".
  static void FloatToText(float value, char* buffer, size_t size);
  static void DoubleToText(double value, char* buffer, size_t size);

 private:
  std::vector<Text> m_lines;
  int m_lineGrowth;
  std::vector<std::unique_ptr<StringTree>> m_children;
  int m_childGrowth;
  BuildFunction m_build = nullptr;
  const Object* m_object = nullptr;
  StringTree* m_parent = nullptr;
};
