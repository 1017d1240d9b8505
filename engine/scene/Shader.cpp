/*
 * Stores up to two program texts with their versions and a shared table of constants, and moves
 * them through two separate formats. The engine stream uses Load, then Link for the table, with
 * Register and Save on the writing side. Shader files go through WriteFile and ReadFile, which
 * call the virtual WritePrograms and ReadPrograms, so that a vertex shader can put its register
 * hints ahead of the common part. File reading gathers its results in locals and commits them at
 * the end, so a failed read leaves the shader as it was. Destruction tells the renderers to let go
 * of what they built.
 */
#include "engine/scene/Shader.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/scene/Renderer.hpp"
#include "platform/fs.hpp"

ENGINE_IMPLEMENT_ABSTRACT_CLASS(Shader, Object)
ENGINE_IMPLEMENT_CLASS(VertexShader, Shader)
ENGINE_IMPLEMENT_CLASS(PixelShader, Shader)

namespace {

std::unique_ptr<char[]> CopyText(const char* text) {
  // Null stays null and means an absent program, while an empty text becomes a one-character array
  // and still counts as present in WritePrograms.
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
  // The copy is made before the old text is freed, so passing in the pointer from GetProgram for
  // the same slot works. Null clears the slot but leaves its version.
  if (index == 0 || index == 1) m_programs[index] = CopyText(text);
}

int32_t Shader::GetVersion(int index) const { return index == 0 || index == 1 ? m_versions[index] : 0; }

void Shader::SetVersion(int index, int32_t version) {
  if (index == 0 || index == 1) m_versions[index] = version;
}

// The index is not checked here; callers pass 0 or 1.
int Shader::TextLength(int index) const {
  return m_programs[index] ? static_cast<int>(std::strlen(m_programs[index].get())) : 0;
}

void Shader::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  for (int i = 0; i < 2; ++i) {
    m_programs[i] = stream.ReadString();
    stream.Read(m_versions[i]);
  }
  // The bytes are read although they are wiped at once, because the stream has to move past them
  // to reach the link id.
  stream.ReadArray(m_userData, USER_DATA_SIZE);
  std::memset(m_userData, 0, sizeof m_userData);
  stream.ReadLinkId(record);
}

void Shader::Link(Stream& stream, LinkRecord& record) {
  Object::Link(stream, record);
  ShaderConstants* constants = stream.ResolveLink<ShaderConstants>(record);
  // A table that leads back to this shader is refused, since a ring of counted pointers would
  // never be freed.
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

void Shader::WritePrograms(ShaderFileWriter& writer) const {
  // With program 1 alone present the output is 1 (the count), 1 (the index), then the length,
  // characters and version. The terminating zero is not written; ReadPrograms adds its own.
  writer.WriteInt((m_programs[0] ? 1 : 0) + (m_programs[1] ? 1 : 0));
  for (int i = 0; i < 2; ++i) {
    if (!m_programs[i]) continue;
    writer.WriteInt(i);
    writer.WriteInt(TextLength(i));
    writer.WriteChars(m_programs[i].get(), TextLength(i));
    writer.WriteInt(m_versions[i]);
  }
  if (m_constants) {
    m_constants->WriteBinary(writer);
  } else {
    // ReadPrograms fails if no table follows the programs, so an empty one is written in its
    // place.
    ShaderConstants().WriteBinary(writer);
  }
}

bool Shader::ReadPrograms(ShaderFileReader& reader) {
  int32_t count = 0;
  // Each record takes at least its index, length and version.
  if (!reader.ReadInt(count) || count < 0 || !reader.CanRead(count, 12)) return false;
  // Everything is collected here first. A slot the file does not mention ends up with no text and
  // the default version, and when an index occurs twice the later record wins.
  std::unique_ptr<char[]> texts[2];
  int32_t versions[2] = {DEFAULT_VERSION, DEFAULT_VERSION};
  for (int32_t r = 0; r < count; ++r) {
    int32_t index = 0, length = 0;
    if (!reader.ReadInt(index) || !reader.ReadInt(length)) return false;
    // The file has two program slots; another index would write past them.
    if (index != 0 && index != 1) return false;
    if (length < 0 || !reader.CanRead(length, 1)) return false;
    auto text = std::make_unique<char[]>(static_cast<size_t>(length) + 1);
    // The result can be ignored because CanRead has just confirmed that the bytes are there.
    reader.ReadChars(text.get(), length);
    text[static_cast<size_t>(length)] = '\0';
    if (!reader.ReadInt(versions[index])) return false;
    texts[index] = std::move(text);
  }
  SmartPointer<ShaderConstants> table(new ShaderConstants);
  if (!table->ReadBinary(reader)) return false;
  for (int i = 0; i < 2; ++i) {
    m_programs[i] = std::move(texts[i]);
    m_versions[i] = versions[i];
  }
  if (m_constants) {
    // An existing table keeps its identity and takes over the new list, so other holders of the
    // same table see the file's constants too.
    m_constants->GetConstants() = std::move(table->GetConstants());
  } else {
    m_constants = table;
  }
  return true;
}

Shader* Shader::ReadFile(const char* path, Shader* shader) {
  // The shader is new and unreferenced: nothing but this call knows it yet.
  std::vector<uint8_t> bytes;
  bool read = path && plat::read_whole_file(path, bytes);
  if (read) {
    ShaderFileReader reader(bytes.data(), bytes.size());
    // This is a virtual call: a vertex shader reads its hints first and then the common part. On
    // failure the shader is deleted directly, which is right only while no counted pointer holds
    // it.
    read = shader->ReadPrograms(reader);
  }
  if (read) return shader;
  delete shader;
  return nullptr;
}

bool Shader::WriteFile(const char* path) const {
  ShaderFileWriter writer;
  WritePrograms(writer);
  return path && plat::write_whole_file(path, writer.GetBytes().data(), writer.GetBytes().size());
}

int Shader::GetMemoryUsed() const {
  int size = Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(Shader));
  for (int i = 0; i < 2; ++i)
    if (m_programs[i]) size += TextLength(i) + 1;
  return size;
}

