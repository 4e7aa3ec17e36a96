#pragma once
// An object that can carry controllers: it holds each attached controller with
// one reference, the most recently attached first, and writes them into its
// object-file record as a count and one object reference each.
#include "core/containers/Array.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class Camera;
class Controller;

class SceneObject : public Object {
    RO3_DECLARE_RTTI
public:
    SceneObject();
    // Detaches every controller first, then clears the link of every other
    // controller that still names this object as the one it drives.
    ~SceneObject() override;

    // Puts the controller at the front; nothing for null, for a controller that
    // is attached already, or when this object is itself a controller.
    void AttachController(Controller* controller);
    // Nothing when the controller is not attached.
    void DetachController(Controller* controller);
    void DetachAllControllers();
    int32_t GetControllerQuantity() const { return mControllers.GetQuantity(); }
    // 0 is the front; null at or past the end; a negative index gives the front.
    Controller* GetController(int32_t index) const;

    // Each runs the hook of every controller in list order, none skipped, and
    // answers true when at least one hook did. A hook may detach controllers:
    // each is held while it runs, and the walk goes on over what is left.
    // Update: the geometric update of the scene passes and other owners.
    bool UpdateControllers(double appTime);
    // PreDraw: the pre-draw pass, visible or not.
    bool PreDrawControllers(Camera* camera);
    // OnVisible: the draw pass, for an element that passed culling.
    bool NotifyControllersVisible(Camera* camera);

    // This object by the Object rule, else the first controller's answer.
    Object* GetObjectByName(const String& name) override;
    void GetAllObjectsByName(const String& name, Array<Object*>& objects) override;

    // Record after the Object part: int32 controller count, then one object
    // reference per controller, front first.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    // Registers the controllers with this object as owner when this registration was new.
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    // Detaches the controllers and clears the links of those that drive it.
    void BreakLinks() override;

protected:
    // Called after a controller was attached; the scene graph keeps track
    // of where controllers are.
    virtual void OnControllerAttached();

private:
    // A controller's uncounted link to the object it drives stays valid
    // because the object knows every controller that names it: attached or
    // not (a loaded controller may drive an object that does not hold it),
    // each is told when the object goes.
    friend class Controller;
    void AddDriver(Controller* controller);
    void RemoveDriver(Controller* controller);
    void ForgetDrivers();

    Array<Ptr<Controller>> mControllers;
    // The controllers whose driven object this is; null while there are none.
    std::vector<Controller*>* mDrivers = nullptr;
    // Controller references read by Load and not yet linked.
    int32_t mControllersToLink;
};

} // namespace Ro3
