#include "engine/scene/Shader.hpp"

#include <cstring>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Renderer.hpp"

ENGINE_IMPLEMENT_ABSTRACT_CLASS(Shader, Object)
ENGINE_IMPLEMENT_CLASS(VertexShader, Shader)
ENGINE_IMPLEMENT_CLASS(PixelShader, Shader)

namespace {

std::unique_ptr<char[]> CopyText(const char* text) {
  if (!text) return nullptr;
  size_t length = std::strlen(text);
  auto copy = std::make_unique<char[]>(length + 1);
  std::memcpy(copy.get(), text, length + 1);
  return copy;
}

}  // namespace

// ---- Shader ----

Shader::Shader(ShaderConstants* constants) : m_constants(constants) {}

Shader::~Shader() {
  // Every live renderer releases the program object it made for this shader.
  Renderer::ReleaseShaderOnAllRenderers(this);
}

const char* Shader::GetProgram(int index) const { return index == 0 || index == 1 ? m_programs[index].get() : nullptr; }

void Shader::SetProgram(int index, const char* text) {
  if (index == 0 || index == 1) m_programs[index] = CopyText(text);
}

int32_t Shader::GetVersion(int index) const { return index == 0 || index == 1 ? m_versions[index] : 0; }

void Shader::SetVersion(int index, int32_t version) {
  if (index == 0 || index == 1) m_versions[index] = version;
}

int Shader::TextLength(int index) const {
  return m_programs[index] ? static_cast<int>(std::strlen(m_programs[index].get())) : 0;
}

void Shader::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  for (int i = 0; i < 2; ++i) {
    m_programs[i] = stream.ReadString();
    stream.Read(m_versions[i]);
  }
  stream.ReadArray(m_userData, USER_DATA_SIZE);
  std::memset(m_userData, 0, sizeof m_userData);
  stream.ReadLinkId(record);
}

void Shader::Link(Stream& stream, LinkRecord& record) {
  Object::Link(stream, record);
  ShaderConstants* constants = stream.ResolveLink<ShaderConstants>(record);
  m_constants = constants && !Reaches(constants, this) ? constants : nullptr;
}

bool Shader::Register(Stream& stream) {
  if (!Object::Register(stream)) return false;
  if (m_constants) m_constants->Register(stream);
  return true;
}

void Shader::Save(Stream& stream) const {
  Object::Save(stream);
  for (int i = 0; i < 2; ++i) {
    stream.WriteString(m_programs[i].get());
    stream.Write(m_versions[i]);
  }
  stream.WriteArray(m_userData, USER_DATA_SIZE);
  stream.Write(stream.GetLinkId(m_constants));
}

void Shader::GetCountedLinks(std::vector<Object*>& links) const {
  Object::GetCountedLinks(links);
  if (m_constants) links.push_back(m_constants);
}

int Shader::GetMemoryUsed() const {
  int size = Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(Shader));
  for (int i = 0; i < 2; ++i)
    if (m_programs[i]) size += TextLength(i) + 1;
  return size;
}

int Shader::GetDiskUsed() const { return Object::GetDiskUsed() + 28 + TextLength(0) + TextLength(1); }

std::unique_ptr<StringTree> Shader::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const Shader&>(o).Shader::GetStringTree(true); },
        Shader::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(Shader::TYPE, GetName()));
  tree->SetChild(0, Object::GetStringTree(false));
  return tree;
}

// ---- VertexShader ----

VertexShader::VertexShader() : Shader(nullptr) {}

VertexShader::VertexShader(ShaderConstants* constants, int32_t vertexHint, int32_t normalHint, int32_t colorHint,
                           const int32_t texcoordHints[TEXCOORD_HINTS])
    : Shader(constants) {
  m_hints[0] = vertexHint;
  m_hints[1] = normalHint;
  m_hints[2] = colorHint;
  if (texcoordHints)
    for (int i = 0; i < TEXCOORD_HINTS; ++i) m_hints[3 + i] = texcoordHints[i];
}

void VertexShader::Load(Stream& stream, LinkRecord& record) {
  Shader::Load(stream, record);
  for (int32_t& hint : m_hints) stream.Read(hint);
}

void VertexShader::Save(Stream& stream) const {
  Shader::Save(stream);
  for (int32_t hint : m_hints) stream.Write(hint);
}

int VertexShader::GetMemoryUsed() const {
  return Shader::GetMemoryUsed() - static_cast<int>(sizeof(Shader)) + static_cast<int>(sizeof(VertexShader));
}

int VertexShader::GetDiskUsed() const { return Shader::GetDiskUsed() + 4 * HINT_COUNT; }

std::unique_ptr<StringTree> VertexShader::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const VertexShader&>(o).VertexShader::GetStringTree(true); },
        VertexShader::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(VertexShader::TYPE, GetName()));
  tree->SetChild(0, Shader::GetStringTree(false));
  return tree;
}

// ---- PixelShader ----

PixelShader::PixelShader() : Shader(nullptr) {}

PixelShader::PixelShader(ShaderConstants* constants) : Shader(constants) {}

int PixelShader::GetMemoryUsed() const {
  return Shader::GetMemoryUsed() - static_cast<int>(sizeof(Shader)) + static_cast<int>(sizeof(PixelShader));
}

std::unique_ptr<StringTree> PixelShader::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const PixelShader&>(o).PixelShader::GetStringTree(true); },
        PixelShader::TYPE);
  auto tree = std::make_unique<StringTree>(1, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(PixelShader::TYPE, GetName()));
  tree->SetChild(0, Shader::GetStringTree(false));
  return tree;
}