// The 28 bytes are two text lengths (8), two versions (8), the user bytes (8) and the link id (4).
// Texts of 100 and 50 characters thus add 178 to the Object part.
int Shader::GetDiskUsed() const { return Object::GetDiskUsed() + 28 + TextLength(0) + TextLength(1); }

std::unique_ptr<StringTree> Shader::GetStringTree(bool expand) const {
  // The short form stores a callback that builds the full tree later. The call in it names Shader
  // explicitly: a virtual call on a vertex shader would return the derived tree, whose child is
  // this one again, and expanding would never get to the Shader part.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const Shader&>(o).Shader::GetStringTree(true); },
        Shader::TYPE);
  auto tree = std::make_unique<StringTree>(6, 0, m_constants ? 2 : 1, 0);
  tree->SetString(0, StringTree::FormatTitle(Shader::TYPE, GetName()));
  char label[64];
  for (int i = 0; i < 2; ++i) {
    std::snprintf(label, sizeof label, "program[%d] version =", i);
    tree->SetString(1 + 2 * i, StringTree::FormatInt(m_versions[i], label));
    std::snprintf(label, sizeof label, "program[%d] source =", i);
    tree->SetString(2 + 2 * i, StringTree::FormatString(m_programs[i] ? m_programs[i].get() : "NONE", label));
  }
  // The bytes are the renderer's, each shown as a character three wide ("[  A, ...]"); one
  // that is not a printable character shows as '.'.
  char shown[USER_DATA_SIZE];
  for (int i = 0; i < USER_DATA_SIZE; ++i) shown[i] = m_userData[i] >= 0x20 && m_userData[i] < 0x7f ? static_cast<char>(m_userData[i]) : '.';
  // Eight fields of three characters, seven separators of two and the brackets come to 40
  // characters, well within the buffer.
  char bytes[128];
  std::snprintf(bytes, sizeof bytes, "[%3c, %3c, %3c, %3c, %3c, %3c, %3c, %3c]", shown[0], shown[1], shown[2],
                shown[3], shown[4], shown[5], shown[6], shown[7]);
  tree->SetString(5, StringTree::FormatString(bytes, "user data ="));
  tree->SetChild(0, Object::GetStringTree(false));
  if (m_constants) tree->SetChild(1, m_constants->GetStringTree(false));
  return tree;
}

// ---- VertexShader ----

VertexShader::VertexShader() : Shader(nullptr) {}

VertexShader::VertexShader(ShaderConstants* constants, int32_t vertexHint, int32_t normalHint, int32_t colorHint,
                           const int32_t texcoordHints[TEXCOORD_HINTS])
    : Shader(constants) {
  // Slots 0 to 2 hold the vertex, normal and colour hints and slots 3 to 10 the texture coordinate
  // hints, which stay 0 when the array is null.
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

bool VertexShader::SaveToFile(const char* path) const { return WriteFile(path); }

VertexShader* VertexShader::LoadFromFile(const char* path) {
  // The cast holds because ReadFile returns either the very object passed in or null.
  return static_cast<VertexShader*>(ReadFile(path, new VertexShader));
}

void VertexShader::WritePrograms(ShaderFileWriter& writer) const {
  for (int32_t hint : m_hints) writer.WriteInt(hint);
  Shader::WritePrograms(writer);
}

bool VertexShader::ReadPrograms(ShaderFileReader& reader) {
  int32_t hints[HINT_COUNT] = {};
  for (int32_t& hint : hints)
    if (!reader.ReadInt(hint)) return false;
  if (!Shader::ReadPrograms(reader)) return false;
  // The hints are copied last, after the common part has succeeded; that part changes nothing when
  // it fails, so hints and programs change together or not at all.
  std::memcpy(m_hints, hints, sizeof m_hints);
  return true;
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
  auto tree = std::make_unique<StringTree>(5, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(VertexShader::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatInt(m_hints[0], "vertex register hint ="));
  tree->SetString(2, StringTree::FormatInt(m_hints[1], "normal register hint ="));
  tree->SetString(3, StringTree::FormatInt(m_hints[2], "color register hint ="));
  const int32_t* t = m_hints + 3;
  char texcoords[160];
  // Eight integers of at most 11 characters and seven commas need 95 characters, so the text is
  // not cut.
  std::snprintf(texcoords, sizeof texcoords, "%d,%d,%d,%d,%d,%d,%d,%d", t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
  tree->SetString(4, StringTree::FormatString(texcoords, "texcoord register hint ="));
  tree->SetChild(0, Shader::GetStringTree(false));
  return tree;
}

// ---- PixelShader ----

PixelShader::PixelShader() : Shader(nullptr) {}

PixelShader::PixelShader(ShaderConstants* constants) : Shader(constants) {}

bool PixelShader::SaveToFile(const char* path) const { return WriteFile(path); }

PixelShader* PixelShader::LoadFromFile(const char* path) {
  return static_cast<PixelShader*>(ReadFile(path, new PixelShader));
}

int PixelShader::GetMemoryUsed() const {
  // A pixel shader adds no data to the record, so it takes Load, Save and GetDiskUsed from Shader
  // as they are.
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
