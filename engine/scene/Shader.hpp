#pragma once
// GPU programs with the constants they read. Shader holds two program texts with their
// versions, eight renderer-private bytes (the OpenGL renderer keeps its program object
// name there) and a constants table; VertexShader adds eleven register hints, PixelShader
// nothing. Shader itself is never created: the stream's factory for it gives null.

#include <cstdint>
#include <memory>

#include "engine/core/Object.hpp"
#include "engine/core/SmartPointer.hpp"
#include "engine/scene/ShaderConstants.hpp"

class Shader : public Object {
  ENGINE_DECLARE_CLASS

 public:
  enum : int32_t { DEFAULT_VERSION = 11, USER_DATA_SIZE = 8 };
  enum ShaderType : int32_t { SHADER_NONE = 0, SHADER_VERTEX = 1, SHADER_PIXEL = 2 };

  // Tells every live renderer to release what it made for this shader.
  ~Shader() override;

  virtual int32_t GetShaderType() const { return SHADER_NONE; }
  // Writes the shader file (WritePrograms) in one piece; false when the file cannot be
  // written.
  virtual bool SaveToFile(const char* path) const = 0;
  // The program part of a shader file: C, the number of present texts, then for program 0
  // and then 1, when present, its index, text (i32 length, chars) and version; then the
  // constants table's binary form (an empty one for a shader without a table).
  virtual void WritePrograms(ShaderFileWriter& writer) const;
  // Reads what WritePrograms wrote. Checks every count against the remaining bytes and a
  // program index of 0 or 1; changes the shader only when the whole file read: both texts
  // go, the versions become 11, the records fill their slots, and the table (made when the
  // shader has none) gets the file's constants.
  virtual bool ReadPrograms(ShaderFileReader& reader);

  // Program text `index` (0 or 1); null when absent or for another index.
  const char* GetProgram(int index) const;
  void SetProgram(int index, const char* text);
  int32_t GetVersion(int index) const;
  void SetVersion(int index, int32_t version);
  uint8_t* GetUserData() { return m_userData; }
  const uint8_t* GetUserData() const { return m_userData; }
  ShaderConstants* GetConstants() const { return m_constants; }

  // Record after the Object part: text 0 (i32 length, chars), version 0, text 1, version 1,
  // the eight user bytes (zero after loading: a program name of an earlier run means
  // nothing now), the constants' link id.
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  void GetCountedLinks(std::vector<Object*>& links) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

 protected:
  explicit Shader(ShaderConstants* constants);

 protected:
  // Reads `path` whole into `shader`; the shader, or null (and the shader destroyed) when
  // the file cannot be read or does not read whole.
  static Shader* ReadFile(const char* path, Shader* shader);
  bool WriteFile(const char* path) const;

 private:
  int TextLength(int index) const;

  std::unique_ptr<char[]> m_programs[2];
  int32_t m_versions[2] = {DEFAULT_VERSION, DEFAULT_VERSION};
  uint8_t m_userData[USER_DATA_SIZE] = {};
  SmartPointer<ShaderConstants> m_constants;
};

class VertexShader : public Shader {
  ENGINE_DECLARE_CLASS

 public:
  enum : int { TEXCOORD_HINTS = 8, HINT_COUNT = 11 };

  // No table, all hints 0.
  VertexShader();
  VertexShader(ShaderConstants* constants, int32_t vertexHint, int32_t normalHint, int32_t colorHint,
               const int32_t texcoordHints[TEXCOORD_HINTS]);

  int32_t GetShaderType() const override { return SHADER_VERTEX; }
  int32_t GetVertexHint() const { return m_hints[0]; }
  int32_t GetNormalHint() const { return m_hints[1]; }
  int32_t GetColorHint() const { return m_hints[2]; }
  int32_t GetTexcoordHint(int unit) const { return unit >= 0 && unit < TEXCOORD_HINTS ? m_hints[3 + unit] : 0; }

  // Shader files of vertex shaders start with the eleven hints.
  bool SaveToFile(const char* path) const override;
  static VertexShader* LoadFromFile(const char* path);
  void WritePrograms(ShaderFileWriter& writer) const override;
  bool ReadPrograms(ShaderFileReader& reader) override;

  // The Shader record, then the vertex, normal and colour hints and the eight texcoord
  // hints (i32 each).
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

 private:
  int32_t m_hints[HINT_COUNT] = {};
};

class PixelShader : public Shader {
  ENGINE_DECLARE_CLASS

 public:
  PixelShader();
  explicit PixelShader(ShaderConstants* constants);

  int32_t GetShaderType() const override { return SHADER_PIXEL; }
  bool SaveToFile(const char* path) const override;
  static PixelShader* LoadFromFile(const char* path);
  int GetMemoryUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
};
