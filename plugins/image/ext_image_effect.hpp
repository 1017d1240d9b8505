#pragma once
// The extended image effect: an imported image drawn as a textured quad in layout
// coordinates, moved, pivoted, rotated and scaled, each corner shifted on its own, framed by
// an optional border, optionally showing one region of an image map, with its own OpenGL
// render states and an optional trail of copies (the blur). Without an image it draws a
// 50 x 50 square in the fill colour.
#include <cstdint>
#include <vector>

#include "sdk/class_desc.hpp"
#include "sdk/importable.hpp"
#include "sdk/layer_effect.hpp"
#include "sdk/param_group.hpp"

class ExtendedImageRenderGroupC;
class ExtendedImageBorderGroupC;
class ExtendedImageBlurGroupC;
class FileParameterC;

inline const ClassUidC CLASS_UID_EXTENDED_IMAGE(0x66600011, 0x10);
inline constexpr char EXTENDED_IMAGE_NAME[] = "KVR Extended Image";

// An importable of kind CLASS_KIND_IMAGE_MAP: named regions of an image, each given by its
// four corners in texture pixels.
class ImageMapImportableC : public ImportableC {
 public:
  ImageMapImportableC() = default;
  explicit ImageMapImportableC(EditObjectC* original) : ImportableC(original) {}

  ClassKindC get_class_kind() const override { return CLASS_KIND_IMAGE_MAP; }

  virtual uint16_t get_map_count() = 0;
  virtual const char* get_map_name(int32_t index) = 0;
  // x0, y0, x1, y1, x2, y2, x3, y3 in the quad's corner order.
  virtual void get_map_rect(uint16_t index, uint16_t* rect) = 0;
};

// One drawn copy: corners 0-3 are the image quad, 4-7 the border quad (equal to 0-3 without a
// border); corner k and 4 + k are bottom-left, bottom-right, top-right, top-left for k = 0..3.
struct ImageQuadC {
  Vec2C corner[8];
  RgbaC color{0.0f, 0.0f, 0.0f, 1.0f};
};

// The "Attributes" group: resets the selection whenever the image map changes.
class ExtendedImageAttributesGroupC : public BasicParamGroupC {
 public:
  enum : int32_t { FILL_COLOR, IMAGE_SOURCE, IMAGE_MAPS, SELECTION, FILTER_MODE };

  ExtendedImageAttributesGroupC() = default;
  ExtendedImageAttributesGroupC(LayerEffectC* parent, const char* name, int32_t user_data)
      : BasicParamGroupC(parent, name, user_data) {}
  explicit ExtendedImageAttributesGroupC(EditObjectC* original) : BasicParamGroupC(original) {}

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // For "Image Maps": "Selection" loses its keys and animation, goes back to -1 "whole image"
  // and gets the range and labels of the new map's regions; 1. For any other id 0. Either way
  // the base is told as well.
  int32_t notify_parent(int32_t param_id, int32_t time) override;
};

class ExtendedImageEffectC : public LayerEffectC {
 public:
  enum : int32_t { TRANSFORM_GROUP, ATTRIBUTES_GROUP, RENDER_GROUP, BORDER_GROUP, BLUR_GROUP };
  // Parameter ids of the "Transform" group.
  enum : int32_t { POSITION, PIVOT, ROTATION, SCALE, UL_SHIFT, UR_SHIFT, BR_SHIFT, BL_SHIFT };

  // With its five groups and all their parameters.
  ExtendedImageEffectC();
  // A linked copy: no groups until `restore`.
  explicit ExtendedImageEffectC(EditObjectC* original);
  ~ExtendedImageEffectC() override;

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // Chunks 0x1000 (the effect base) and 0x2000 .. 0x6000 (the five groups), all version 1.
  // The blur group's status.
  int32_t save(ChunkWriterC* writer) override;
  // Reads the chunks above of version 1, skipping any other.
  int32_t load(ChunkReaderC* reader) override;

  int32_t get_group_count() const override;
  ParamGroupC* get_group(int32_t index) const override;
  ClassUidC get_class_uid() const override;
  const char* get_class_name() const override;
  // "Image Source" gets the file at `time`.
  void set_default_file(int32_t time, FileHandleC* file) override;
  ParameterC* get_default_param(int32_t role) override;
  // Even-odd test against the border quad of the first quad drawn.
  bool hit_test(const Vec2C& point) override;
  void initialize(int32_t reason, DeviceSetC* devices, TimeBaseC* time_base) override;
  // Rebuilds the quads and the box, then draws when the device set has the OpenGL device
  // with a viewport.
  void render(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) override;
  Box2C get_bbox() override;
  Transform2C& get_transform() override;

  // The copies of the last `render`, in drawing order.
  const std::vector<ImageQuadC>& get_quads() const { return quads_; }

 private:
  ParameterC* param(int32_t group, int32_t id) const;
  FileParameterC* file_param(int32_t id) const;
  // The quad's texture coordinates: the selected region of the image map, else the whole.
  void texture_coords(int32_t time, const ImageImportableC* image, Vec2C* uv) const;
  void draw(GfxDeviceC* device, ImageImportableC* image, const Vec2C* uv);

  BasicParamGroupC* transform_group_ = nullptr;
  ExtendedImageAttributesGroupC* attributes_group_ = nullptr;
  ExtendedImageRenderGroupC* render_group_ = nullptr;
  ExtendedImageBorderGroupC* border_group_ = nullptr;
  ExtendedImageBlurGroupC* blur_group_ = nullptr;
  Transform2C transform_;
  Box2C bbox_;
  int32_t selection_ = -1;
  int32_t filter_mode_ = 1;
  std::vector<ImageQuadC> quads_;
};

// The descriptor the registry creates extended image effects through.
PluginClass::ClassDescC* get_ext_image_effect_desc();
