#pragma once
// The material of lit geometry: emitted, ambient, diffuse and specular colours, the
// shininess as a fraction of the largest exponent (the renderer scales it by 128) and the
// alpha of the reflected colours.

#include "engine/core/ColorRGB.hpp"
#include "engine/scene/RenderState.hpp"

class MaterialState : public RenderState {
  ENGINE_DECLARE_CLASS

 public:
  enum : int32_t {
    PARAM_DIFFUSE = 1074,
    PARAM_AMBIENT = 1075,
    PARAM_SPECULAR = 1076,
    PARAM_EMISSIVE = 1077,
    PARAM_SHININESS = 1078,
    PARAM_ALPHA = 1079,
  };

  MaterialState();
  ~MaterialState() override;

  int GetStateType() const override { return MATERIAL; }

  // Stream part after the Object part (56 bytes): emissive, ambient, diffuse, specular,
  // shininess, alpha.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

  ColorRGB emissive;
  ColorRGB ambient{0.2f, 0.2f, 0.2f};
  ColorRGB diffuse{0.8f, 0.8f, 0.8f};
  ColorRGB specular;
  float shininess = 1.0f;
  float alpha = 1.0f;
};
