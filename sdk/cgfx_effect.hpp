#pragma once
// Effect files: an importer of class kind CLASS_KIND_CGFX holds an effect (parameters with
// semantics and values, and passes), and the engine's effect-file render state draws its
// meshes through the effect's passes. The effect lives in the importer's library; these
// interfaces are all the two sides share.
#include <cstdint>

#include "sdk/importable.hpp"

inline const ClassKindC CLASS_KIND_CGFX(0x10ABC000);

// Parameter type codes.
inline constexpr int32_t CGFX_TYPE_BOOL = 1;
inline constexpr int32_t CGFX_TYPE_INT = 2;
inline constexpr int32_t CGFX_TYPE_FLOAT = 3;
inline constexpr int32_t CGFX_TYPE_HALF = 4;
inline constexpr int32_t CGFX_TYPE_STRING = 5;

struct CgFXEffectDesc {
  int32_t parameters = 0;
  int32_t passes = 0;
};

// One parameter as the effect reports it. The texts belong to the effect and live as long
// as it does.
struct CgFXParameterDesc {
  const char* name = nullptr;
  // The parameter's handle, also its index among the effect's parameters.
  int32_t handle = -1;
  // Null when the parameter has none.
  const char* semantic = nullptr;
  int32_t type = 0;
  // Scalars (1,0,0,0), vectors (n,0,0,0), matrices (n,n,0,0).
  int32_t dimensions[4] = {};
  // The value's bytes: elements × 4, 1 for a bool, the text's length + 1 for a string.
  int32_t bytes = 0;
  int32_t reserved = 0;
};

class CgFXEffect {
 public:
  virtual ~CgFXEffect();
  // Negative on failure.
  virtual int32_t GetEffectDesc(CgFXEffectDesc& desc) = 0;
  // The description of parameter `index`; negative for an index out of range.
  virtual int32_t GetParameterDesc(int32_t index, CgFXParameterDesc& desc) = 0;
  // Copy at most the parameter's byte size; an unknown handle is ignored.
  virtual void SetParameterValue(int32_t handle, const void* values, int32_t bytes) = 0;
  virtual void GetParameterValue(int32_t handle, void* buffer, int32_t bytes) = 0;
  // Saves the GL state the passes touch and gives the pass count (0 when the effect cannot
  // draw); a current context is needed.
  virtual void BeginPasses(int32_t& passes, uint32_t flags) = 0;
  virtual void SelectPass(int32_t pass) = 0;
  // Restores what BeginPasses saved.
  virtual void EndPasses() = 0;
};

class CgFXImportableC : public ImportableC {
 public:
  CgFXImportableC() = default;
  explicit CgFXImportableC(EditObjectC* original) : ImportableC(original) {}
  ~CgFXImportableC() override;

  ClassKindC get_class_kind() const override;
  // The effect of the imported file; null when the file gave none.
  virtual CgFXEffect* get_effect() = 0;
};
