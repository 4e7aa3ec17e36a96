#pragma once
// Runs one open or close animation of one dialog: at construction the
// animators build one transition controller per element (or one for the whole
// dialog) and attach it to the element's scene node, so the scene's controller
// update moves the nodes. The dialog owns its animator; its stack asks every
// frame whether it has finished and then deletes it, which detaches the
// controllers (the nodes keep the last transform they were given).
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/objects/RttiObject.h"

#include <cstdint>

namespace Ro3 {

class GuiDialog;
class GuiElement;
class KeyframeController;
struct GuiTransitionFrame;

class GuiAnimator : public RttiObject {
    RO3_DECLARE_RTTI
public:
    GuiAnimator(GuiDialog* dialog, double startTime, double duration);
    ~GuiAnimator() override;
    GuiAnimator(const GuiAnimator&) = delete;
    GuiAnimator& operator=(const GuiAnimator&) = delete;

    // No behaviour of its own.
    virtual void ReservedHook(int32_t value);
    // Sets up the dialog itself and then each of its elements (hidden ones
    // included) in tree order, stopping at the first that refuses.
    virtual void Attach();
    // Builds, attaches and records the element's controller; the base has none
    // to build and refuses.
    virtual bool SetupElement(GuiElement* element);
    // True; the controllers move the nodes on their own.
    virtual bool Update(double time);
    // True once the time is strictly past start + duration.
    virtual bool IsFinished(double time);
    // Moves the finish time only: controllers already built keep their timing.
    virtual void SetStartTime(double time);

    GuiDialog* GetDialog() const { return mDialog; }
    double GetStartTime() const { return mStartTime; }
    double GetDuration() const { return mDuration; }
    int32_t GetControllerCount() const { return mControllers.GetQuantity(); }
    KeyframeController* GetController(int32_t index) const;
    GuiElement* GetElement(int32_t index) const;

    // The element's position and size and its node's scale, as controllers take them.
    static GuiTransitionFrame FrameOf(const GuiElement* element);

protected:
    // Attaches the controller to the element's node and records both; false
    // (the controller dropped) only for a null element.
    bool AddController(GuiElement* element, KeyframeController* controller);

private:
    GuiDialog* mDialog;
    double mStartTime;
    double mDuration;
    Array<Ptr<KeyframeController>> mControllers;
    Array<GuiElement*> mElements;
};

} // namespace Ro3
