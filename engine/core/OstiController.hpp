#pragma once
// The base of the controllers that evaluate the authoring system's keys for one numbered
// parameter of their target.

#include "engine/core/Controller.hpp"

class OstiController : public Controller {
  ENGINE_DECLARE_CLASS

 public:
  int32_t GetParamID() const { return m_paramID; }

 protected:
  OstiController();

  int32_t m_paramID = 0;
};
