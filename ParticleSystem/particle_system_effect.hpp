#pragma once
// The particle-system effect: one explosion of camera-facing particles drawn with the
// projection and model-view matrices current when the layer renders. Five parameter groups
// set the layout quad (for hit tests and the box), the emitter, the explosion's cloud, the
// particles and their material; every render copies them into the effect's particle pool,
// advances it to the render time and draws it on the OpenGL device.
#include <cstdint>

#include "ParticleSystem/particle_pool.hpp"
#include "sdk/class_desc.hpp"
#include "sdk/layer_effect.hpp"

class BasicParamGroupC;
class ColorParameterC;
class FileParameterC;
class ImageImportableC;

inline const ClassUidC PARTICLE_SYSTEM_UID(0xFFFE6187, 0x5EFF4D55);
inline constexpr char PARTICLE_SYSTEM_NAME[] = "Particle System";

class ParticleSystemEffectC : public LayerEffectC {
 public:
  // Group indices, as `get_group` gives them.
  enum GroupIndexC { TRANSFORM, EMITTER, EXPLOSION, PARTICLE, MATERIAL, GROUP_COUNT };
  // Parameter ids (= their index in the group).
  enum TransformParamC { POSITION, PIVOT, ROTATION, SCALE };
  enum EmitterParamC { EMITTER_POSITION, PARTICLE_COUNT, GRAVITY };
  enum ExplosionParamC { DISTRIBUTION, WIDTH, HEIGHT, DEPTH };
  enum ParticleParamC { LIFETIME, LIFETIME_RANDOM, VELOCITY, VELOCITY_RANDOM, PARTICLE_SCALE };
  enum MaterialParamC { TEXTURE, COLOR, SRC_BLEND, DST_BLEND };

  // The five groups with their parameters, and a pool of its own.
  ParticleSystemEffectC();
  // For `create_linked`: no groups and no pool; a linked copy renders nothing.
  explicit ParticleSystemEffectC(EditObjectC* original);
  // Releases the groups unless this is a linked copy.
  ~ParticleSystemEffectC() override;

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // Chunk 0x1000 (the base), then the groups in chunks 0x2000, 0x3000, 0x6000, 0x4000 and
  // 0x5000, all of version 2.
  int32_t save(ChunkWriterC* writer) override;
  // Those chunks in any order, of version 2 only; any other chunk is skipped.
  int32_t load(ChunkReaderC* reader) override;

  int32_t get_group_count() const override;
  ParamGroupC* get_group(int32_t index) const override;
  ClassUidC get_class_uid() const override;
  const char* get_class_name() const override;
  void set_default_file(int32_t time, FileHandleC* file) override;
  ParameterC* get_default_param(int32_t role) override;
  // Even-odd test against the layout quad of the last render.
  bool hit_test(const Vec2C& point) override;
  void initialize(int32_t reason, DeviceSetC* devices, TimeBaseC* time_base) override;
  void render(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) override;
  Box2C get_bbox() override;
  Transform2C& get_transform() override;

  // Null for a linked copy.
  const ParticlePool* get_pool() const { return pool_; }

 private:
  ParameterC* param(int32_t group, int32_t id) const;
  // The image that "Texture 1" shows at `time`, brought to its file time; null without one.
  ImageImportableC* texture_at(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) const;
  void place_quad(int32_t time, const ImageImportableC* image);
  void feed_pool(int32_t time, TimeBaseC* time_base);
  void draw(int32_t time, DeviceSetC* devices, ImageImportableC* image);

  BasicParamGroupC* groups_[GROUP_COUNT] = {};
  Transform2C transform_;
  Box2C bbox_;
  Vec2C corners_[4];
  ParticlePool* pool_ = nullptr;
  bool pool_started_ = false;
};

class ParticleSystemDescC : public PluginClass::ClassDescT<ParticleSystemEffectC> {
 public:
  ParticleSystemDescC();
};
