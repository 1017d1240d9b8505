#pragma once
// The constants a vertex or pixel program reads: ShaderConst describes one (its own name,
// first register, 4·size floats, value kind and option), ShaderConstants is an ordered
// table of counted references to them, whose entries may be null. Shaders and geometry
// hold tables; several may share one table or one constant.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Object.hpp"
#include "engine/core/SmartPointer.hpp"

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
