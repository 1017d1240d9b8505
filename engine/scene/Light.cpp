/*
 * Holds what the concrete lights share: parameters, the common stream part, tree text and the
 * geometry of aiming. A target node's matrix goes through AimFromTargetMatrix, which stores the
 * target point; the light's own matrix goes through PlaceFromFrameMatrix, which reads that point
 * back for a TARGET light, so the target has to be updated first for the direction to be current.
 * Load, Save and GetDiskUsed describe one byte layout and must change together.
 */
#include "engine/scene/Light.hpp"

#include <cstdio>

#include "engine/core/Controller.hpp"
#include "engine/core/Quaternion.hpp"
#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_ABSTRACT_CLASS(Light, Object)

namespace {

void ReadColor(Stream& stream, ColorRGB& c) {
  stream.Read(c.r);
  stream.Read(c.g);
  stream.Read(c.b);
}

void WriteColor(Stream& stream, const ColorRGB& c) {
  stream.Write(c.r);
  stream.Write(c.g);
  stream.Write(c.b);
}

}  // namespace

Light::Light() {
  AddParam(PARAM_AMBIENT, &ambient);
  AddParam(PARAM_DIFFUSE, &diffuse);
  AddParam(PARAM_SPECULAR, &specular);
  AddParam(PARAM_ATTENUATION_CONSTANT, &attenuationConstant);
  AddParam(PARAM_ATTENUATION_LINEAR, &attenuationLinear);
  AddParam(PARAM_ATTENUATION_QUADRATIC, &attenuationQuadratic);
  AddParam(PARAM_INTENSITY, &intensity);
  AddParam(PARAM_ATTENUATE, &attenuate);
  AddParam(PARAM_ON, &on);
  AddParam(PARAM_SPECULAR_AFTER_TEXTURE, &specularAfterTexture);
}

Light::~Light() = default;

void Light::UpdateControllers(float time) {
  // The next link is read after Update returns, so a controller must still exist and be linked by
  // then. The result of Update is ignored.
  for (Controller* c = GetFirstController(); c; c = c->GetNext()) c->Update(time);
}

// Builds a frame from up and f, the unit vector opposite to d, and rotates d within it, so the
// result keeps the length of d and is not normalised. Up must not be parallel to d, because side
// comes from their cross product.
Vector3 Light::AimDirection(const Vector3& d, const Vector3& up, uint8_t viewAxis, bool viewFlip, float rollDegrees) {
  Vector3 f = -d;
  f.NormalizeWithTolerance(1e-6f);
  Vector3 u = up;
  u.NormalizeWithTolerance(1e-6f);
  Vector3 side = u.UnitCross(f);
  Vector3 trueUp = f.UnitCross(side);

  const float quarter = 90.0f * Math::DEG_TO_RAD;
  const float half = 180.0f * Math::DEG_TO_RAD;
  Quaternion q(1, 0, 0, 0);
  float sign = 1.0f;
  Quaternion turn;
  switch (viewAxis) {
    case 0:
      q.FromAngleAxis(viewFlip ? quarter : -quarter, trueUp);
      sign = viewFlip ? -1.0f : 1.0f;
      break;
    case 1:
      q.FromAngleAxis(quarter, side);
      if (viewFlip) {
        // The product applies q first. That has already brought d onto the line of trueUp, so the
        // half turn about trueUp leaves the direction alone and the flip shows only in the sign of
        // the roll.
        q = turn.FromAngleAxis(half, trueUp) * q;
        sign = -1.0f;
      }
      break;
    case 2:
      if (viewFlip) {
        q.FromAngleAxis(half, trueUp);
        sign = -1.0f;
      }
      break;
    default:  // no defined turn: as axis 2 without flip
      break;
  }
  Quaternion roll;
  // With axis 2 the direction lies along f and the roll does not change it; with axes 0 and 1 it
  // is perpendicular to f and swings round it.
  roll.FromAngleAxis(sign * rollDegrees * Math::DEG_TO_RAD, f);
  Vector3 direction = q.ToRotationMatrix() * d;
  return roll.ToRotationMatrix() * direction;
}

