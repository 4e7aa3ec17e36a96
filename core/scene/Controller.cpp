#include "core/scene/Controller.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Controller, "Ro3.Controller", SceneObject);

Controller::Controller() : mObject(nullptr) {}

Controller::~Controller() = default;

void Controller::SetObject(SceneObject* object) { mObject = object; }

} // namespace Ro3
