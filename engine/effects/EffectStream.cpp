/*
 * Draws a stream of camera-facing flares without storing any of them: each frame recomputes them
 * from the seed, the fields and the time kept by Update. Draw sets up the OpenGL state and passes
 * a sink to ComputeFlares, which restarts the shared generator so that the same random numbers
 * return in the same order and only time moves the flares. Load, Save and GetDiskUsed describe one
 * record and must change together.
 */
#include "engine/effects/EffectStream.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "engine/core/OstiController.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"
#include "engine/effects/EffectSupport.hpp"
#include "engine/scene/MaterialState.hpp"
#include "engine/scene/Spatial.hpp"
#include "engine/scene/StateFields.hpp"

ENGINE_IMPLEMENT_CLASS_WITH_EMPTY(EffectStream, EffectState)

const float EffectStream::THREAD_OFFSETS[THREAD_TABLE_SIZE][3] = {
    {-4, 0, -3}, {18, 0, 0},  {-22, 0, -6}, {-2, 0, -18}, {1, 0, 8},    {-11, 0, 17}, {10, 0, 29}, {24, 0, -18},
    {-31, 0, 8}, {-15, 0, -23}, {-9, 0, 34}, {30, 0, -6}, {-29, 0, -21}, {27, 0, 20}, {-24, 0, 18}, {2, 0, -31},
};

EffectStream::EffectStream() : m_seed(EffectRand()) {
  AddParam(PARAM_FLARES, &flares);
  AddParam(PARAM_SPEED, &speed);
  AddParam(PARAM_SIZE_X, &sizeX);
  AddParam(PARAM_SIZE_Y, &sizeY);
  AddParam(PARAM_LENGTH, &length);
  AddParam(PARAM_RADIUS, &radius);
  AddParam(PARAM_THREADS, &threads);
  AddParam(PARAM_ANGLE, &angle);
  AddParam(PARAM_TIME_SCALE, &timeScale);
  AddParam(PARAM_TIME_SHIFT, &timeShift);
  AddParam(PARAM_FLARE_WIDTH, &flareWidth);
  AddParam(PARAM_FLARE_HEIGHT, &flareHeight);
  AddParam(PARAM_SPREAD, &spread);
  AddParam(PARAM_COLOR, &color);
  AddParam(PARAM_ALPHA, &alpha);
}

EffectStream::~EffectStream() = default;

bool EffectStream::Update(float time) {
  EffectState::Update(time);
  m_time = time;
  return true;
}

// A length of 0.004 becomes 0.4 and truncates to 0, so it does not draw; a NaN length fails too.
// Passing this test also keeps ComputeFlares from dividing by a zero length.
bool EffectStream::HasDrawableLength() const { return length != 0.0f && TruncateToInt32(length * 100.0f) != 0; }

// Wraps the travelled distance at the length, in whole hundredths. With u 30, speed 20, w 4 and
// length 100 it takes 11000 % 10000 = 1000 and returns 10. The remainder has the dividend's sign,
// so a negative sum gives a negative distance.
float EffectStream::FlareDistance(float u, float speed, float w, float length) {
  const int32_t a = TruncateToInt32((u + speed * w) * 100.0f);
  const int32_t b = TruncateToInt32(length * 100.0f);
  // A remainder by -1 is 0 (INT32_MIN % -1 traps).
  if (b == 0 || b == -1) return 0.0f;
  return static_cast<float>(a % b) * 0.01f;
}

int64_t EffectStream::ComputeFlares(const float modelView[16], ImmediateSink& sink) {
  Spatial* owner = GetOwner();
  if (!owner || !HasDrawableLength()) return 0;
  const FacingFrame frame = CameraFacingFrame(modelView, false, angle);
  const float hx = sizeX * 0.5f, hy = sizeY * 0.5f;

  OstiController* perFlare[5];
  // The five ids from PARAM_FLARE_WIDTH to PARAM_ALPHA must stay consecutive in the enum, since
  // they are reached by adding k.
  for (int k = 0; k < 5; ++k) perFlare[k] = FindOstiController(PARAM_FLARE_WIDTH + k);

  ColorRGB base(1.0f, 1.0f, 1.0f);
  if (SmartPointer<RenderState> state = owner->FindRenderState(RenderState::MATERIAL))
    base = static_cast<MaterialState*>(state.Get())->diffuse;

  // Each flare takes exactly three numbers from here on, for ox, oz and u in that order, so one
  // more call in the loop would change the layout of the flares after it.
  EffectSrand(static_cast<uint32_t>(m_seed));
  // Scaled into model units in a copy: the table itself never changes.
  float offsets[THREAD_TABLE_SIZE][3];
  // With radius 10, the first thread's -4 becomes -0.4.
  for (int j = 0; j < THREAD_TABLE_SIZE; ++j)
    for (int k = 0; k < 3; ++k) offsets[j][k] = THREAD_OFFSETS[j][k] * radius * 0.01f;

  const float w = timeScale * m_time + timeShift;
  int64_t drawn = 0;
  // Without the test of flares, a count of 0 would leave drawn at 0 and a huge thread count would
  // loop for nothing.
  for (int32_t j = 0; flares > 0 && j < threads && drawn < MAX_FLARES_DRAWN; ++j) {
    const float* t = j < THREAD_TABLE_SIZE ? offsets[j] : nullptr;
    const Vector3 threadOffset = t ? Vector3(t[0], t[1], t[2]) : Vector3(0, 0, 0);
    for (int32_t i = 0; i < flares && drawn < MAX_FLARES_DRAWN; ++i, ++drawn) {
      // Maps 0 to -radius and 32767 to +radius.
      float ox = EffectRand() * 2.0f * radius / 32767.0f - radius;
      float oz = EffectRand() * 2.0f * radius / 32767.0f - radius;
      const float u = EffectRand() * length / 32767.0f;
      ox += std::sin(u + w);
      // Consecutive flares are half a turn apart here, so neighbours swing in opposite directions.
      oz += std::cos(static_cast<float>(i) * 3.1415927f + w);
      const float d = FlareDistance(u, speed, w, length);
      float life = d / length;
      life = life > 0.0f ? std::min(life, 1.0f) : 0.0f;  // NaN gives 0 too
      // The controllers change the size, spread, colour and alpha fields, so they must run before
      // the lines below read them. With controller times from 0 to 2 and a life of 0.25, they run
      // at 0.5.
      for (OstiController* c : perFlare)
        if (c) c->Update(c->GetMinTime() + (c->GetMaxTime() - c->GetMinTime()) * life);

      const Vector3 centre(ox * spread + threadOffset.x, oz * spread + threadOffset.y, d + threadOffset.z);
      sink.Normal(frame.facing);
      sink.Color(base.r * color.r, base.g * color.g, base.b * color.b, alpha);
      Vector3 corners[4];
      FacingQuadCorners(frame, centre, hx * flareWidth, hy * flareHeight, corners);
      for (int k = 0; k < 4; ++k) {
        sink.TexCoord(FACING_QUAD_TEXCOORDS[k][0], FACING_QUAD_TEXCOORDS[k][1]);
        sink.Vertex(corners[k]);
      }
    }
  }
  return drawn;
}

