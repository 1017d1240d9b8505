#pragma once
// The constants a vertex or pixel program reads: ShaderConst describes one (its own name,
// first register, 4·size floats, value kind and option), ShaderConstants is an ordered
// table of counted references to them, whose entries may be null. Shaders and geometry
// hold tables; several may share one table or one constant.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Object.hpp"
#include "engine/core/SmartPointer.hpp"

// The little-endian byte form of shader files. The reader works on a file read whole and
// never reads past its end: a read that the remaining bytes do not back fails, leaves the
// target alone and fails every later read as well.
class ShaderFileReader {
 public:
  ShaderFileReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  bool ReadInt(int32_t& value);
  bool ReadFloats(float* values, int64_t count);
  bool ReadChars(char* text, int64_t count);
  // True when `count` elements of `elementSize` bytes remain; otherwise fails the reader.
  bool CanRead(int64_t count, int64_t elementSize);
  bool HasFailed() const { return m_failed; }
  size_t GetRemaining() const { return m_size - m_position; }

 private:
  bool ReadBytes(void* target, size_t count);

  const uint8_t* m_data;
  size_t m_size;
  size_t m_position = 0;
  bool m_failed = false;
};

class ShaderFileWriter {
 public:
  void WriteInt(int32_t value);
  void WriteFloats(const float* values, int count);
  void WriteChars(const char* text, int count);
  const std::vector<uint8_t>& GetBytes() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

class ShaderConst : public Object {
  ENGINE_DECLARE_CLASS

 public:
  // Kinds of value: 0 to 21 are filled by the renderer before each upload, 22 is neither
  // filled nor uploaded, 23 (the default) is uploaded as stored.
  enum : int32_t { TYPE_SKIPPED = 22, TYPE_STORED = 23 };

  ShaderConst();
  // `size` registers of zeros (none for a negative size).
  ShaderConst(const char* name, int32_t registerIndex, int32_t size, int32_t type, int32_t typeOption);
  ~ShaderConst() override;

  // Binary record of shader files: register, size S, 4·S floats, type, type option, name
  // (i32 length L, L chars). Reading checks S and L against the remaining bytes before it
  // allocates and changes the constant only when the whole record read; a read name is
  // always a text (empty for L = 0).
  bool ReadBinary(ShaderFileReader& reader);
  void WriteBinary(ShaderFileWriter& writer) const;

  const char* GetConstantName() const { return m_constantName.get(); }
  int32_t GetRegister() const { return m_register; }
  // Number of four-float registers; GetData holds 4 × size floats (null for 0).
  int32_t GetSize() const { return m_size; }
  float* GetData() { return m_data.get(); }
  const float* GetData() const { return m_data.get(); }
  int32_t GetType() const { return m_type; }
  int32_t GetTypeOption() const { return m_typeOption; }

  // Record after the Object part: register, type, type option, name (i32 length, chars),
  // size S, 4·S floats. A negative size, or one the remaining bytes do not back, fails.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

 private:
  int NameLength() const;

  int32_t m_register = 0;
  std::unique_ptr<float[]> m_data;
  int32_t m_size = 0;
  int32_t m_type = TYPE_STORED;
  int32_t m_typeOption = 0;
  std::unique_ptr<char[]> m_constantName;
};

class ShaderConstants : public Object {
  ENGINE_DECLARE_CLASS

 public:
  ShaderConstants();
  ~ShaderConstants() override;

  int GetQuantity() const { return static_cast<int>(m_constants.size()); }
  // Appends a new constant of `size` registers: zeros, 4 × size floats, or 4 × size
  // doubles converted to floats.
  ShaderConst* AddConstant(const char* name, int32_t registerIndex, int32_t size, int32_t type, int32_t typeOption);
  ShaderConst* AddConstant(const char* name, int32_t registerIndex, int32_t size, int32_t type, int32_t typeOption,
                           const float* values);
  ShaderConst* AddConstant(const char* name, int32_t registerIndex, int32_t size, int32_t type, int32_t typeOption,
                           const double* values);
  // The first constant in table order whose own name (not its Object name) is `name`.
  SmartPointer<ShaderConst> FindByName(const char* name) const;
  // Empties every entry; the quantity stays.
  void ReleaseAll();
  // Runs the controllers attached to the table, in list order.
  bool UpdateControllers(float time);

  // Float j of constant i for the ID 0x5000 + 16 i + j, so that controllers animate the
  // values: constant i's register k component c is 0x5000 + 16 i + 4 k + c. Null below
  // 0x5000, for an empty entry or past the constant's data.
  static constexpr int32_t FIRST_PARAM_ID = 0x5000;
  void* GetParam(int32_t id) const override;
  using Object::GetParam;

  // Binary form of shader files: quantity N, then N constant records. Reading builds every
  // constant first and replaces the entries only when the whole table read.
  bool ReadBinary(ShaderFileReader& reader);
  void WriteBinary(ShaderFileWriter& writer) const;

  // Entry `index`; null for an empty entry or an index outside the table.
  ShaderConst* GetConstant(int index) const;
  std::vector<SmartPointer<ShaderConst>>& GetConstants() { return m_constants; }

  // Record after the Object part: quantity N, then N link ids (0 for an empty entry).
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  void GetCountedLinks(std::vector<Object*>& links) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

 private:
  std::vector<SmartPointer<ShaderConst>> m_constants;
};
