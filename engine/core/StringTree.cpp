/*
 * Builds, stores and prints trees of text lines that describe engine objects. Callers fill slots
 * through SetString and SetChild, which grow the lists on demand, and the Format functions supply
 * the lines as new heap strings that the tree then owns. A node made from an object holds just a
 * title, a bare object pointer and a build function; Expand runs that function to get the full
 * tree. Print walks lines and children recursively, and SaveFile wraps it in opening and closing a
 * file.
 */
#include "engine/core/StringTree.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "engine/core/Object.hpp"

namespace {

using Text = StringTree::Text;

// Runs vsnprintf twice: the first pass has no buffer and only measures, the second writes into a
// block of that length plus the terminator. The first pass uses up `args`, so the second needs the
// copy taken before it.
__attribute__((format(printf, 1, 2))) Text Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // A formatting error counts as length 0; make_unique zeroes the block, so the result is still a
  // terminated string.
  if (n < 0) n = 0;
  auto text = std::make_unique<char[]>(static_cast<size_t>(n) + 1);
  std::vsnprintf(text.get(), static_cast<size_t>(n) + 1, format, again);
  va_end(again);
  return text;
}

Text LabelValue(const char* label, const char* value) { return Format("%s %s", label, value); }

// Grows `list` so that `index` is inside it: to index + growth entries, at least index + 1.
template <class T>
void GrowFor(std::vector<T>& list, int index, int growth) {
  // The index must not be negative, since the cast would turn it into a huge size. With 2 entries,
  // index 5 and growth 4 the list gets 9 entries; with growth 0 it gets 6. New entries are null.
  if (static_cast<size_t>(index) >= list.size()) list.resize(static_cast<size_t>(index) + std::max(growth, 1));
}

constexpr size_t NUMBER_SIZE = 512;  // "%f" of the largest double needs 317 characters

void RealToText(double value, double largest, const char* format, char* buffer, size_t size) {
  if (size == 0) return;
  // NaN has to be tested first: it fails both comparisons below and would end in the "%f" branch.
  if (std::isnan(value))
    std::snprintf(buffer, size, "NAN");
  else if (value <= -largest)
    std::snprintf(buffer, size, "-INFINITY");
  else if (value >= largest)
    std::snprintf(buffer, size, "INFINITY");
  else
    std::snprintf(buffer, size, format, value);
}

// The text of a float for use inside one Format call. The temporary lives until the end of the
// full expression, so its buffer is still valid while Format copies from it.
struct Number {
  char text[NUMBER_SIZE];
  explicit Number(float v) { StringTree::FloatToText(v, text, sizeof text); }
};

}  // namespace

// Negative counts become 0 and the slots start out null. Growth steps are stored as given; GrowFor
// raises those below 1.
StringTree::StringTree(int lineCount, int lineGrowth, int childCount, int childGrowth)
    : m_lines(static_cast<size_t>(std::max(lineCount, 0))),
      m_lineGrowth(lineGrowth),
      m_children(static_cast<size_t>(std::max(childCount, 0))),
      m_childGrowth(childGrowth) {}

// Only a bare pointer to the object is kept, so the object must outlive this node: GetString and
// Expand read it later.
StringTree::StringTree(const Object& object, BuildFunction build, const TypeRecord& type)
    : m_lines(1), m_lineGrowth(0), m_childGrowth(0), m_build(build), m_object(&object) {
  m_lines[0] = FormatTitle(type, object.GetName());
}

StringTree::~StringTree() = default;

// The swap leaves the previous text in the parameter, which is then returned. For a negative index
// nothing is stored and the caller gets its own text back.
StringTree::Text StringTree::SetString(int index, Text text) {
  if (index < 0) return text;
  GrowFor(m_lines, index, m_lineGrowth);
  m_lines[index].swap(text);
  return text;
}

// Ownership moves as in SetString. A null child empties the slot, and Print passes over it.
std::unique_ptr<StringTree> StringTree::SetChild(int index, std::unique_ptr<StringTree> child) {
  if (index < 0) return child;
  GrowFor(m_children, index, m_childGrowth);
  if (child) child->m_parent = this;
  m_children[index].swap(child);
  return child;
}

const char* StringTree::GetString(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_lines.size()) return nullptr;
  // The size is asked of the object on each call; 1536 bytes show as "[1.50kb]". Text beyond 1023
  // characters is cut.
  if (index == 0 && IsDeferred() && m_lines[0]) {
    static char s_title[1024];
    std::snprintf(s_title, sizeof s_title, "%s [%0.2fkb]", m_lines[0].get(),
                  m_object->GetDiskUsed() / 1024.0f);
    return s_title;
  }
  return m_lines[index].get();
}

StringTree* StringTree::GetChild(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_children.size()) return nullptr;
  return m_children[index].get();
}

// Each call builds another tree, owned by the caller; this node itself stays deferred.
std::unique_ptr<StringTree> StringTree::Expand() const {
  return IsDeferred() ? m_build(*m_object) : nullptr;
}

