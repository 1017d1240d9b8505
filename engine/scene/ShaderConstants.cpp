/*
 * Keeps named shader constants, where a constant is a block of four-float registers, and a table
 * that holds them by counted pointers. A bounds-checked reader and an appending writer carry both
 * in shader files, and the engine stream carries them in a different field order, with the table
 * storing links to its constants. Load sizes the table and reads the link ids, and Link must
 * follow to fill the entries. Entries can be empty, after ReleaseAll or a link that did not
 * resolve, so code that walks the table tests them for null.
 */
#include "engine/scene/ShaderConstants.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/Stream.hpp"
#include "engine/core/Controller.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS(ShaderConst, Object)
ENGINE_IMPLEMENT_CLASS(ShaderConstants, Object)

// ---- shader-file bytes ----

bool ShaderFileReader::CanRead(int64_t count, int64_t elementSize) {
  // Dividing the remaining bytes avoids the overflow that multiplying the count could cause. With
  // 10 bytes left and elements of 4, 10 / 4 gives 2, so a count of 3 fails.
  if (!m_failed && count >= 0 && elementSize > 0 && count <= static_cast<int64_t>(GetRemaining()) / elementSize)
    return true;
  // The failure sticks: later reads through this reader fail as well, even if they would fit.
  m_failed = true;
  return false;
}

bool ShaderFileReader::ReadBytes(void* target, size_t count) {
  if (!CanRead(static_cast<int64_t>(count), 1)) return false;
  // An empty read skips the copy, as memcpy must not be given a null pointer even for zero bytes.
  if (count > 0) std::memcpy(target, m_data + m_position, count);
  m_position += count;
  return true;
}

// The bytes are taken in the machine's own order, just as WriteInt puts them out.
bool ShaderFileReader::ReadInt(int32_t& value) { return ReadBytes(&value, sizeof value); }

bool ShaderFileReader::ReadFloats(float* values, int64_t count) {
  // Checking first rules out a negative count before it is turned into an unsigned size.
  return CanRead(count, 4) && ReadBytes(values, 4 * static_cast<size_t>(count));
}

bool ShaderFileReader::ReadChars(char* text, int64_t count) {
  return CanRead(count, 1) && ReadBytes(text, static_cast<size_t>(count));
}

void ShaderFileWriter::WriteInt(int32_t value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  m_bytes.insert(m_bytes.end(), bytes, bytes + sizeof value);
}

void ShaderFileWriter::WriteFloats(const float* values, int count) {
  // Nothing is written for a null or empty block, and no length either; the caller writes the
  // count itself.
  if (!values || count <= 0) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(values);
  m_bytes.insert(m_bytes.end(), bytes, bytes + 4 * static_cast<size_t>(count));
}

void ShaderFileWriter::WriteChars(const char* text, int count) {
  if (!text || count <= 0) return;
  m_bytes.insert(m_bytes.end(), text, text + count);
}

// ---- ShaderConst ----

ShaderConst::ShaderConst() = default;

ShaderConst::ShaderConst(const char* name, int32_t registerIndex, int32_t size, int32_t type, int32_t typeOption)
    : m_register(registerIndex), m_size(size > 0 ? size : 0), m_type(type), m_typeOption(typeOption) {
  // A size of 3 gives 12 floats, set to zero. With size 0 there is no array, so m_data is null
  // exactly when m_size is 0; Load and ReadBinary keep to the same rule.
  if (m_size > 0) m_data = std::make_unique<float[]>(4 * static_cast<size_t>(m_size));
  if (name) {
    size_t length = std::strlen(name);
    m_constantName = std::make_unique<char[]>(length + 1);
    std::memcpy(m_constantName.get(), name, length + 1);
  }
}

ShaderConst::~ShaderConst() = default;

int ShaderConst::NameLength() const {
  return m_constantName ? static_cast<int>(std::strlen(m_constantName.get())) : 0;
}

