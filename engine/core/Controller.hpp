#pragma once
// The base of every controller: an object that changes its target over time. It maps the
// application's time to its own control time through a frequency, a phase and a repeat
// rule between a minimum and a maximum time. Controllers of one target form a chain
// through their next links, headed by the target's first controller
// (Object::AttachController / DetachController).

#include "engine/core/Object.hpp"

class Controller : public Object {
  ENGINE_DECLARE_CLASS

 public:
  enum RepeatType : int32_t { RT_CLAMP = 0, RT_WRAP = 1, RT_CYCLE = 2 };
  // When a spatial runs the controller during its update.
  enum ModeType : int32_t { CM_PREPROCESS = 0, CM_TRANSFORM = 1, CM_POSTPROCESS = 2 };

  ~Controller() override;

  // Stores the driven object; no reference is taken.
  virtual void SetTarget(Object* target);
  // Evaluates the controller at `time` (seconds) and writes its target.
  virtual bool Update(float time) = 0;

  // Stream part after the Object part: repeat, min time, max time, phase, frequency, mode,
  // target link id, next link id (32 bytes). `active` is not stored.
  void Load(Stream& stream, LinkRecord& record) override;
  void Link(Stream& stream, LinkRecord& record) override;
  bool Register(Stream& stream) override;
  void Save(Stream& stream) const override;
  int GetMemoryUsed() const override;
  int GetDiskUsed() const override;
  std::unique_ptr<StringTree> GetStringTree(bool expand) const override;
  Object* GetObjectByName(const char* name) override;
  void GetAllObjectsByName(const char* name, std::vector<Object*>& objects) override;
  void GetCountedLinks(std::vector<Object*>& links) const override;

  // The control time of application time `time`, in single precision: scaled by the
  // frequency, shifted by the phase, then clamped, wrapped or cycled into [min, max].
  float MapToControlTime(float time) const;

  Object* GetTarget() const { return m_target; }
  Controller* GetNext() const { return m_next; }
  void SetNext(Controller* next) { m_next = next; }

  int32_t GetRepeat() const { return m_repeat; }
  void SetRepeat(int32_t repeat) { m_repeat = repeat; }
  float GetMinTime() const { return m_minTime; }
  void SetMinTime(float time) { m_minTime = time; }
  float GetMaxTime() const { return m_maxTime; }
  void SetMaxTime(float time) { m_maxTime = time; }
  float GetPhase() const { return m_phase; }
  void SetPhase(float phase) { m_phase = phase; }
  float GetFrequency() const { return m_frequency; }
  void SetFrequency(float frequency) { m_frequency = frequency; }
  bool GetActive() const { return m_active; }
  void SetActive(bool active) { m_active = active; }
  int32_t GetMode() const { return m_mode; }
  void SetMode(int32_t mode) { m_mode = mode; }

 protected:
  Controller();

  int32_t m_repeat = RT_CLAMP;
  float m_minTime = 0.0f;
  float m_maxTime = 0.0f;
  float m_phase = 0.0f;
  float m_frequency = 1.0f;
  Object* m_target = nullptr;
  SmartPointer<Controller> m_next;
  bool m_active = true;
  int32_t m_mode = CM_TRANSFORM;
};
