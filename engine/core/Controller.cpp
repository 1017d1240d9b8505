/*
 * Holds what controllers share: the mapping from application time to control time, the links to a
 * target and a next controller, and their storage. Loading takes two passes: Load reads the
 * settings and leaves the link ids in the record, then Link turns those ids into pointers in the
 * same order. Register and the name searches recurse along the next links, so the chain must end
 * in null.
 */
#include "engine/core/Controller.hpp"

#include <cmath>
#include <cstring>

#include "engine/core/Stream.hpp"
#include "engine/core/StringTree.hpp"

ENGINE_IMPLEMENT_ABSTRACT_CLASS(Controller, Object)

Controller::Controller() = default;
Controller::~Controller() = default;

void Controller::SetTarget(Object* target) { m_target = target; }

float Controller::MapToControlTime(float time) const {
  float t = time * m_frequency + m_phase;
  if (m_repeat == RT_CLAMP) {
    if (t < m_minTime) return m_minTime;
    if (t > m_maxTime) return m_maxTime;
    return t;
  }
  float range = m_maxTime - m_minTime;
  // An empty or reversed range, or a NaN one, would break the division below, so it gives the
  // minimum time.
  if (!(range > 0.0f)) return m_minTime;
  // With range 2 to 6, t = 9 gives m = 1.75, k = 1 and f = 0.75: wrapping returns 5, cycling 3.
  // For t = -1, floor gives k = -1 and f = 0.25, so wrapping returns 3 and cycling 5.
  float m = (t - m_minTime) / range;
  float k = std::floor(m);
  float f = m - k;
  if (m_repeat == RT_WRAP) return m_minTime + f * range;
  // CYCLE: odd passes (negative ones too, by parity) run the range backwards.
  bool odd = std::fmod(k, 2.0f) != 0.0f;
  return odd ? m_maxTime - f * range : m_minTime + f * range;
}

// ---- stream ----

void Controller::Load(Stream& stream, LinkRecord& record) {
  Object::Load(stream, record);
  stream.Read(m_repeat);
  stream.Read(m_minTime);
  stream.Read(m_maxTime);
  stream.Read(m_phase);
  stream.Read(m_frequency);
  stream.Read(m_mode);
  // Link must resolve the ids in this order, target before next, after the base class has taken
  // its own.
  stream.ReadLinkId(record);  // target
  stream.ReadLinkId(record);  // next
}

void Controller::Link(Stream& stream, LinkRecord& record) {
  Object::Link(stream, record);
  m_target = stream.ResolveLink<Object>(record);
  Controller* next = stream.ResolveLink<Controller>(record);
  // A next link that leads back to this controller is dropped, since a ring would keep the
  // recursive walks from ending.
  m_next = next && !Reaches(next, this) ? next : nullptr;
}

bool Controller::Register(Stream& stream) {
  // The base decides first: on false, neither the target nor the next controller is visited.
  if (!Object::Register(stream)) return false;
  if (m_target) m_target->Register(stream);
  if (m_next) m_next->Register(stream);
  return true;
}

void Controller::Save(Stream& stream) const {
  Object::Save(stream);
  stream.Write(m_repeat);
  stream.Write(m_minTime);
  stream.Write(m_maxTime);
  stream.Write(m_phase);
  stream.Write(m_frequency);
  stream.Write(m_mode);
  stream.Write(stream.GetLinkId(m_target));
  stream.Write(stream.GetLinkId(m_next));
}

int Controller::GetMemoryUsed() const {
  return Object::GetMemoryUsed() - static_cast<int>(sizeof(Object)) + static_cast<int>(sizeof(Controller));
}

// Six 4-byte settings and two 4-byte link ids; keep this in step with Save and Load.
int Controller::GetDiskUsed() const { return Object::GetDiskUsed() + 32; }

void Controller::GetCountedLinks(std::vector<Object*>& links) const {
  Object::GetCountedLinks(links);
  if (m_next) links.push_back(m_next);
}

// ---- names ----

Object* Controller::GetObjectByName(const char* name) {
  // The first match wins, in the order self, target, rest of the chain.
  if (Object* found = Object::GetObjectByName(name)) return found;
  if (m_target)
    if (Object* found = m_target->GetObjectByName(name)) return found;
  return m_next ? m_next->GetObjectByName(name) : nullptr;
}

void Controller::GetAllObjectsByName(const char* name, std::vector<Object*>& objects) {
  Object::GetAllObjectsByName(name, objects);
  if (m_target) m_target->GetAllObjectsByName(name, objects);
  if (m_next) m_next->GetAllObjectsByName(name, objects);
}

// ---- inspection ----

std::unique_ptr<StringTree> Controller::GetStringTree(bool expand) const {
  // The collapsed node builds its content on demand. The qualified call avoids virtual dispatch,
  // so the node shows this class's part and not a derived class's tree.
  if (!expand)
    return std::make_unique<StringTree>(
        *this, [](const Object& o) { return static_cast<const Controller&>(o).Controller::GetStringTree(true); },
        Controller::TYPE);
  // Both tables are indexed by the stored value, so their order must follow the enums.
  static const char* const MODES[] = {"PREPROCESS", "TRANSFORM", "POSTPROCESS"};
  static const char* const REPEATS[] = {"CLAMP", "WRAP", "CYCLE"};
  auto tree = std::make_unique<StringTree>(7, 0, 1, 0);
  tree->SetString(0, StringTree::FormatTitle(Controller::TYPE, GetName()));
  tree->SetString(1, StringTree::FormatFloat(m_minTime, "min time ="));
  tree->SetString(2, StringTree::FormatFloat(m_maxTime, "max time ="));
  tree->SetString(3, StringTree::FormatFloat(m_phase, "phase ="));
  tree->SetString(4, StringTree::FormatFloat(m_frequency, "frequency ="));
  tree->SetString(5, StringTree::FormatEnum(m_mode, MODES, 3, "mode ="));
  tree->SetString(6, StringTree::FormatEnum(m_repeat, REPEATS, 3, "repeat ="));
  tree->SetChild(0, Object::GetStringTree(false));
  return tree;
}
