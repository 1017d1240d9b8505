#pragma once
// The base of every controller: an object that changes its target over time. Controllers
// of one target form a chain through their next links, headed by the target's first
// controller (Object::AttachController / DetachController).

#include "engine/core/Object.hpp"

class Controller : public Object {
  ENGINE_DECLARE_CLASS

 public:
  ~Controller() override;

  // Stores the driven object; no reference is taken.
  virtual void SetTarget(Object* target);
  // Evaluates the controller at `time` (seconds) and writes its target.
  virtual bool Update(float time) = 0;

  Object* GetTarget() const { return m_target; }
  Controller* GetNext() const { return m_next; }
  void SetNext(Controller* next) { m_next = next; }

 protected:
  Controller();

  Object* m_target = nullptr;
  SmartPointer<Controller> m_next;
};
