#pragma once
// Blending: on or off, the equation, the source and destination functions of the colour
// and of the alpha, and the constant colour and alpha. The two alpha functions are kept,
// animated and shown but not applied when drawing.

#include <cstdint>

#include "engine/core/ColorRGB.hpp"
#include "engine/scene/RenderState.hpp"

class BlendingState : public RenderState {
  ENGINE_DECLARE_CLASS

 public:
  // Loaded values may lie outside these lists.
  enum Equation : int32_t { EQ_ADD, EQ_SUBTRACT, EQ_REVERSE_SUBTRACT, EQ_MIN, EQ_MAX };
  // Source functions; the destination functions are the same list without SRC_ALPHA_SATURATE.
  enum Function : int32_t {
    BF_ZERO,
    BF_ONE,
    BF_SRC_COLOR,
    BF_ONE_MINUS_SRC_COLOR,
    BF_DST_COLOR,
    BF_ONE_MINUS_DST_COLOR,
    BF_SRC_ALPHA,
    BF_ONE_MINUS_SRC_ALPHA,
    BF_DST_ALPHA,
    BF_ONE_MINUS_DST_ALPHA,
    BF_CONSTANT_COLOR,
    BF_ONE_MINUS_CONSTANT_COLOR,
    BF_CONSTANT_ALPHA,
    BF_ONE_MINUS_CONSTANT_ALPHA,
    BF_SRC_ALPHA_SATURATE
  };
  enum : int32_t {
    PARAM_ENABLED = 1824,
    PARAM_SOURCE = 1825,
    PARAM_DESTINATION = 1826,
    PARAM_EQUATION = 1827,
    PARAM_COLOR = 1828,
    PARAM_SOURCE_ALPHA = 1829,
    PARAM_DESTINATION_ALPHA = 1830,
    PARAM_ALPHA = 1831,
  };

  BlendingState();
  ~BlendingState() override;

  int GetStateType() const override { return BLENDING; }

  // Stream part after the Object part (37 bytes): flag, equation, source, destination,
  // source alpha, destination alpha, colour, alpha.
  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  // Lists source, source alpha, destination, destination alpha: not the stream's order.
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;

  bool enabled = false;
  int32_t equation = EQ_ADD;
  int32_t source = BF_ONE;
  int32_t destination = BF_ZERO;
  int32_t sourceAlpha = BF_ONE;
  int32_t destinationAlpha = BF_ZERO;
  ColorRGB color;
  float alpha = 0.0f;
};