void StringTree::Print(std::FILE* file, int depth, int indent) const {
  int margin = std::max(depth * indent, 0);
  std::fprintf(file, "%*s", margin, "");
  // The extra blank below depth 10 keeps the prefix 4 characters wide up to depth 99, which
  // matches the 4 added to the margin of the lines under the title.
  std::fprintf(file, depth < 10 ? "%d:  " : "%d: ", depth);
  // Takes the stored line, not GetString, so a deferred node prints without its disk size.
  const char* title = m_lines.empty() ? nullptr : m_lines[0].get();
  std::fprintf(file, "%s\n", title ? title : "<no header>");
  for (size_t i = 1; i < m_lines.size(); ++i)
    if (m_lines[i]) std::fprintf(file, "%*s%s\n", margin + 4, "", m_lines[i].get());
  for (const auto& child : m_children)
    if (child) child->Print(file, depth + 1, indent);
}

bool StringTree::SaveFile(const char* path, int indent) const {
  std::FILE* file = path ? std::fopen(path, "w") : nullptr;
  if (file == nullptr) return false;
  Print(file, 0, indent);
  // The error flag must be read before fclose ends the stream. The file is closed whatever the
  // flag says, and the result of fclose counts too because it flushes the last buffered output.
  bool written = !std::ferror(file);
  return (std::fclose(file) == 0) && written;
}

// ---- line texts ----

Text StringTree::FormatTitle(const TypeRecord& type, const char* name) {
  return name ? Format("%s <%s>", type.GetName(), name) : Format("%s", type.GetName());
}

Text StringTree::FormatText(const char* label) { return Format("%s", label); }

Text StringTree::FormatBool(bool flag, const char* label) { return LabelValue(label, flag ? "true" : "false"); }

Text StringTree::FormatChar(char c, const char* label) { return Format("%s %c", label, c); }

// With 3 names, index 7 gives "<label> 7" without touching the table.
Text StringTree::FormatEnum(int index, const char* const* names, int nameCount, const char* label) {
  if (index >= 0 && index < nameCount) return LabelValue(label, names[index]);
  return Format("%s %d", label, index);
}

Text StringTree::FormatString(const char* text, const char* label) { return LabelValue(label, text ? text : ""); }

Text StringTree::FormatPointer(const void* pointer, const char* label) { return Format("%s %p", label, pointer); }

Text StringTree::FormatULong(uint32_t value, const char* label) { return Format("%s %u", label, value); }
Text StringTree::FormatLong(int32_t value, const char* label) { return Format("%s %d", label, value); }
Text StringTree::FormatUInt(uint32_t value, const char* label) { return Format("%s %u", label, value); }
Text StringTree::FormatInt(int32_t value, const char* label) { return Format("%s %d", label, value); }
Text StringTree::FormatUShort(uint16_t value, const char* label) { return Format("%s %hu", label, value); }
Text StringTree::FormatShort(int16_t value, const char* label) { return Format("%s %hd", label, value); }
// Widened to unsigned so that the value prints as a number, not as a character.
Text StringTree::FormatUChar(uint8_t value, const char* label) { return Format("%s %u", label, unsigned{value}); }

Text StringTree::FormatFloat(float value, const char* label) { return LabelValue(label, Number(value).text); }

Text StringTree::FormatDouble(double value, const char* label) {
  char text[NUMBER_SIZE];
  DoubleToText(value, text, sizeof text);
  return LabelValue(label, text);
}

Text StringTree::FormatVector2(float x, float y, const char* label) {
  return Format("%s (x: %s, y: %s)", label, Number(x).text, Number(y).text);
}

Text StringTree::FormatVector3(float x, float y, float z, const char* label) {
  return Format("%s (x: %s, y: %s, z: %s)", label, Number(x).text, Number(y).text, Number(z).text);
}

Text StringTree::FormatSphere(float x, float y, float z, float r, const char* label) {
  return Format("%s (x: %s, y: %s, z: %s, r: %s)", label, Number(x).text, Number(y).text, Number(z).text,
                Number(r).text);
}

// Uses plain "%f" without Number, so an infinity appears in the C library's spelling here.
Text StringTree::FormatColorRGB(float r, float g, float b, const char* label) {
  return Format("%s (r: %f, g: %f, b: %f)", label, r, g, b);
}

Text StringTree::FormatQuaternion(float w, float x, float y, float z, const char* label) {
  return Format("%s (w: %.3f, x: %.3f, y: %.3f, z: %.3f)", label, w, x, y, z);
}

// Each group takes every third element: c0 is m[0], m[3], m[6], which is a column when m is stored
// row by row.
Text StringTree::FormatMatrix3(const float m[9], const char* label) {
  return Format("%s [c0:(%.3f,%.3f,%.3f),c1:(%.3f,%.3f,%.3f),c2:(%.3f,%.3f,%.3f)]", label, m[0], m[3], m[6],
                m[1], m[4], m[7], m[2], m[5], m[8]);
}

void StringTree::FloatToText(float value, char* buffer, size_t size) {
  RealToText(value, FLT_MAX, "%f", buffer, size);
}

void StringTree::DoubleToText(double value, char* buffer, size_t size) {
  RealToText(value, DBL_MAX, "%lf", buffer, size);
}