void ShaderConst::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  stream.Read(m_register);
  stream.Read(m_type);
  stream.Read(m_typeOption);
  m_constantName = stream.ReadString();
  // The old data goes and the size drops to 0 before the new size is judged, so an early return
  // leaves an empty constant and not a size without floats.
  m_data.reset();
  int32_t size = 0;
  stream.Read(size);
  m_size = 0;
  // The size comes from outside: its floats must be in the bytes that remain.
  if (size < 0) {
    stream.Fail();
    return;
  }
  // The product is formed in 64 bits: a size of 1,000,000,000 gives 4,000,000,000 floats, too many
  // for a 32-bit integer.
  const int64_t floats = 4 * static_cast<int64_t>(size);
  if (size == 0 || !stream.CanRead(floats, 4)) return;
  m_data = std::make_unique<float[]>(static_cast<size_t>(floats));
  m_size = size;
  stream.ReadArray(m_data.get(), static_cast<int>(floats));
}

void ShaderConst::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(m_register);
  stream.Write(m_type);
  stream.Write(m_typeOption);
  stream.WriteString(m_constantName.get());
  stream.Write(m_size);
  stream.WriteArray(m_data.get(), 4 * m_size);
}

bool ShaderConst::ReadBinary(ShaderFileReader& reader) {
  // The file order is register, size, floats, type, option, name length and characters. The stream
  // record differs, with the type, option and name before the size and floats, so the two cannot
  // share code.
  int32_t registerIndex = 0, size = 0, type = 0, option = 0, length = 0;
  if (!reader.ReadInt(registerIndex) || !reader.ReadInt(size)) return false;
  // The counts come from the file: what they claim must be in the bytes that remain.
  if (size < 0 || !reader.CanRead(4 * static_cast<int64_t>(size), 4)) return false;
  std::unique_ptr<float[]> data;
  if (size > 0) {
    data = std::make_unique<float[]>(4 * static_cast<size_t>(size));
    reader.ReadFloats(data.get(), 4 * static_cast<int64_t>(size));
  }
  if (!reader.ReadInt(type) || !reader.ReadInt(option) || !reader.ReadInt(length)) return false;
  if (length < 0 || !reader.CanRead(length, 1)) return false;
  // A name of length 0 becomes an empty string, so a constant that was written without a name
  // comes back with an empty one and not with null.
  auto name = std::make_unique<char[]>(static_cast<size_t>(length) + 1);
  reader.ReadChars(name.get(), length);
  name[static_cast<size_t>(length)] = '\0';
  // Members change only from here on, after the last read that can fail.
  m_register = registerIndex;
  m_size = size;
  m_data = std::move(data);
  m_type = type;
  m_typeOption = option;
  m_constantName = std::move(name);
  return true;
}

void ShaderConst::WriteBinary(ShaderFileWriter& writer) const {
  writer.WriteInt(m_register);
  writer.WriteInt(m_size);
  writer.WriteFloats(m_data.get(), 4 * m_size);
  writer.WriteInt(m_type);
  writer.WriteInt(m_typeOption);
  writer.WriteInt(NameLength());
  writer.WriteChars(m_constantName.get(), NameLength());
}

int ShaderConst::GetMemoryUsed() const {
  int size = Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(ShaderConst)) +
             16 * m_size;
  if (m_constantName) size += NameLength() + 1;
  return size;
}

// The 20 bytes are five integers: register, type, option, name length and size. A register takes
// 16 more, so a five-letter name with two registers gives 20 + 5 + 32 = 57 beyond the Object part.
int ShaderConst::GetDiskUsed() const { return Object::GetDiskUsed() + 20 + NameLength() + 16 * m_size; }

