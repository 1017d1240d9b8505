#include "engine/core/Controller.hpp"

ENGINE_IMPLEMENT_ABSTRACT_CLASS(Controller, Object)

Controller::Controller() = default;
Controller::~Controller() = default;

void Controller::SetTarget(Object* target) { m_target = target; }
