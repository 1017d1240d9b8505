/*
 * Keeps a fixed table of parameters and carries it through copying, linking, saving and loading. A
 * group either owns its parameters, each placed by `set_param` at the index equal to its id, or,
 * when made from an original, borrows them through `restore`. Saving and loading go through the
 * layout, which ties each chunk id to a parameter id, so the order in a document is independent of
 * the order of the ids.
 */
#include "plugins/image/ext_image_group.hpp"

#include "sdk/chunk.hpp"
#include "sdk/parameter.hpp"

FixedParamGroupC::FixedParamGroupC(LayerEffectC* parent, const char* name,
                                   const ParamChunkC* layout, int32_t count)
    : ParamGroupC(parent, 0), layout_(layout), count_(count), params_(size_t(count), nullptr) {
  set_name(name);
}

FixedParamGroupC::FixedParamGroupC(EditObjectC* original, const ParamChunkC* layout, int32_t count)
    : ParamGroupC(original), layout_(layout), count_(count), params_(size_t(count), nullptr) {}

FixedParamGroupC::~FixedParamGroupC() {
  // A linked copy only borrows the pointers that `restore` took over; the original releases them.
  if (get_original()) return;
  for (ParameterC* parameter : params_) DataObjectC::release(parameter);
}

void FixedParamGroupC::set_param(ParameterC* parameter) {
  const int32_t id = parameter->get_id();
  if (id < 0 || id >= count_) return;
  // The slot's former parameter is released before it is overwritten, so of two parameters with
  // the same id the later one stays.
  DataObjectC::release(params_[size_t(id)]);
  params_[size_t(id)] = parameter;
}

void FixedParamGroupC::copy(const EditObjectC* source) {
  ParamGroupC::copy(source);
  const auto* other = static_cast<const FixedParamGroupC*>(source);
  for (int32_t id = 0; id < count_; ++id) {
    // The source must be a group of this kind too, as the cast is unchecked. An id empty on either
    // side is passed over.
    ParameterC* from = other->get_param(id);
    if (params_[size_t(id)] && from) params_[size_t(id)]->copy(from);
  }
}

void FixedParamGroupC::restore(const EditObjectC* source) {
  ParamGroupC::restore(source);
  const auto* other = static_cast<const FixedParamGroupC*>(source);
  for (int32_t id = 0; id < count_; ++id) params_[size_t(id)] = other->get_param(id);
}

int32_t FixedParamGroupC::save(ChunkWriterC* writer) {
  writer->begin_chunk(GROUP_CHUNK, CHUNK_VERSION);
  ParamGroupC::save(writer);
  writer->end_chunk();
  // Walks the layout, not the ids, so the layout alone decides the order of the chunks.
  for (int32_t i = 0; i < count_; ++i) {
    ParameterC* parameter = get_param(layout_[i].id);
    if (!parameter) continue;
    writer->begin_chunk(layout_[i].chunk, CHUNK_VERSION);
    parameter->save(writer);
    writer->end_chunk();
  }
  return writer->get_status();
}

int32_t FixedParamGroupC::load(ChunkReaderC* reader) {
  return read_chunks(reader, [&] {
    // A chunk passed over here is no error; its parameter keeps the value it had.
    if (reader->get_chunk_version() != CHUNK_VERSION) return CHUNK_OK;
    const uint32_t id = reader->get_chunk_id();
    if (id == GROUP_CHUNK) return ParamGroupC::load(reader);
    for (int32_t i = 0; i < count_; ++i) {
      if (layout_[i].chunk != id) continue;
      ParameterC* parameter = get_param(layout_[i].id);
      return parameter ? parameter->load(reader) : CHUNK_OK;
    }
    return CHUNK_OK;
  });
}

int32_t FixedParamGroupC::get_param_count() const { return count_; }

ParameterC* FixedParamGroupC::get_param(int32_t index) const {
  return index >= 0 && index < count_ ? params_[size_t(index)] : nullptr;
}
