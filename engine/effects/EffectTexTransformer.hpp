#pragma once
// Draws the mesh's triangles with an animated texture matrix (translate, rotate, scale in
// one of six orders) on one or all texture units, optionally with every unit but one
// switched off for the draw. None of the fields is saved: controllers drive them.

#include <cstdint>

#include "engine/scene/EffectState.hpp"

class EffectTexTransformer : public EffectState {
  ENGINE_DECLARE_CLASS

 public:
  // The texture units whose state the draw saves and restores.
  static constexpr int MAX_UNITS = 8;

  enum Param : int32_t {
    PARAM_ORDER = 10240,
    PARAM_UNIT,
    PARAM_SOLO_UNIT,
    PARAM_TRANSLATE_X,
    PARAM_TRANSLATE_Y,
    PARAM_TRANSLATE_Z,
    PARAM_ROTATE_X,
    PARAM_ROTATE_Y,
    PARAM_ROTATE_Z,
    PARAM_SCALE_X,
    PARAM_SCALE_Y,
    PARAM_SCALE_Z,
  };
  // order: 0 T·R·S, 1 R·T·S, 2 T·S·R, 3 R·S·T, 4 S·T·R, 5 S·R·T; any other value the identity.

  // The units handled: 1 without the multitexture extension, else the reported count kept
  // within 1 ... MAX_UNITS.
  static int TextureUnitCount(const char* extensions, int reportedUnits);

  EffectTexTransformer();
  ~EffectTexTransformer() override;

  int GetEffectType() const override { return 9; }
  // Sets the unit count from the current context; true.
  bool Initialize() override;
  // Leaves the texture matrix mode and the last unit active; true.
  bool Draw() override;

  // 0 until the count is known (set at the first draw when no Initialize ran).
  int GetUnitCount() const { return m_unitCount; }

  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;

  int32_t order = 0;
  int32_t unit = 0;
  int32_t soloUnit = 0;
  float translate[3] = {0, 0, 0};
  float rotate[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};

 private:
  void SetUpMatrix() const;

  int m_unitCount = 0;
};
