#pragma once
// The effect-file render state (type 13): meshes below it draw through the passes of an
// effect that an importer of the document holds. The state finds the effect's file by its
// own Object name, keeps one record per usable effect parameter, indexed by the
// parameter's handle, and binds the parameters whose semantic names one of the 20 standard
// matrices or the eye position; every draw it writes those values into the records and
// sends the changed ones to the effect before the renderer runs the passes.
//
// The Object flag byte reads as "enabled": a state whose flag is 0 has no effect, binds
// nothing and keeps nothing in the document.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/RenderState.hpp"
#include "engine/scene/MultiPassDraws.hpp"
#include "sdk/cgfx_effect.hpp"

class FileHandleC;

// One effect parameter: a copy of its description (with texts of its own) and the value
// storage, max(the elements of its shape, the byte size the effect reports) bytes; a string
// parameter keeps a buffer of its byte size.
class CgFXParameter {
 public:
  // Null for a type code or shape the state does not know.
  static std::unique_ptr<CgFXParameter> Create(const CgFXParameterDesc& desc);

  const CgFXParameterDesc& GetDesc() const { return m_desc; }
  void* GetValue() { return m_value.data(); }
  // Bytes of the value storage.
  int32_t GetStorageSize() const { return static_cast<int32_t>(m_value.size()); }
  // Elements of the shape (0 for a string).
  int32_t GetElements() const { return m_elements; }
  bool changed = false;

 private:
  CgFXParameter() = default;
  CgFXParameterDesc m_desc;
  std::string m_name, m_semantic;
  int32_t m_elements = 0;
  std::vector<uint8_t> m_value;
};

class CgFXState : public RenderState, public EffectPassSource {
  ENGINE_DECLARE_CLASS

 public:
  // The semantics, in this order: World, View, Projection, WorldView, WorldViewProjection
  // with their forms plain, T, I, IT (index 4 × kind + form), then EyePos.
  static constexpr int SEMANTIC_COUNT = 21;
  static constexpr int EYE_POS = 20;
  static const char* const SEMANTICS[SEMANTIC_COUNT];
  // Handles from 0 up to this bound (excluded) get records.
  static constexpr int32_t MAX_HANDLES = 65536;

  CgFXState();
  ~CgFXState() override;

  int GetStateType() const override { return CGFX; }
  bool IsEnabled() const { return GetFlag() != 0; }
  void SetEnabled(bool enabled) { m_flag = enabled ? 1 : 0; }

  // The effect of the bound file: null when the state is disabled, has no file handle, or
  // the handle's importable is not an effect importer.
  CgFXEffect* GetCgFXEffect() const;
  // Rebuilds the parameter table from the effect (a failed description keeps the old one).
  bool BindEffectParameters();
  void ClearParameters();
  void SetParameterIndex(std::unique_ptr<CgFXParameter> record, int32_t index);
  // The records, indexed by handle; entries may be null.
  int GetParameterCount() const { return static_cast<int>(m_parameters.size()); }
  CgFXParameter* GetParameter(int index) const;
  // The handle bound to semantic `index`, or -1.
  int32_t GetSemanticIndex(int index) const;
  FileHandleC* GetFileHandle() const { return m_fileHandle; }
  void SetFileHandle(FileHandleC* handle) { m_fileHandle = handle; }
  // How many WorldView and WorldViewProjection products the last upload formed.
  int GetProductsFormed() const { return m_productsFormed; }

  // The renderer's side. GetEffect binds first when the file handle changed since the
  // table was built (a handle patched in after the document loaded), then hands out the
  // passes; null without an effect.
  RenderEffect* GetEffect() override;
  void UploadEffectMatrices(PlayerContext& record) override;
  void ApplyChangedParameters() override;

  // The value storage of the record at `index`; null past the table or for an empty entry.
  void* GetParam(int32_t index) const override;
  using Object::GetParam;

  // Document data: one int32, the file's index in the document's list or -1; nothing for
  // a disabled state.
  int SaveDocumentData(ChunkWriterC& writer) override;
  int LoadDocumentData(ChunkReaderC& reader) override;
  int BindFileHandles(PlayerContext* context) override;
  void CollectFileHandles(std::vector<FileHandleC*>& handles) override;
  int PublishParams(PlayerContext* context) override;

  int GetMemoryUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

 private:
  // The passes of the current effect, as the renderer runs them.
  class Passes : public RenderEffect {
   public:
    CgFXEffect* effect = nullptr;
    int BeginPasses() override;
    void SelectPass(int pass) override;
    void EndPasses() override;
  };

  std::vector<std::unique_ptr<CgFXParameter>> m_parameters;
  int32_t m_semantics[SEMANTIC_COUNT];
  FileHandleC* m_fileHandle = nullptr;
  // The handle the table was last built for.
  FileHandleC* m_boundHandle = nullptr;
  int m_productsFormed = 0;
  Passes m_passes;
};
