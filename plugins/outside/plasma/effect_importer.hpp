#pragma once
// The effect importer of "plasma.dll": an effect file (effect_file.hpp) kept whole in the
// document, and its effect, which draws through ARB vertex and fragment programs and a few
// fixed-function states.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugins/outside/plasma/effect_file.hpp"
#include "sdk/cgfx_effect.hpp"

// The effect of a parsed file. Its programs are made at the first BeginPasses (a context
// must be current); a program that does not load refuses the effect for good.
class ArbEffectC : public CgFXEffect {
 public:
  ArbEffectC(effect_file::Effect effect, std::string file_name);
  ~ArbEffectC() override;

  int32_t GetEffectDesc(CgFXEffectDesc& desc) override;
  int32_t GetParameterDesc(int32_t index, CgFXParameterDesc& desc) override;
  void SetParameterValue(int32_t handle, const void* values, int32_t bytes) override;
  void GetParameterValue(int32_t handle, void* buffer, int32_t bytes) override;
  void BeginPasses(int32_t& passes, uint32_t flags) override;
  void SelectPass(int32_t pass) override;
  void EndPasses() override;

  bool is_refused() const { return refused_; }

 private:
  bool create_programs();
  // Makes and loads each pass's programs; false at the first that does not load.
  bool load_programs();
  void delete_programs();

  effect_file::Effect effect_;
  std::string file_name_;
  // Vertex and fragment program names of each pass (0: the pass has none).
  std::vector<uint32_t> vertex_programs_, fragment_programs_;
  bool created_ = false;
  bool refused_ = false;
  bool in_passes_ = false;
  // What BeginPasses found bound, and the targets SelectPass enabled.
  int32_t saved_vertex_ = 0, saved_fragment_ = 0;
  bool enabled_vertex_ = false, enabled_fragment_ = false;
};

class EffectImportC : public CgFXImportableC {
 public:
  static inline const ClassUidC UID{0x45464658, 0x0001001d};
  static constexpr const char* NAME = "Effect file";
  static constexpr const char* DESCRIPTION = "Effect file importer (ARB programs)";

  EffectImportC() = default;
  explicit EffectImportC(EditObjectC* original) : CgFXImportableC(original) {}
  ~EffectImportC() override;

  DataObjectC* create() const override;
  EditObjectC* create_linked(EditObjectC* original) const override;
  void copy(const EditObjectC* source) override;
  void restore(const EditObjectC* source) override;
  // Chunks: the name, then the file's bytes (a count and the bytes).
  int32_t save(ChunkWriterC* writer) override;
  int32_t load(ChunkReaderC* reader) override;

  const char* get_file_name() const override { return file_name_.c_str(); }
  bool import_file(const char* path, ImportInterfaceC* host) override;
  void initialize(int32_t reason, DeviceSetC* devices, TimeBaseC* time_base) override;
  ClassUidC get_class_uid() const override { return UID; }
  const char* get_class_name() const override { return NAME; }
  const char* get_info() override;
  void eval(int32_t time, DeviceSetC* devices, TimeBaseC* time_base) override;
  int32_t get_duration(TimeBaseC* time_base) override;
  float get_start_frame(TimeBaseC* time_base) override;
  float get_end_frame(TimeBaseC* time_base) override;
  ClassUidC get_default_effect_uid() const override { return CLASS_UID_NULL; }
  CgFXEffect* get_effect() override;

  // Takes `bytes` as the file's text and parses it; false (and no effect) when refused.
  bool set_text(const std::string& file_name, std::vector<uint8_t> bytes);
  const std::string& get_error() const { return error_; }

 private:
  std::string file_name_;
  std::vector<uint8_t> bytes_;
  std::unique_ptr<ArbEffectC> effect_;
  std::string error_;
  std::string info_;
};
