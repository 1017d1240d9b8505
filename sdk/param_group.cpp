/*
 * Keeps an effect's parameters in groups, relays their changes and stores them by id. A change
 * goes from the parameter to its group and on to the parent effect, tagged with the group's user
 * data. An original group owns the parameters in its list, while a linked copy holds borrowed
 * pointers that it must not release. Loading creates no parameters, so they have to be added
 * beforehand.
 */
#include "sdk/param_group.hpp"

#include "sdk/chunk.hpp"
#include "sdk/chunk_fields.hpp"
#include "sdk/layer_effect.hpp"
#include "sdk/parameter.hpp"

namespace {

constexpr uint32_t CHUNK_GROUP = 0x1000;
constexpr uint32_t CHUNK_PARAM = 0x2000;

}  // namespace

// ParamGroupC

void ParamGroupC::copy(const EditObjectC* source) {
  const auto* other = static_cast<const ParamGroupC*>(source);
  name_ = other->name_;
  flags_ = other->flags_;
  user_data_ = other->user_data_;
}

void ParamGroupC::restore(const EditObjectC* source) {
  // The qualified name avoids virtual dispatch. A plain `copy` call would reach
  // `BasicParamGroupC::copy` when that class restores, cloning the parameters instead of sharing
  // them.
  ParamGroupC::copy(source);
  parent_ = static_cast<const ParamGroupC*>(source)->parent_;
}

int32_t ParamGroupC::save(ChunkWriterC* writer) {
  writer->write_name(name_.c_str());
  return write_fields(writer, flags_);
}

int32_t ParamGroupC::load(ChunkReaderC* reader) {
  char name[NAME_BUFFER_SIZE];
  if (reader->read_string(name, sizeof name) == CHUNK_OK) name_ = name;
  read_fields(reader, &flags_);
  return CHUNK_OK;
}

const char* ParamGroupC::get_name() const { return name_.c_str(); }

void ParamGroupC::set_name(const char* name) { name_ = name ? name : ""; }

int32_t ParamGroupC::notify_parent(int32_t param_id, int32_t time) {
  return parent_ ? parent_->update_notify(user_data_, param_id, time) : 0;
}

int32_t ParamGroupC::get_user_data() const { return user_data_; }

void ParamGroupC::set_user_data(int32_t user_data) { user_data_ = user_data; }

LayerEffectC* ParamGroupC::get_parent() const { return parent_; }

void ParamGroupC::set_flags(uint32_t flags) { flags_ = flags; }

void ParamGroupC::add_flags(uint32_t mask) { flags_ |= mask; }

void ParamGroupC::clear_flags(uint32_t mask) { flags_ &= ~mask; }

void ParamGroupC::toggle_flags(uint32_t mask) { flags_ ^= mask; }

uint32_t ParamGroupC::get_flags() const { return flags_; }

// BasicParamGroupC

BasicParamGroupC::BasicParamGroupC(LayerEffectC* parent, const char* name, int32_t user_data)
    : ParamGroupC(parent, user_data) {
  set_name(name);
}

BasicParamGroupC::~BasicParamGroupC() {
  if (!get_original()) release_params();
}

BasicParamGroupC* BasicParamGroupC::create(LayerEffectC* parent, const char* name,
                                           int32_t user_data) {
  return new BasicParamGroupC(parent, name, user_data);
}

DataObjectC* BasicParamGroupC::create() const { return new BasicParamGroupC; }

EditObjectC* BasicParamGroupC::create_linked(EditObjectC* original) const {
  return new BasicParamGroupC(original);
}

void BasicParamGroupC::release_params() {
  for (ParameterC* parameter : params_) DataObjectC::release(parameter);
  // `copy` refills this list after the release, so the old pointers must not stay in it.
  params_.clear();
}

void BasicParamGroupC::copy(const EditObjectC* source) {
  ParamGroupC::copy(source);
  // The parameters held until now are released (a linked copy's are the original's), and
  // each clone reports its changes to this group, not to the source's.
  if (get_original())
    params_.clear();
  else
    release_params();
  for (const ParameterC* parameter : static_cast<const BasicParamGroupC*>(source)->params_) {
    auto* clone = static_cast<ParameterC*>(parameter->clone());
    clone->set_parent(this);
    params_.push_back(clone);
  }
}

void BasicParamGroupC::restore(const EditObjectC* source) {
  ParamGroupC::restore(source);
  // Copies the list but not the parameters: a value changed through one group shows in the other,
  // while adding or removing an entry affects one list alone.
  params_ = static_cast<const BasicParamGroupC*>(source)->params_;
}

int32_t BasicParamGroupC::save(ChunkWriterC* writer) {
  writer->begin_chunk(CHUNK_GROUP, 1);
  ParamGroupC::save(writer);
  writer->end_chunk();
  for (ParameterC* parameter : params_) {
    // Parameter id 5 is written as chunk 0x2005, and `load` subtracts 0x2000 to get 5 back. Ids
    // must not be negative, because chunk ids below 0x2000 are not taken for parameters.
    writer->begin_chunk(CHUNK_PARAM + uint32_t(parameter->get_id()), 1);
    // The type goes ahead of the data so that `load` can check it before the parameter interprets
    // what follows.
    write_fields(writer, uint32_t(parameter->get_type()));
    parameter->save(writer);
    writer->end_chunk();
  }
  return CHUNK_OK;
}

int32_t BasicParamGroupC::load(ChunkReaderC* reader) {
  return read_chunks(reader, [&] {
    const uint32_t id = reader->get_chunk_id();
    if (id == CHUNK_GROUP) return reader->get_chunk_version() == 1 ? ParamGroupC::load(reader) : CHUNK_OK;
    // Has to precede the subtraction, which is unsigned: 0x1800 would wrap around and come out as
    // parameter id -2048.
    if (id < CHUNK_PARAM) return CHUNK_OK;
    ParameterC* parameter = find_param(int32_t(id - CHUNK_PARAM));
    if (!parameter) return CHUNK_OK;
    uint32_t type;
    const int32_t status = read_fields(reader, &type);
    // `type` has no initial value, so it may be compared only after a successful read.
    if (status != CHUNK_OK) return status;
    // On a mismatch the parameter keeps its present value, as its `load` would otherwise read data
    // laid out for another type.
    return type == uint32_t(parameter->get_type()) ? parameter->load(reader) : CHUNK_OK;
  });
}

int32_t BasicParamGroupC::get_param_count() const { return int32_t(params_.size()); }

ParameterC* BasicParamGroupC::get_param(int32_t index) const {
  return index >= 0 && index < get_param_count() ? params_[size_t(index)] : nullptr;
}

void BasicParamGroupC::add_param(ParameterC* parameter) {
  if (parameter) params_.push_back(parameter);
}

void BasicParamGroupC::remove_param(int32_t index) {
  // Later entries move down by one, so a caller removing entries while walking forward must look
  // at the same index again.
  if (index >= 0 && index < get_param_count()) params_.erase(params_.begin() + index);
}

// Searches in the order of adding, so ids should be distinct within a group for `load` to reach
// each parameter.
ParameterC* BasicParamGroupC::find_param(int32_t id) const {
  for (ParameterC* parameter : params_)
    if (parameter->get_id() == id) return parameter;
  return nullptr;
}
