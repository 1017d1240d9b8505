#pragma once
// The common base of the image effect's render, border and blur groups: a fixed set of
// parameters, indexed by id, saved as the group part in chunk 0x1000 and one chunk per
// parameter, all of version 2, in an order of the derived group's choice.
#include <cstdint>
#include <vector>

#include "sdk/param_group.hpp"

class ParameterC;

// Where a parameter is stored: its chunk id and its parameter id.
struct ParamChunkC {
  uint32_t chunk;
  int32_t id;
};

class FixedParamGroupC : public ParamGroupC {
 public:
  static constexpr uint32_t GROUP_CHUNK = 0x1000;
  static constexpr uint32_t CHUNK_VERSION = 2;

  // Releases the parameters unless this is a linked copy.
  ~FixedParamGroupC() override;

  // The group part, then each parameter's `copy` from the source's parameter of that id.
  void copy(const EditObjectC* source) override;
  // The group part, then the source's parameter pointers themselves.
  void restore(const EditObjectC* source) override;
  int32_t save(ChunkWriterC* writer) override;
  // Accepts the group's chunk ids with version 2 only; anything else is skipped.
  int32_t load(ChunkReaderC* reader) override;
  int32_t get_param_count() const override;
  ParameterC* get_param(int32_t index) const override;

 protected:
  // `layout` lists every parameter once, in saving order; it must outlive the group.
  FixedParamGroupC(LayerEffectC* parent, const char* name, const ParamChunkC* layout,
                   int32_t count);
  // A linked copy, holding no parameters until `restore`.
  FixedParamGroupC(EditObjectC* original, const ParamChunkC* layout, int32_t count);

  // Stores the parameter of its id; the group owns it.
  void set_param(ParameterC* parameter);

 private:
  const ParamChunkC* layout_;
  int32_t count_;
  std::vector<ParameterC*> params_;
};