bool EffectStream::Draw() {
  Spatial* owner = GetOwner();
  if (!owner || !owner->IsDerivedFrom(Spatial::TYPE) || !HasDrawableLength()) return false;
  // The checks above return before this push, so push and pop stay paired. The lighting group also
  // covers the colour-material mode set below.
  glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
  float modelView[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glBegin(GL_QUADS);
  GLImmediateSink sink;
  ComputeFlares(modelView, sink);
  glEnd();
  glPopAttrib();
  return true;
}

// Reads in the order Save writes. The seed is not in the record, so a loaded stream keeps the one
// from its construction.
void EffectStream::Load(Stream& stream, LinkRecord& record) {
  EffectState::Load(stream, record);
  stream.Read(flares);
  stream.Read(speed);
  stream.Read(sizeX);
  stream.Read(sizeY);
  stream.Read(length);
  stream.Read(radius);
  stream.Read(threads);
  stream.Read(angle);
  stream.Read(timeScale);
  stream.Read(timeShift);
  stream.Read(flareWidth);
  stream.Read(flareHeight);
  stream.Read(spread);
  stream.Read(color.r);
  stream.Read(color.g);
  stream.Read(color.b);
  stream.Read(alpha);
}

void EffectStream::Save(Stream& stream) const {
  EffectState::Save(stream);
  stream.Write(flares);
  stream.Write(speed);
  stream.Write(sizeX);
  stream.Write(sizeY);
  stream.Write(length);
  stream.Write(radius);
  stream.Write(threads);
  stream.Write(angle);
  stream.Write(timeScale);
  stream.Write(timeShift);
  stream.Write(flareWidth);
  stream.Write(flareHeight);
  stream.Write(spread);
  stream.Write(color.r);
  stream.Write(color.g);
  stream.Write(color.b);
  stream.Write(alpha);
}

// The collapsed form carries a callback that builds the full one; its qualified call bypasses
// virtual dispatch, so it yields this class's own part.
std::unique_ptr<StringTree> EffectStream::GetStringTree(bool expand) const {
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const EffectStream&>(o).EffectStream::GetStringTree(true); },
        EffectStream::TYPE);
  // Eleven lines: the title and the ten fields added below.
  auto tree = std::make_unique<StringTree>(11, 0, 1, 0);
  state_fields::Lines lines(*tree);
  lines.Add(StringTree::FormatTitle(EffectStream::TYPE, GetName()));
  lines.Add(StringTree::FormatInt(flares, "flares ="));
  lines.Add(StringTree::FormatFloat(speed, "speed ="));
  lines.Add(StringTree::FormatFloat(sizeX, "size x ="));
  lines.Add(StringTree::FormatFloat(sizeY, "size y ="));
  lines.Add(StringTree::FormatFloat(length, "length ="));
  lines.Add(StringTree::FormatFloat(radius, "radius ="));
  lines.Add(StringTree::FormatInt(threads, "threads ="));
  lines.Add(StringTree::FormatFloat(angle, "angle ="));
  lines.Add(StringTree::FormatFloat(timeScale, "time scale ="));
  lines.Add(StringTree::FormatFloat(timeShift, "time shift ="));
  tree->SetChild(0, EffectState::GetStringTree(false));
  return tree;
}

int EffectStream::GetMemoryUsed() const {
  return EffectState::GetMemoryUsed() - static_cast<int>(sizeof(EffectState)) + static_cast<int>(sizeof(EffectStream));
}

// Seventeen values of four bytes: 13 single fields, three colour parts and alpha.
int EffectStream::GetDiskUsed() const { return EffectState::GetDiskUsed() + 68; }
