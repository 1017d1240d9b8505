#pragma once
// The effect files the effect importer reads: file-scope parameters with types, semantics
// and initial values, and the passes of the first technique, each with ARB vertex and
// fragment program text, the local registers its parameters fill and a few blend, depth
// and cull states. Anything else (high-level code, functions, structs, samplers and
// textures, preprocessor lines, other states and types) is refused with one message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace effect_file {

struct Parameter {
  std::string name;
  bool hasSemantic = false;
  std::string semantic;
  // sdk/cgfx_effect.hpp's type codes.
  int32_t type = 0;
  int32_t dimensions[4] = {};
  // Elements of the shape (0 for a string).
  int32_t elements = 0;
  // The value as stored: a byte for a bool, int32 or float elements row by row, a string's
  // text with its terminator. Its size is the parameter's byte size.
  std::vector<uint8_t> value;
};

// A parameter's value loaded into program local registers from `firstRegister` up.
struct LocalParameter {
  bool fragment = false;
  int32_t firstRegister = 0;
  int32_t parameter = 0;
};

// A state a pass sets: -1 leaves it as it is.
struct PassStates {
  int blend = -1, depthTest = -1, depthMask = -1, cullFace = -1;
  bool hasBlendFunc = false;
  uint32_t blendSource = 0, blendDestination = 0;  // GL enumerations
};

struct Pass {
  std::string vertexProgram, fragmentProgram;
  std::vector<LocalParameter> locals;
  PassStates states;
};

struct Effect {
  std::vector<Parameter> parameters;
  std::vector<Pass> passes;
};

// Parses the text; on failure `error` holds "Effect file '<name>', line <n>: <what> is not
// supported" (or names what was expected) and `effect` is left empty.
bool Parse(const char* text, size_t size, const char* fileName, Effect& effect, std::string& error);

// The registers a parameter fills, four floats each: a matrix one per row, anything else one
// (missing components 0).
std::vector<float> Registers(const Parameter& parameter);

}  // namespace effect_file
