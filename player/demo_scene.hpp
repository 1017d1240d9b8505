#pragma once
// The document's composition: its layout size, length, tempo and timing values, background
// colour, a list of named texts and a stack of layers. Layer index 0 is drawn last, on top.
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/data_object.hpp"
#include "sdk/math2d.hpp"

class DeviceSetC;
class EffectLayerC;
class TimeBaseC;

// The scene's values after construction.
inline constexpr int32_t SCENE_DEFAULT_TEMPO = 120;
inline constexpr int32_t SCENE_DEFAULT_VALUE_B = 4;
// A loaded layout size must lie within 1 to this on both sides: a larger one is no window a
// graphics driver can be asked to draw.
inline constexpr int32_t SCENE_MAX_SIDE = 16384;

class DemoSceneC : public EditObjectC {
 public:
  struct NamedTextC {
    int32_t key;
    std::string text;
  };

  DemoSceneC() = default;
  explicit DemoSceneC(EditObjectC* original);
  // Releases every layer unless this is a linked copy.
  ~DemoSceneC() override;

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  // Both take tempo, the three timing values, the scene option, the unsaved word, the colour,
  // the named texts and the name, never the end time or the layout size. `copy` puts clones
  // of the source's layers (which belong to this scene) in place of its own; `restore` takes
  // the source's layer pointers.
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // Chunks 0x1000 (name, width, height, end time, tempo, b, d, c), 0x1001 (option), 0x1002
  // (colour), one 0x2000 per layer, one 0x3000 per named text (text, key).
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;
  // `skip_main_values` leaves name, size, end time, tempo and timing values as they are. A
  // layer's own failure (an effect that cannot be created) does not end the scene's load. A
  // tempo or a timing value b that is not positive, which would stop the clock, loads as
  // the default (120, 4). A layout size outside 1 to SCENE_MAX_SIDE on either side fails the
  // load with CHUNK_WRONG_SIGNATURE, as a document of another format does.
  int32_t load(ChunkReaderC* reader, bool skip_main_values);

  void set_name(const char* name);
  const char* get_name() const { return name_.c_str(); }
  uint32_t get_layer_count() const;
  // No range check: callers stay below the count.
  EffectLayerC* get_layer(uint32_t index) const;
  // Appends the layer and takes ownership; the layer's scene becomes this one.
  void add_layer(EffectLayerC* layer);
  int32_t get_tempo() const { return tempo_; }
  int32_t get_value_b() const { return value_b_; }
  int32_t get_value_c() const { return value_c_; }
  int32_t get_value_d() const { return value_d_; }
  void set_timing(int32_t tempo, int32_t value_b, int32_t value_c, int32_t value_d);
  int32_t get_end_time() const { return end_time_; }
  void set_end_time(int32_t ticks) { end_time_ = ticks; }
  int32_t get_width() const { return width_; }
  int32_t get_height() const { return height_; }
  void set_size(int32_t width, int32_t height);
  uint32_t get_option() const { return option_; }
  void set_option(uint32_t option) { option_ = option; }
  const RgbaC* get_layout_color() const { return &layout_color_; }
  void set_layout_color(const RgbaC& color) { layout_color_ = color; }
  // Removes every entry with that key, then appends (key, text).
  void set_named_text(int32_t key, const char* text);
  const std::vector<NamedTextC>& get_named_texts() const { return named_texts_; }
  // For every layer, for every effect, in index order: the effect's `initialize` with the
  // three values. The layer count.
  uint32_t init_effects(int32_t reason, DeviceSetC* devices, TimeBaseC* time_base);

 private:
  void copy_values(const DemoSceneC* source);
  void release_layers();

  std::vector<NamedTextC> named_texts_;
  std::string name_;
  std::vector<EffectLayerC*> layers_;
  int32_t tempo_ = SCENE_DEFAULT_TEMPO;
  int32_t value_c_ = 2;
  int32_t value_d_ = 4;
  int32_t value_b_ = SCENE_DEFAULT_VALUE_B;
  int32_t end_time_ = 20480;
  int32_t width_ = 640;
  int32_t height_ = 480;
  int32_t unsaved_ = 0;
  uint32_t option_ = 0;
  RgbaC layout_color_{0.0f, 0.0f, 0.0f, 1.0f};
};
