#pragma once
// The base of everything that drives a scene object over time. A scene object
// owns its attached controllers; a controller knows the object it drives through
// an uncounted link, set by the object's attach and detach operations and by
// linking a loaded controller. The driven object clears the link when it goes,
// whether it holds the controller or not.
// The scene passes call three hooks: Update in the geometric update, PreDraw in
// the pre-draw pass and OnVisible when the driven element passed culling.
// Abstract: no factory is registered under "Ro3.Controller".
#include "core/scene/SceneObject.h"

#include <cstdint>

namespace Ro3 {

class Camera;

class Controller : public SceneObject {
    RO3_DECLARE_RTTI
public:
    // How controller time leaves [MinTime, MaxTime]; any other value cycles.
    enum : int32_t { RT_CLAMP = 0, RT_WRAP = 1, RT_CYCLE = 2 };

    // The application time that forces every active controller to run again
    // (minus the largest double).
    static constexpr double FORCE_UPDATE_TIME = -1.7976931348623157e308;
    static constexpr int32_t RECORD_BYTES = 41;

    Controller();
    // The driven object forgets this controller.
    ~Controller() override;

    // The once-per-time gate: false while inactive or when the time equals the
    // last one that passed; true (remembering the time) otherwise, and always
    // for FORCE_UPDATE_TIME. Subclasses call it first and work only on true.
    virtual bool Update(double appTime);
    // Both answer Active and do nothing else here.
    virtual bool PreDraw(Camera* camera);
    virtual bool OnVisible(Camera* camera);
    // Called by SceneObject::AttachController with the owner and by the detach
    // operations with null; subclasses check or cache the object here and
    // call this base, which keeps the link.
    virtual void SetObject(SceneObject* object);
    SceneObject* GetObject() const { return mObject; }

    // Application time to controller time: Frequency · t + Phase, brought into
    // [MinTime, MaxTime] by clamping, wrapping or cycling back and forth.
    double GetControlTime(double appTime) const;

    int32_t GetRepeatType() const { return mRepeatType; }
    void SetRepeatType(int32_t repeatType) { mRepeatType = repeatType; }
    double GetMinTime() const { return mMinTime; }
    void SetMinTime(double minTime) { mMinTime = minTime; }
    double GetMaxTime() const { return mMaxTime; }
    void SetMaxTime(double maxTime) { mMaxTime = maxTime; }
    double GetPhase() const { return mPhase; }
    void SetPhase(double phase) { mPhase = phase; }
    double GetFrequency() const { return mFrequency; }
    void SetFrequency(double frequency) { mFrequency = frequency; }
    bool IsActive() const { return mActive; }
    void SetActive(bool active) { mActive = active; }
    double GetLastApplicationTime() const { return mLastApplicationTime; }

    // Record after the scene-object part: int32 repeat type, the four doubles
    // MinTime, MaxTime, Phase and Frequency, Active as one byte, and the object
    // reference of the driven object (41 bytes). Link drives the stored object
    // (uncounted) whether it holds this controller or not; a stored null or
    // an object of another kind keeps what an owner's attach set.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    // Registers the driven object with this controller as owner when this
    // registration was new.
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    // Lets go of the driven object as well.
    void BreakLinks() override;

private:
    friend class SceneObject;
    // Moves the link, telling the old and the new object.
    void BindObject(SceneObject* object);
    // The driven object goes: the link is cleared without telling it.
    void ForgetObject() { mObject = nullptr; }

    int32_t mRepeatType;
    double mMinTime;
    double mMaxTime;
    double mPhase;
    double mFrequency;
    bool mActive;
    SceneObject* mObject;
    double mLastApplicationTime;
};

} // namespace Ro3
