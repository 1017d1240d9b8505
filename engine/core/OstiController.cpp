#include "engine/core/OstiController.hpp"

ENGINE_IMPLEMENT_ABSTRACT_CLASS(OstiController, Controller)

OstiController::OstiController() = default;
