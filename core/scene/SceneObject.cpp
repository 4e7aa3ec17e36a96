/*
 * Keeps two lists: the controllers this object holds by counted reference, and plain pointers to
 * the controllers that drive it, held or not. Attaching and detaching call Controller::SetObject,
 * whose base version calls back into AddDriver or RemoveDriver, so the second list follows the
 * links. Loading takes two steps: Load queues the controller ids and remembers how many, then Link
 * takes that many back and attaches what they resolve to.
 */
#include "core/scene/SceneObject.h"

#include "core/objects/Stream.h"
#include "core/scene/Controller.h"
#include "core/system/Log.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SceneObject, "Ro3.SceneObject", Object);
RO3_REGISTER_FACTORY(SceneObject);

namespace {
// One list entry (controller and link) of the 32-bit layout the figures count.
const int32_t kControllerEntryBytes = 8;
} // namespace

SceneObject::SceneObject() : mControllers(0, 1), mControllersToLink(0) {}

SceneObject::~SceneObject()
{
    DetachAllControllers();
    // Detaching has already unlinked the held controllers through SetObject. What is left drives
    // this object without being held by it, and would keep a pointer to a destroyed object if it
    // were not told.
    ForgetDrivers();
}

void SceneObject::BreakLinks()
{
    Object::BreakLinks();
    DetachAllControllers();
    ForgetDrivers();
}

void SceneObject::OnControllerAttached() {}

void SceneObject::AddDriver(Controller* controller)
{
    // Made on first use and deleted again when it empties, so an object that nothing drives
    // carries just a null pointer.
    if (mDrivers == nullptr)
        mDrivers = new std::vector<Controller*>();
    // No search for duplicates is needed: BindObject returns early when the object is unchanged
    // and leaves the old object before it joins a new one.
    mDrivers->push_back(controller);
}

void SceneObject::RemoveDriver(Controller* controller)
{
    if (mDrivers == nullptr)
        return;
    for (size_t i = 0; i < mDrivers->size(); ++i) {
        // The last entry fills the gap, so the order is not kept: taking A out of A, B, C leaves
        // C, B.
        if ((*mDrivers)[i] == controller) {
            (*mDrivers)[i] = mDrivers->back();
            mDrivers->pop_back();
            break;
        }
    }
    if (mDrivers->empty()) {
        delete mDrivers;
        mDrivers = nullptr;
    }
}

void SceneObject::ForgetDrivers()
{
    // The list is taken off the object before the walk, and ForgetObject clears the link without
    // calling RemoveDriver, so the vector does not change while it is walked.
    std::vector<Controller*>* drivers = mDrivers;
    mDrivers = nullptr;
    if (drivers == nullptr)
        return;
    for (Controller* controller : *drivers)
        controller->ForgetObject();
    delete drivers;
}

void SceneObject::AttachController(Controller* controller)
{
    if (controller == nullptr || IsDerived(Controller::TYPE))
        return;
    for (const Ptr<Controller>& attached : mControllers)
        if (attached.Get() == controller)
            return;
    // Runs before the list changes, so a SetObject override does not yet find the controller among
    // the attached ones.
    controller->SetObject(this);
    // Makes room at the front, moving from the back so that no entry is overwritten: with A, B
    // attached, B moves to slot 2, A to slot 1, and the new C takes slot 0.
    mControllers.Append(Ptr<Controller>());
    for (int32_t i = mControllers.GetQuantity() - 1; i > 0; --i)
        mControllers[i] = std::move(mControllers[i - 1]);
    mControllers[0] = controller;
    OnControllerAttached();
}

void SceneObject::DetachController(Controller* controller)
{
    for (int32_t i = 0; i < mControllers.GetQuantity(); ++i) {
        if (mControllers[i].Get() == controller) {
            // Held until it has been told: the entry may be its last reference.
            Ptr<Controller> held(mControllers[i]);
            mControllers.RemoveAt(i);
            held->SetObject(nullptr);
            return;
        }
    }
}

void SceneObject::DetachAllControllers()
{
    // Takes the front entry until none is left instead of counting an index, so it still empties
    // the list if a SetObject override detaches others.
    while (mControllers.GetQuantity() > 0) {
        Ptr<Controller> held(mControllers[0]);
        mControllers.RemoveAt(0);
        if (held)
            held->SetObject(nullptr);
    }
}

Controller* SceneObject::GetController(int32_t index) const
{
    if (index >= mControllers.GetQuantity())
        return nullptr;
    return mControllers[index < 0 ? 0 : index].Get();
}