std::unique_ptr<StringTree> ShaderConst::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const ShaderConst&>(o).ShaderConst::GetStringTree(true); },
        ShaderConst::TYPE);
  // The registers as "[a,b,c,d]" joined with ", ", held to 1023 characters.
  std::string data;
  for (int32_t k = 0; k < m_size; ++k) {
    const float* v = m_data.get() + 4 * k;
    // The largest float prints as 43 characters with sign and two decimals; four of them with
    // commas, brackets and the separator make 179, so the buffer holds the longest case.
    char vector[200];
    std::snprintf(vector, sizeof vector, "%s[%.2f,%.2f,%.2f,%.2f]", k == 0 ? "" : ", ", static_cast<double>(v[0]),
                  static_cast<double>(v[1]), static_cast<double>(v[2]), static_cast<double>(v[3]));
    data += vector;
    // Once the limit is reached the text is cut, perhaps in the middle of a number, and the
    // remaining registers are not formatted.
    if (data.size() >= 1023) {
      data.resize(1023);
      break;
    }
  }
  auto tree = std::make_unique<StringTree>(7, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(ShaderConst::TYPE, m_constantName.get()));
  tree->SetString(1, StringTree::FormatString(m_constantName.get(), "name ="));
  tree->SetString(2, StringTree::FormatInt(m_register, "register ="));
  tree->SetString(3, StringTree::FormatString(data.c_str(), "data ="));
  tree->SetString(4, StringTree::FormatInt(m_size, "size ="));
  tree->SetString(5, StringTree::FormatInt(m_type, "type ="));
  tree->SetString(6, StringTree::FormatInt(m_typeOption, "type option ="));
  tree->SetChild(0, Object::GetStringTree(false));
  return tree;
}

// ---- ShaderConstants ----

ShaderConstants::ShaderConstants() = default;

ShaderConstants::~ShaderConstants() = default;

ShaderConst* ShaderConstants::GetConstant(int index) const {
  return index >= 0 && index < GetQuantity() ? m_constants[static_cast<size_t>(index)].Get() : nullptr;
}

ShaderConst* ShaderConstants::AddConstant(const char* name, int32_t registerIndex, int32_t size, int32_t type,
                                          int32_t typeOption) {
  auto* constant = new ShaderConst(name, registerIndex, size, type, typeOption);
  // The table's counted pointer keeps the constant alive; the raw pointer returned is just for the
  // caller's use and must not be deleted.
  m_constants.emplace_back(constant);
  return constant;
}

ShaderConst* ShaderConstants::AddConstant(const char* name, int32_t registerIndex, int32_t size, int32_t type,
                                          int32_t typeOption, const float* values) {
  ShaderConst* constant = AddConstant(name, registerIndex, size, type, typeOption);
  // The caller's array must hold four floats for each register. The size used is the constant's
  // own, which the constructor has raised to 0 if it was negative.
  if (values && constant->GetData()) std::memcpy(constant->GetData(), values, 16 * static_cast<size_t>(constant->GetSize()));
  return constant;
}

ShaderConst* ShaderConstants::AddConstant(const char* name, int32_t registerIndex, int32_t size, int32_t type,
                                          int32_t typeOption, const double* values) {
  ShaderConst* constant = AddConstant(name, registerIndex, size, type, typeOption);
  // With size 0 the loop does not run, so the missing data array is not touched.
  if (values)
    for (int i = 0; i < 4 * constant->GetSize(); ++i) constant->GetData()[i] = static_cast<float>(values[i]);
  return constant;
}

// The first match in table order wins. The result is a counted pointer, so the constant outlives a
// later ReleaseAll for as long as the caller holds it.
SmartPointer<ShaderConst> ShaderConstants::FindByName(const char* name) const {
  if (!name) return nullptr;
  for (const auto& constant : m_constants)
    if (constant && constant->GetConstantName() && std::strcmp(constant->GetConstantName(), name) == 0)
      return constant;
  return nullptr;
}

void ShaderConstants::ReleaseAll() {
  // Entries are emptied but not removed, so the table keeps its length and indices stay valid.
  for (auto& constant : m_constants) constant = nullptr;
}

bool ShaderConstants::UpdateControllers(float time) {
  for (Controller* c = GetFirstController(); c; c = c->GetNext()) c->Update(time);
  return true;
}

void* ShaderConstants::GetParam(int32_t id) const {
  if (id < FIRST_PARAM_ID) return nullptr;
  // An entry spans 16 ids, one for each float of its first four registers; floats beyond those
  // have no id. Index and element agree as long as FIRST_PARAM_ID is a multiple of 16:
  // FIRST_PARAM_ID + 37 then means entry 2, float 5.
  const int64_t index = (static_cast<int64_t>(id) - FIRST_PARAM_ID) / 16;
  const int element = id & 15;
  if (index >= GetQuantity()) return nullptr;
  ShaderConst* constant = m_constants[static_cast<size_t>(index)].Get();
  // With one register, elements 0 to 3 exist and 4 to 15 give null. The pointer returned leads
  // into the constant's own array, so it ends with that array.
  if (!constant || element >= 4 * constant->GetSize()) return nullptr;
  return constant->GetData() + element;
}

