#pragma once
// How one texture unit samples and combines an image: perspective correction, the
// texture-environment apply mode with the combine functions, sources, operands and scales,
// wrap, filter, mipmapping, sphere-map generation, blend and border colours. The pixels come
// from the Image it refers to. Every field but the priority and the image is animatable
// through its parameter ID.
//
// Enumerations are stored as the stream holds them, even outside their lists; the renderer
// must range-check each value before it indexes a table with it.

#include <cstdint>

#include "engine/core/ColorRGB.hpp"
#include "engine/core/Object.hpp"
#include "engine/scene/Image.hpp"

class Texture : public Object {
  ENGINE_DECLARE_CLASS

 public:
  enum Correction : int32_t { CM_AFFINE, CM_PERSPECTIVE };
  enum Apply : int32_t { AM_REPLACE, AM_DECAL, AM_MODULATE, AM_BLEND, AM_ADD, AM_COMBINE };
  enum UvMode : int32_t { WM_CLAMP_S_CLAMP_T, WM_CLAMP_S_WRAP_T, WM_WRAP_S_CLAMP_T, WM_WRAP_S_WRAP_T,
                          WM_CLAMP_BORDER_S_CLAMP_BORDER_T };
  enum Filter : int32_t { FM_NEAREST, FM_LINEAR };
  enum Mipmap : int32_t { MM_NONE, MM_NEAREST, MM_LINEAR, MM_NEAREST_NEAREST, MM_NEAREST_LINEAR,
                          MM_LINEAR_NEAREST, MM_LINEAR_LINEAR };
  enum Envmap : int32_t { EM_NONE, EM_IGNORE, EM_SPHERE };
  enum CombineFunction : int32_t { ACF_REPLACE, ACF_MODULATE, ACF_ADD, ACF_ADD_SIGNED, ACF_SUBTRACT,
                                   ACF_INTERPOLATE, ACF_DOT3_RGB, ACF_DOT3_RGBA };
  enum CombineSource : int32_t { ACS_TEXTURE, ACS_PRIMARY_COLOR, ACS_CONSTANT, ACS_PREVIOUS };
  enum CombineOperand : int32_t { ACO_SRC_COLOR, ACO_ONE_MINUS_SRC_COLOR, ACO_SRC_ALPHA, ACO_ONE_MINUS_SRC_ALPHA };
  enum CombineScale : int32_t { ACSC_ONE, ACSC_TWO, ACSC_FOUR };

  // Parameter IDs in field order; 1684..1686 are sources 0..2 RGB, and so on.
  enum : int32_t {
    PARAM_CORRECTION = 1674,
    PARAM_APPLY = 1675,
    PARAM_BLEND_COLOR = 1676,
    PARAM_UV_MODE = 1677,
    PARAM_FILTER = 1678,
    PARAM_MIPMAP = 1679,
    PARAM_ENVMAP = 1680,
    PARAM_BORDER_COLOR = 1681,
    PARAM_COMBINE_FUNCTION_RGB = 1682,
    PARAM_COMBINE_FUNCTION_ALPHA = 1683,
    PARAM_COMBINE_SOURCE_RGB = 1684,
    PARAM_COMBINE_SOURCE_ALPHA = 1687,
    PARAM_COMBINE_OPERAND_RGB = 1690,
    PARAM_COMBINE_OPERAND_ALPHA = 1693,
    PARAM_COMBINE_SCALE_RGB = 1696,
    PARAM_COMBINE_SCALE_ALPHA = 1697,
  };
  // Streams older than this version carry no envmap, border colour or combine fields.
  static constexpr int COMBINE_FIELDS_VERSION = 103;

  Texture();
  // Every renderer forgets the texture first, then the image is released.
  ~Texture() override;

  void SetImage(Image* image) { m_image = image; }
  Image* GetImage() const { return m_image.Get(); }

  // The controllers, whatever their mode, then the image's UpdateTime.
  virtual void UpdateControllers(float time);

  // Stream part after the Object part (120 bytes): correction, apply, blend colour, uv mode,
  // filter, mipmap, priority, [envmap, border colour, 16 combine fields from version 1.03],
  // image link id. Save always writes the whole layout.
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  // The image is entered only when the texture itself was entered anew.
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  // With an image and scene parameters: the image publishes its file parameter into the
  // group named after the texture ("?" when unnamed).
  int PublishParams(PlayerContext* context) override;
  Object* GetObjectByName(const char* name) override;
  void GetAllObjectsByName(const char* name, std::vector<Object*>& objects) override;
  void GetCountedLinks(std::vector<Object*>& links) const override;

  int32_t correction = CM_PERSPECTIVE;
  int32_t apply = AM_REPLACE;
  ColorRGB blendColor{0, 0, 0};
  int32_t uvMode = WM_CLAMP_S_CLAMP_T;
  int32_t filter = FM_NEAREST;
  int32_t mipmap = MM_NONE;
  int32_t envmap = EM_NONE;
  // Stored and shown; nothing applies it.
  float priority = 1.0f;
  // The GL texture name a renderer made for this texture; never stored.
  uint32_t rendererTextureName = 0;
  ColorRGB borderColor{0, 0, 0};
  int32_t combineFunctionRGB = ACF_REPLACE;
  int32_t combineFunctionAlpha = ACF_REPLACE;
  int32_t combineSourceRGB[3] = {0, 0, 0};
  int32_t combineSourceAlpha[3] = {0, 0, 0};
  int32_t combineOperandRGB[3] = {0, 0, 0};
  int32_t combineOperandAlpha[3] = {0, 0, 0};
  int32_t combineScaleRGB = ACSC_ONE;
  int32_t combineScaleAlpha = ACSC_ONE;

 private:
  SmartPointer<Image> m_image;
};