void Light::AimFromTargetMatrix(const Matrix4& world, const Vector3& location, Vector3& direction, uint8_t viewAxis,
                                bool viewFlip, bool inheritUp, float rollDegrees) {
  // Stored for a FREE light too, so a later switch to TARGET finds the last point.
  m_targetLocation = {world(0, 3), world(1, 3), world(2, 3)};
  if (m_type != LT_TARGET) return;
  Vector3 up = inheritUp ? Vector3(world(0, 2), world(1, 2), world(2, 2)) : Vector3::UNIT_Z;
  direction = AimDirection(m_targetLocation - location, up, viewAxis, viewFlip, rollDegrees);
}

// A TARGET light gets the plain difference to the stored point, without view axis, flip or roll:
// location (1, 2, 3) and target (1, 2, 0) give (0, 0, -3).
void Light::PlaceFromFrameMatrix(const Matrix4& world, Vector3& location, Vector3& direction) const {
  location = {world(0, 3), world(1, 3), world(2, 3)};
  if (m_type == LT_TARGET)
    direction = m_targetLocation - location;
  else
    direction = -Vector3(world(0, 2), world(1, 2), world(2, 2));
}

void Light::SetAimLines(StringTree& tree, int line, uint8_t viewAxis, bool viewFlip, bool inheritUp) {
  tree.SetString(line, StringTree::FormatInt(viewAxis, "view axis ="));
  tree.SetString(line + 1, StringTree::FormatBool(viewFlip, "view flip ="));
  tree.SetString(line + 2, StringTree::FormatBool(inheritUp, "inherit target's up vector="));
}

// ---- stream ----

void Light::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  ReadColor(stream, ambient);
  ReadColor(stream, diffuse);
  ReadColor(stream, specular);
  stream.Read(attenuationConstant);
  stream.Read(attenuationLinear);
  stream.Read(attenuationQuadratic);
  stream.Read(intensity);
  stream.Read(attenuate);
  stream.Read(on);
  stream.Read(specularAfterTexture);
  stream.Read(m_type);
  stream.Read(m_targetDistance);
}

void Light::Save(Stream& stream) const {
  Object::Save(stream);
  WriteColor(stream, ambient);
  WriteColor(stream, diffuse);
  WriteColor(stream, specular);
  stream.Write(attenuationConstant);
  stream.Write(attenuationLinear);
  stream.Write(attenuationQuadratic);
  stream.Write(intensity);
  stream.Write(attenuate);
  stream.Write(on);
  stream.Write(specularAfterTexture);
  stream.Write(m_type);
  stream.Write(m_targetDistance);
}

int Light::GetMemoryUsed() const {
  return Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(Light));
}

// Nine colour floats take 36 bytes, attenuation and intensity 16, the three flags 3, type and
// target distance 8: 63 in all.
int Light::GetDiskUsed() const { return Object::GetDiskUsed() + 63; }

std::unique_ptr<StringTree> Light::GetStringTree(bool expand) const {
  // The short form carries a function that builds the full tree on demand. Its qualified call
  // bypasses virtual dispatch, so expanding this node shows the Light part even when the object is
  // of a derived class.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const Light&>(o).Light::GetStringTree(true); }, Light::TYPE);
  static const char* const TYPES[] = {"FREE", "TARGET"};
  auto tree = std::make_unique<StringTree>(10, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(Light::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatEnum(m_type, TYPES, 2, "type ="));
  tree->SetString(2, StringTree::FormatBool(on, "light on ="));
  tree->SetString(3, StringTree::FormatFloat(intensity, "intensity ="));
  tree->SetString(4, StringTree::FormatColorRGB(ambient.r, ambient.g, ambient.b, "ambient ="));
  tree->SetString(5, StringTree::FormatColorRGB(diffuse.r, diffuse.g, diffuse.b, "diffuse ="));
  tree->SetString(6, StringTree::FormatColorRGB(specular.r, specular.g, specular.b, "specular ="));
  char text[160];
  // Very large factors can print to more than 159 characters; snprintf then cuts the text to fit.
  std::snprintf(text, sizeof text, "constant: %f, linear: %f, quadratic: %f", static_cast<double>(attenuationConstant),
                static_cast<double>(attenuationLinear), static_cast<double>(attenuationQuadratic));
  tree->SetString(7, StringTree::FormatString(text, "attenuation ="));
  tree->SetString(8, StringTree::FormatBool(attenuate, "attenuate enabled ="));
  tree->SetString(9, StringTree::FormatBool(specularAfterTexture, "specular after texture ="));
  tree->SetChild(0, Object::GetStringTree(false));
  return tree;
}