bool ShaderConstants::ReadBinary(ShaderFileReader& reader) {
  int32_t quantity = 0;
  if (!reader.ReadInt(quantity)) return false;
  // Every record takes at least the 20 bytes of its five integers.
  if (quantity < 0 || !reader.CanRead(quantity, 20)) return false;
  // Records go into a separate list, so a record that fails halfway leaves the present constants
  // in place.
  std::vector<SmartPointer<ShaderConst>> read;
  read.reserve(static_cast<size_t>(quantity));
  for (int32_t i = 0; i < quantity; ++i) {
    SmartPointer<ShaderConst> constant(new ShaderConst);
    if (!constant->ReadBinary(reader)) return false;
    read.push_back(constant);
  }
  m_constants = std::move(read);
  return true;
}

void ShaderConstants::WriteBinary(ShaderFileWriter& writer) const {
  writer.WriteInt(GetQuantity());
  // An empty entry has no record of its own; it is written as a default constant.
  for (const auto& constant : m_constants) {
    if (constant) {
      constant->WriteBinary(writer);
    } else {
      // The count already written includes empty entries, so a record must follow for them too.
      // Reading the file back gives a real constant there and not an empty entry.
      ShaderConst().WriteBinary(writer);
    }
  }
}

void ShaderConstants::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  m_constants.clear();
  int32_t quantity = 0;
  stream.Read(quantity);
  if (quantity < 0) {
    stream.Fail();
    return;
  }
  if (!stream.CanRead(quantity, 4)) return;
  // Link resolves one id for each entry, so the table must have as many entries as ids are read
  // here. When the count is refused, the table stays empty and no ids are read.
  m_constants.resize(static_cast<size_t>(quantity));
  for (int32_t i = 0; i < quantity; ++i) stream.ReadLinkId(record);
}

void ShaderConstants::Link(Stream& stream, LinkRecord& record) {
  Object::Link(stream, record);
  for (auto& constant : m_constants) {
    ShaderConst* linked = stream.ResolveLink<ShaderConst>(record);
    // An id is used up for the entry even when the constant is then refused for leading back to
    // this table, which keeps later entries matched with their ids.
    constant = linked && !Reaches(linked, this) ? linked : nullptr;
  }
}

bool ShaderConstants::Register(Stream& stream) {
  if (!Object::Register(stream)) return false;
  for (auto& constant : m_constants)
    if (constant) constant->Register(stream);
  return true;
}

void ShaderConstants::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(static_cast<int32_t>(m_constants.size()));
  // Empty entries are written as well, so that the number of ids equals the count before them.
  for (const auto& constant : m_constants) stream.Write(stream.GetLinkId(constant));
}

void ShaderConstants::GetCountedLinks(std::vector<Object*>& links) const {
  Object::GetCountedLinks(links);
  for (const auto& constant : m_constants)
    if (constant) links.push_back(constant);
}

int ShaderConstants::GetMemoryUsed() const {
  return Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(ShaderConstants)) +
         4 * GetQuantity();
}

// The count takes 4 bytes and a link id 4, so three entries add 16.
int ShaderConstants::GetDiskUsed() const { return Object::GetDiskUsed() + 4 + 4 * GetQuantity(); }

std::unique_ptr<StringTree> ShaderConstants::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) { return static_cast<const ShaderConstants&>(o).ShaderConstants::GetStringTree(true); },
        ShaderConstants::TYPE);
  // Child 0 is the Object part and constant i sits at child i + 1; an empty entry leaves its place
  // unset, so the positions still show the table's indices.
  auto tree = std::make_unique<StringTree>(2, 0, 1 + GetQuantity(), 0);
  tree->SetString(0, StringTree::FormatTitle(ShaderConstants::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatInt(GetQuantity(), "quantity ="));
  tree->SetChild(0, Object::GetStringTree(false));
  for (int i = 0; i < GetQuantity(); ++i)
    if (m_constants[static_cast<size_t>(i)]) tree->SetChild(i + 1, m_constants[static_cast<size_t>(i)]->GetStringTree(false));
  return tree;
}
