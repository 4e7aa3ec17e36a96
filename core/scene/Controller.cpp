#include "core/scene/Controller.h"

#include "core/objects/Stream.h"

#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Controller, "Ro3.Controller", SceneObject);

namespace {
// The controller's own fields in the 32-bit layout the memory figures count.
const int32_t kControllerFieldBytes = 56;
} // namespace

Controller::Controller()
    : mRepeatType(RT_CLAMP), mMinTime(0.0), mMaxTime(0.0), mPhase(0.0), mFrequency(1.0), mActive(true),
      mObject(nullptr), mLastApplicationTime(0.0)
{
}

Controller::~Controller() { BindObject(nullptr); }

bool Controller::Update(double appTime)
{
    if (!mActive)
        return false;
    if (appTime == FORCE_UPDATE_TIME) {
        mLastApplicationTime = appTime;
        return true;
    }
    if (appTime == mLastApplicationTime)
        return false;
    mLastApplicationTime = appTime;
    return true;
}

bool Controller::PreDraw(Camera* /*camera*/) { return mActive; }

bool Controller::OnVisible(Camera* /*camera*/) { return mActive; }

void Controller::SetObject(SceneObject* object) { BindObject(object); }

void Controller::BindObject(SceneObject* object)
{
    if (object == mObject)
        return;
    if (mObject != nullptr)
        mObject->RemoveDriver(this);
    mObject = object;
    if (object != nullptr)
        object->AddDriver(this);
}

void Controller::BreakLinks()
{
    SceneObject::BreakLinks();
    SetObject(nullptr);
}

double Controller::GetControlTime(double appTime) const
{
    const double controlTime = mFrequency * appTime + mPhase;
    if (mRepeatType == RT_CLAMP) {
        if (controlTime < mMinTime)
            return mMinTime;
        if (controlTime > mMaxTime)
            return mMaxTime;
        return controlTime;
    }
    const double range = mMaxTime - mMinTime;
    if (!(range > 0.0))
        return mMinTime;
    const double multiples = (controlTime - mMinTime) / range;
    const double whole = std::floor(multiples);
    const double offset = (multiples - whole) * range;
    if (mRepeatType == RT_WRAP)
        return mMinTime + offset;
    // Odd periods run backwards; the remainder test counts negative odd
    // periods as odd too and needs no conversion to an integer type.
    if (std::fmod(whole, 2.0) != 0.0)
        return mMaxTime - offset;
    return mMinTime + offset;
}

void Controller::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(mRepeatType);
    stream.Read8(mMinTime);
    stream.Read8(mMaxTime);
    stream.Read8(mPhase);
    stream.Read8(mFrequency);
    stream.ReadBool(mActive);
    uint32_t id = 0;
    stream.Read4(id);
    link.Add(id);
}

void Controller::Link(Stream& stream, StreamLink& link)
{
    SceneObject::Link(stream, link);
    Object* target = stream.GetLinkedObject(link.GetNext());
    if (target != nullptr && !target->IsDerived(SceneObject::TYPE)) {
        LogErrorObjectType(target, SceneObject::TYPE);
        target = nullptr;
    }
    // The stored object is the one driven, held or not: the object knows its
    // drivers and clears the link when it goes. An owner linked before this
    // controller has attached it already, which a stored null leaves alone.
    if (target != nullptr)
        BindObject(static_cast<SceneObject*>(target));
}

bool Controller::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!SceneObject::Register(stream, owner, referenceText))
        return false;
    if (mObject != nullptr)
        stream.RegisterReference(mObject, this, referenceText);
    return true;
}

void Controller::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.Write4(mRepeatType);
    stream.Write8(mMinTime);
    stream.Write8(mMaxTime);
    stream.Write8(mPhase);
    stream.Write8(mFrequency);
    stream.WriteBool(mActive);
    stream.WritePointer(mObject);
}

int32_t Controller::GetMemoryUsed() const { return SceneObject::GetMemoryUsed() + kControllerFieldBytes; }

int32_t Controller::GetDiskUsed(const Stream& stream) const { return SceneObject::GetDiskUsed(stream) + RECORD_BYTES; }

} // namespace Ro3