bool SceneObject::UpdateControllers(double appTime)
{
    bool updated = false;
    // The quantity is read anew on each turn, so a hook that shortens the list cannot lead the
    // index past its end.
    for (int32_t i = 0; i < mControllers.GetQuantity(); ++i) {
        const Ptr<Controller> held(mControllers[i]);
        if (held->Update(appTime))
            updated = true;
    }
    return updated;
}

bool SceneObject::PreDrawControllers(Camera* camera)
{
    bool ran = false;
    for (int32_t i = 0; i < mControllers.GetQuantity(); ++i) {
        const Ptr<Controller> held(mControllers[i]);
        // The base hook answers whether the controller is active, so inactive ones that keep it do
        // not make the result true.
        if (held->PreDraw(camera))
            ran = true;
    }
    return ran;
}

bool SceneObject::NotifyControllersVisible(Camera* camera)
{
    bool ran = false;
    for (int32_t i = 0; i < mControllers.GetQuantity(); ++i) {
        const Ptr<Controller> held(mControllers[i]);
        if (held->OnVisible(camera))
            ran = true;
    }
    return ran;
}

Object* SceneObject::GetObjectByName(const String& name)
{
    Object* found = Object::GetObjectByName(name);
    // The walk ends at the first hit, so of two attached controllers with the same name the one
    // attached later is found.
    for (int32_t i = 0; found == nullptr && i < mControllers.GetQuantity(); ++i)
        found = mControllers[i]->GetObjectByName(name);
    return found;
}

void SceneObject::GetAllObjectsByName(const String& name, Array<Object*>& objects)
{
    Object::GetAllObjectsByName(name, objects);
    for (int32_t i = 0; i < mControllers.GetQuantity(); ++i)
        mControllers[i]->GetAllObjectsByName(name, objects);
}

void SceneObject::Load(Stream& stream, StreamLink& link)
{
    Object::Load(stream, link);
    // Cleared before the early returns, so that a Link after a load that stopped here asks for no
    // references.
    mControllersToLink = 0;
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    int32_t count = 0;
    stream.Read4(count);
    // Each controller is one 4-byte reference.
    if (count < 0 || static_cast<int64_t>(count) * 4 > stream.GetRemaining()) {
        LogError("SceneObject::Load: controller count %d does not fit into the %d bytes left", count,
                 stream.GetRemaining());
        stream.FailLoad();
        return;
    }
    // Link takes the ids back in this order, after those of the Object part and before those a
    // subclass adds in its own Load.
    for (int32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        stream.Read4(id);
        link.Add(id);
    }
    mControllersToLink = count;
}

void SceneObject::Link(Stream& stream, StreamLink& link)
{
    Object::Link(stream, link);
    // All references are fetched before any is attached, because fetching follows the saved order
    // and attaching the reverse: for a saved A, B, C the calls attach C, B, A and the list reads
    // A, B, C again.
    Array<Ptr<Controller>> linked(0, 1);
    for (int32_t i = 0; i < mControllersToLink; ++i) {
        Ptr<Controller> controller;
        link.LinkNext(stream, controller);
        // A reference that gives null is dropped from the list but still counts as one of the
        // queued ids.
        if (controller)
            linked.Append(controller);
    }
    mControllersToLink = 0;
    // Attaching puts each at the front, so the last saved goes first.
    for (int32_t i = linked.GetQuantity() - 1; i >= 0; --i)
        AttachController(linked[i]);
}

bool SceneObject::Register(Stream& stream, Object* owner, const char* referenceText)
{
    // A controller registers the object it drives in turn, so the two lead to each other; stopping
    // when the registration is not new ends that circle.
    if (!Object::Register(stream, owner, referenceText))
        return false;
    for (int32_t i = 0; i < mControllers.GetQuantity(); ++i)
        stream.RegisterReference(mControllers[i].Get(), this, referenceText);
    return true;
}

void SceneObject::Save(Stream& stream)
{
    Object::Save(stream);
    stream.Write4(mControllers.GetQuantity());
    for (int32_t i = 0; i < mControllers.GetQuantity(); ++i)
        stream.WritePointer(mControllers[i].Get());
}

int32_t SceneObject::GetMemoryUsed() const
{
    // The list of drivers is not part of this figure.
    return Object::GetMemoryUsed() + kControllerEntryBytes * mControllers.GetQuantity();
}

int32_t SceneObject::GetDiskUsed(const Stream& stream) const
{
    // The count takes 4 bytes and each reference 4 more, so three controllers add 16.
    return Object::GetDiskUsed(stream) + 4 + 4 * mControllers.GetQuantity();
}

} // namespace Ro3
