#include "engine/scene/ShaderConstants.hpp"

#include <cstring>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_CLASS(ShaderConst, Object)
ENGINE_IMPLEMENT_CLASS(ShaderConstants, Object)

// ---- ShaderConst ----

ShaderConst::ShaderConst() = default;

ShaderConst::ShaderConst(const char* name, int32_t registerIndex, int32_t size, int32_t type, int32_t typeOption)
    : m_register(registerIndex), m_size(size > 0 ? size : 0), m_type(type), m_typeOption(typeOption) {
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
  m_data.reset();
  int32_t size = 0;
  stream.Read(size);
  m_size = 0;
  // The size comes from outside: its floats must be in the bytes that remain.
  if (size < 0) {
    stream.Fail();
    return;
  }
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

int ShaderConst::GetMemoryUsed() const {
  int size = Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(ShaderConst)) +
             16 * m_size;
  if (m_constantName) size += NameLength() + 1;
  return size;
}

int ShaderConst::GetDiskUsed() const { return Object::GetDiskUsed() + 20 + NameLength() + 16 * m_size; }

std::unique_ptr<StringTree> ShaderConst::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const ShaderConst&>(o).ShaderConst::GetStringTree(true); },
        ShaderConst::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(ShaderConst::TYPE, m_constantName.get()));
  tree->SetChild(0, Object::GetStringTree(false));
  return tree;
}

// ---- ShaderConstants ----

ShaderConstants::ShaderConstants() = default;

ShaderConstants::~ShaderConstants() = default;

ShaderConst* ShaderConstants::GetConstant(int index) const {
  return index >= 0 && index < GetQuantity() ? m_constants[static_cast<size_t>(index)].Get() : nullptr;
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
  m_constants.resize(static_cast<size_t>(quantity));
  for (int32_t i = 0; i < quantity; ++i) stream.ReadLinkId(record);
}

void ShaderConstants::Link(Stream& stream, LinkRecord& record) {
  Object::Link(stream, record);
  for (auto& constant : m_constants) {
    ShaderConst* linked = stream.ResolveLink<ShaderConst>(record);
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

int ShaderConstants::GetDiskUsed() const { return Object::GetDiskUsed() + 4 + 4 * GetQuantity(); }

std::unique_ptr<StringTree> ShaderConstants::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this,
        [](const Object& o) { return static_cast<const ShaderConstants&>(o).ShaderConstants::GetStringTree(true); },
        ShaderConstants::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(ShaderConstants::TYPE, GetName()));
  tree->SetChild(0, Object::GetStringTree(false));
  return tree;
}
