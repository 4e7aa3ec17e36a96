#pragma once
// The base of everything that drives a scene object over time. A scene object
// owns its attached controllers; a controller knows the object it drives through
// an uncounted link that only the object's attach and detach operations set.
// Abstract: no factory is registered under "Ro3.Controller".
#include "core/scene/SceneObject.h"

namespace Ro3 {

class Controller : public SceneObject {
    RO3_DECLARE_RTTI
public:
    Controller();
    ~Controller() override;

    // Called by SceneObject::AttachController with the owner and by the detach
    // operations with null; subclasses check or cache the object here.
    virtual void SetObject(SceneObject* object);
    SceneObject* GetObject() const { return mObject; }

private:
    SceneObject* mObject;
};

} // namespace Ro3
