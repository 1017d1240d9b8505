#pragma once
// Parallel threads of camera-facing flares flowing along the z axis of the owner's model
// space. Each flare has a random phase along the stream and a sideways wobble; its size,
// spread, colour and alpha come from the effect's own controllers of those fields, which
// are evaluated once per flare at a time proportional to the flare's distance along the
// stream, so their keys describe a flare's life from the stream's start to its end. The
// random layout comes from a seed drawn from the effects' generator at construction (not
// saved), so every frame draws the same flares; only time moves them.
//
// Stream record after the EffectState part: int32 flares, float speed, size x, size y,
// length, radius, int32 threads, float angle, time scale, time shift, flare width, flare
// height, spread, 3 x float colour, float alpha.

#include "engine/core/ColorRGB.hpp"
#include "engine/scene/EffectState.hpp"

class ImmediateSink;

class EffectStream : public EffectState {
  ENGINE_DECLARE_CLASS

 public:
  enum ParamId : int32_t {
    PARAM_FLARES = 10240,
    PARAM_SPEED,
    PARAM_SIZE_X,
    PARAM_SIZE_Y,
    PARAM_LENGTH,
    PARAM_RADIUS,
    PARAM_THREADS,
    PARAM_ANGLE,
    PARAM_TIME_SCALE,
    PARAM_TIME_SHIFT,
    PARAM_FLARE_WIDTH,
    PARAM_FLARE_HEIGHT,
    PARAM_SPREAD,
    PARAM_COLOR,
    PARAM_ALPHA,
  };
  // Offsets of the first threads, in hundredths of the radius; later threads have none.
  static constexpr int THREAD_TABLE_SIZE = 16;
  static const float THREAD_OFFSETS[THREAD_TABLE_SIZE][3];
  // Flares drawn per frame at most, whatever flares x threads asks for.
  static constexpr int64_t MAX_FLARES_DRAWN = 1 << 16;

  EffectStream();
  ~EffectStream() override;

  int GetEffectType() const override { return 2; }
  // Runs the controllers and keeps the time.
  bool Update(float time) override;
  // False without a length that draws or without an owner.
  bool Draw() override;

  // Whether the stream has a length that draws: its hundredfold truncates to non-zero.
  bool HasDrawableLength() const;
  // The distance along the stream of a flare of phase u at the stream time w:
  // trunc((u + speed w) 100) remainder trunc(length 100), in hundredths.
  static float FlareDistance(float u, float speed, float w, float length);
  // Every flare of the frame, in drawing order, into the sink: per flare the normal, the
  // colour and four texture-coordinate and vertex pairs. Runs the per-flare controllers (the
  // five per-flare fields keep the last flare's values). The number of flares given.
  int64_t ComputeFlares(const float modelView[16], ImmediateSink& sink);

  int32_t GetSeed() const { return m_seed; }
  float GetTime() const { return m_time; }

  void Load(Stream& stream, LinkRecord& record) override;
  void Save(Stream& stream) const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;

  int32_t flares = 100;
  float speed = 20.0f;
  float sizeX = 5.0f;
  float sizeY = 5.0f;
  float length = 100.0f;
  float radius = 10.0f;
  int32_t threads = 8;
  float angle = 0.0f;
  float timeScale = 1.0f;
  float timeShift = 0.0f;
  float flareWidth = 1.0f;
  float flareHeight = 1.0f;
  float spread = 1.0f;
  ColorRGB color{1.0f, 1.0f, 1.0f};
  float alpha = 1.0f;

 private:
  float m_time = 0.0f;
  int32_t m_seed;
};
