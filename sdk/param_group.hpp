#pragma once
// A named group of an effect's parameters. Parameters call `notify_parent` after every change
// of their value, and the group passes the change on to the effect that owns it.
//
// This holds the part of the group that parameters call.
#include <cstdint>

#include "sdk/data_object.hpp"

class ParamGroupC : public EditObjectC {
 public:
  ParamGroupC() = default;
  explicit ParamGroupC(EditObjectC* original) : EditObjectC(original) {}

  // A parameter of the group changed: `a` is its id, `b` the time of the change. Returns
  // what the owning effect answers, 0 without one.
  virtual int32_t notify_parent(int32_t a, int32_t b) = 0;
};
