/*
 * Exercises a scene object's list of controllers and the controllers' own behaviour: time mapping,
 * the update gate, the driven-object link and the saved record. The small classes at the top stand
 * in for real controllers and scene objects, and the tests build graphs from them, run them or
 * pass them through a Stream. Two relations recur: an object holds its controllers by counted
 * reference, while a controller points back at its object without counting it. Stream tests go
 * through Load and then LinkOnly before they look at references, because the link step turns
 * stored ids into pointers.
 */
#include "core/scene/SceneObject.h"

#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "core/scene/Controller.h"
#include "support/LogCapture.h"
#include "support/ObjectFileBytes.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace SceneObjectTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

class TestController : public Controller {
    RO3_DECLARE_RTTI
public:
    explicit TestController(const char* name = "") { SetName(name); }
};
RO3_IMPLEMENT_RTTI(TestController, "Test.Controller", Controller);
// Loading creates objects by the type name in the file, so a class that goes through a Stream
// needs a factory. HookController has none because it is used only in memory.
RO3_REGISTER_FACTORY(TestController);

// Records the order in which the loops reach the hooks.
class HookController : public Controller {
    RO3_DECLARE_RTTI
public:
    HookController(const char* name, std::vector<std::string>* journal_, bool answer_)
        : journal(journal_), answer(answer_)
    {
        SetName(name);
    }
    bool Update(double) override { return Record("update"); }
    bool PreDraw(Camera*) override { return Record("predraw"); }
    bool OnVisible(Camera*) override { return Record("visible"); }

    // Not owned. The vector must outlive the controller, so the test declares the journal before
    // the object that holds the controllers.
    std::vector<std::string>* journal;
    bool answer;

private:
    // All three hooks share one answer, so a test can tell a loop's combined result from what a
    // single controller returned.
    bool Record(const char* hook)
    {
        journal->push_back(std::string(GetName().GetText()) + "." + hook);
        return answer;
    }
};
RO3_IMPLEMENT_RTTI(HookController, "Test.HookController", Controller);

// Two classes whose type names have the same length, so a saved file can be
// patched from one to the other: a scene object and a plain object.
class SceneThing : public SceneObject {
    RO3_DECLARE_RTTI
};
RO3_IMPLEMENT_RTTI(SceneThing, "Test.SceneThing", SceneObject);
RO3_REGISTER_FACTORY(SceneThing);
// Derives straight from Object, so a controller's stored link to it resolves to an object that
// exists but has the wrong type.
class PlainThing : public Object {
    RO3_DECLARE_RTTI
public:
    // Reads the 4 bytes a scene object without controllers adds.
    void Load(Stream& stream, StreamLink& link) override
    {
        Object::Load(stream, link);
        int32_t controllers = 0;
        // The count is dropped; what matters is that the bytes are consumed, so that the record
        // written for a SceneThing is read to its end.
        stream.Read4(controllers);
    }
};
RO3_IMPLEMENT_RTTI(PlainThing, "Test.PlainThing", Object);
RO3_REGISTER_FACTORY(PlainThing);

// Overwrites the first match in place. Equal lengths mean no later byte moves and stored lengths
// stay right: both type names used here have 15 characters.
void ReplaceText(std::vector<uint8_t>& bytes, const std::string& from, const std::string& to)
{
    ASSERT_EQ(from.size(), to.size());
    auto found = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    // A fatal assertion returns from this helper only; the calling test carries on with unpatched
    // bytes.
    ASSERT_NE(found, bytes.end()) << from;
    std::copy(to.begin(), to.end(), found);
}

} // namespace

TEST(SceneObject, AttachPutsAtTheFrontOnceAndSetsTheObject)
{
    Ptr<SceneObject> object(new SceneObject());
    Ptr<TestController> first(new TestController("first"));
    Ptr<TestController> second(new TestController("second"));
    object->AttachController(first);
    object->AttachController(second);
    // Attaching a controller already in the list neither adds it again nor moves it: the list
    // stays second, first. The null attach that follows is ignored.
    object->AttachController(first);
    object->AttachController(nullptr);
    ASSERT_EQ(object->GetControllerQuantity(), 2);
    EXPECT_EQ(object->GetController(0), second.Get());
    EXPECT_EQ(object->GetController(1), first.Get());
    // An index below zero answers the front controller, while one past the end answers null.
    EXPECT_EQ(object->GetController(-4), second.Get());
    EXPECT_EQ(object->GetController(2), nullptr);
    EXPECT_EQ(first->GetObject(), object.Get());
    // One reference is the local Ptr, the other the object's list.
    EXPECT_EQ(first->GetReferenceCount(), 2);

    // A controller carries no controllers.
    first->AttachController(second);
    EXPECT_EQ(first->GetControllerQuantity(), 0);
}

TEST(SceneObject, DetachTellsTheControllerAndReleasesIt)
{
    Ptr<SceneObject> object(new SceneObject());
    Ptr<TestController> kept(new TestController("kept"));
    object->AttachController(kept);
    // The list becomes the only holder of this controller, so it dies with the object, unlike the
    // one held by a local Ptr.
    object->AttachController(new TestController("owned"));
    object->DetachController(kept);
    EXPECT_EQ(kept->GetObject(), nullptr);
    EXPECT_EQ(kept->GetReferenceCount(), 1);
    EXPECT_EQ(object->GetControllerQuantity(), 1);
    // Detaching a controller that is no longer in the list changes nothing; the other one stays.
    object->DetachController(kept);
    EXPECT_EQ(object->GetControllerQuantity(), 1);

    // Counted while the object and both controllers are alive. Dropping the object destroys it and
    // the controller only it held, hence two fewer.
    const int32_t live = Object::GetLiveObjectCount();
    object->AttachController(kept);
    object = nullptr;
    // The destructor detached both: the held one survives unattached.
    EXPECT_EQ(Object::GetLiveObjectCount(), live - 2);
    EXPECT_EQ(kept->GetObject(), nullptr);
    EXPECT_EQ(kept->GetReferenceCount(), 1);
}

TEST(SceneObject, NameSearchesIncludeTheControllers)
{
    Ptr<SceneObject> object(new SceneObject());
    object->SetName("mesh");
    object->AttachController(new TestController("wave"));
    object->AttachController(new TestController("mesh"));
    // The object's own name is tested before its controllers, so it wins over the controller with
    // the same name. That controller was attached last and sits at index 0, with "wave" at index
    // 1.
    EXPECT_EQ(object->GetObjectByName("mesh"), object.Get());
    EXPECT_EQ(object->GetObjectByName("wave"), object->GetController(1));
    EXPECT_EQ(object->GetObjectByName("none"), nullptr);
    Array<Object*> found(0, 1);
    object->GetAllObjectsByName("mesh", found);
    // The search for all matches doesn't stop at the object itself: it comes first, followed by
    // the matching controller.
    ASSERT_EQ(found.GetQuantity(), 2);
    EXPECT_EQ(found[0], object.Get());
    EXPECT_EQ(found[1], object->GetController(0));
}

TEST(SceneObject, SizesCountTheControllers)
{
    Ptr<SceneObject> object(new SceneObject());
    Stream stream;
    const int32_t disk = object->GetDiskUsed(stream);
    const int32_t memory = object->GetMemoryUsed();
    object->AttachController(new TestController());
    object->AttachController(new TestController());
    // Each controller adds one 4-byte reference to the object's record, so two add 8. The count
    // word is already in the first figure, and the controllers' own records are not included.
    EXPECT_EQ(object->GetDiskUsed(stream), disk + 8);
    EXPECT_GT(object->GetMemoryUsed(), memory);
}

TEST(SceneObject, ControllersRoundTripInTheirListOrder)
{
    Ptr<SceneObject> object(new SceneObject());
    object->SetName("gate");
    // Attaching puts each one at the front, so adding c, b, a gives the list a, b, c. A loader
    // that attached the stored controllers one by one in file order would turn it round.
    object->AttachController(new TestController("c"));
    object->AttachController(new TestController("b"));
    object->AttachController(new TestController("a"));
    const std::vector<uint8_t> bytes = SaveOne(object);

    Stream stream;
    ASSERT_TRUE(stream.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    ASSERT_TRUE(stream.LinkOnly());
    ASSERT_EQ(stream.GetTopLevelQuantity(), 1);
    Object* top = stream.GetTopLevel(0);
    // The exact type check is what justifies the static_cast on the next line.
    ASSERT_TRUE(top->IsExactly(SceneObject::TYPE));
    SceneObject* loaded = static_cast<SceneObject*>(top);
    ASSERT_EQ(loaded->GetControllerQuantity(), 3);
    const char* names[] = {"a", "b", "c"};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(loaded->GetController(i)->GetName().GetText(), names[i]);
        // The back link must name the loaded object, whether it comes from the controller's record
        // or from the object's list.
        EXPECT_EQ(loaded->GetController(i)->GetObject(), loaded);
    }
}

TEST(SceneObject, ControllerCountBeyondTheDataFailsTheLoad)
{
    ObjectFileBytes file;
    file.Header(1, 10);
    file.I32(0);
    file.I32(0);
    file.I32(0);
    file.Str("Top Level");
    // Marks where the record begins; the id patched in below is computed from this position and
    // the record's end.
    const size_t start = file.Position();
    file.Str("Ro3.SceneObject");
    const size_t id = file.Pointer();
    file.Str("bad");
    // Claims five controllers, which need 20 bytes of references, but only one 4-byte word
    // follows. The count must be checked against the remaining data before it is used.
    file.I32(5);
    file.I32(0);
    // Has to come after the last field, since the id depends on where the record ends.
    file.Patch(id, file.RecordId(start, file.Position()));
    LogCapture log;
    Stream stream;
    EXPECT_FALSE(stream.Load(file.data.data(), static_cast<int32_t>(file.data.size())));
    EXPECT_TRUE(log.Contains(L"SceneObject::Load: controller count 5 does not fit"));
}

TEST(SceneObject, LoopsRunEveryControllerInListOrder)
{
    std::vector<std::string> journal;
    Ptr<SceneObject> object(new SceneObject());
    object->AttachController(new HookController("last", &journal, false));
    object->AttachController(new HookController("first", &journal, true));
    // The front controller answers true and the one after it false, so a true result shows that
    // the answers are combined by "or" and not taken from the last call. The journal shows that
    // the first true does not end the loop.
    EXPECT_TRUE(object->UpdateControllers(1.0));
    EXPECT_TRUE(object->PreDrawControllers(nullptr));
    EXPECT_TRUE(object->NotifyControllersVisible(nullptr));
    const std::vector<std::string> expected = {"first.update", "last.update",   "first.predraw",
                                               "last.predraw", "first.visible", "last.visible"};
    EXPECT_EQ(journal, expected);

    // None answering true gives false, and none is skipped.
    static_cast<HookController*>(object->GetController(0))->answer = false;
    journal.clear();
    EXPECT_FALSE(object->UpdateControllers(2.0));
    EXPECT_EQ(journal.size(), 2u);
    Ptr<SceneObject> bare(new SceneObject());
    // With no controllers there is no true answer to combine, so the result is false.
    EXPECT_FALSE(bare->UpdateControllers(1.0));
}

TEST(Controller, ControlTimeClampsWrapsAndCycles)
{
    struct Case {
        int32_t repeat;
        double minTime, maxTime, frequency, phase;
        double time;
        double expected;
    };
    // The input is first turned into frequency * time + phase, then brought into the range. Clamp
    // with frequency 2, phase 1 and time 1 gives 3, held at 2. Cycle with frequency 0.5, phase 1
    // and time 5 gives 3.5: that lies 1.5 into the odd period 1, which runs backwards, so 2 - 1.5
    // = 0.5. Wrap of -0.5 gives 1.5, not a negative remainder.
    const Case cases[] = {
        {Controller::RT_CLAMP, 0, 2, 1, 0, 3, 2},
        {Controller::RT_CLAMP, 0, 2, 1, 0, -1, 0},
        {Controller::RT_CLAMP, 0, 2, 1, 0, 1.25, 1.25},
        {Controller::RT_CLAMP, 0, 2, 2, 1, 1, 2},
        {Controller::RT_WRAP, 0, 2, 1, 0, 3, 1},
        {Controller::RT_WRAP, 0, 2, 1, 0, -0.5, 1.5},
        {Controller::RT_CYCLE, 0, 2, 1, 0, 3, 1},
        {Controller::RT_CYCLE, 0, 2, 1, 0, 5, 1},
        {Controller::RT_CYCLE, 0, 2, 1, 0, 4.5, 0.5},
        {Controller::RT_CYCLE, 0, 2, 1, 0, 2.5, 1.5},
        // A negative odd period runs backwards too.
        {Controller::RT_CYCLE, 0, 2, 1, 0, -0.5, 0.5},
        {Controller::RT_CYCLE, 0, 2, 0.5, 1, 5, 0.5},
        // Any other repeat type cycles.
        {7, 0, 2, 1, 0, 3, 1},
        // Equal ends give the start for wrap and cycle.
        {Controller::RT_WRAP, 1, 1, 1, 0, 3, 1},
        {Controller::RT_CYCLE, 1, 1, 1, 0, 3, 1},
        {Controller::RT_CYCLE, 3, 1, 1, 0, 7, 3},
    };
    for (const Case& c : cases) {
        Ptr<TestController> controller(new TestController());
        controller->SetRepeatType(c.repeat);
        controller->SetMinTime(c.minTime);
        controller->SetMaxTime(c.maxTime);
        controller->SetFrequency(c.frequency);
        controller->SetPhase(c.phase);
        EXPECT_DOUBLE_EQ(controller->GetControlTime(c.time), c.expected) << "repeat " << c.repeat << " time " << c.time;
    }
}

TEST(Controller, GateLetsEachTimeThroughOnceAndTheForcedTimeAlways)
{
    Ptr<TestController> controller(new TestController());
    EXPECT_TRUE(controller->Update(1.5));
    EXPECT_FALSE(controller->Update(1.5));
    EXPECT_DOUBLE_EQ(controller->GetLastApplicationTime(), 1.5);
    // An earlier time passes too: the gate compares for a different time, not a later one.
    EXPECT_TRUE(controller->Update(1.0));
    EXPECT_TRUE(controller->Update(Controller::FORCE_UPDATE_TIME));
    EXPECT_TRUE(controller->Update(Controller::FORCE_UPDATE_TIME));
    // The forced time is itself stored as the last application time, yet it passes again. It is
    // the lowest finite double.
    EXPECT_EQ(controller->GetLastApplicationTime(), -1.7976931348623157e308);
    EXPECT_TRUE(controller->PreDraw(nullptr));
    EXPECT_TRUE(controller->OnVisible(nullptr));

    controller->SetActive(false);
    EXPECT_FALSE(controller->Update(2.0));
    // Being inactive outranks the forced time.
    EXPECT_FALSE(controller->Update(Controller::FORCE_UPDATE_TIME));
    EXPECT_FALSE(controller->PreDraw(nullptr));
    EXPECT_FALSE(controller->OnVisible(nullptr));
}

TEST(Controller, RecordRoundTripsWithItsDrivenObject)
{
    Ptr<SceneObject> owner(new SceneObject());
    owner->SetName("owner");
    Ptr<TestController> controller(new TestController("wave"));
    Stream sizing;
    // The qualified call bypasses the override, leaving only the controller's own fields: 4 bytes
    // of repeat type, four doubles (32), a 1-byte active flag and a 4-byte object reference, 41 in
    // all.
    EXPECT_EQ(controller->GetDiskUsed(sizing) - controller->SceneObject::GetDiskUsed(sizing), 41);
    controller->SetRepeatType(Controller::RT_WRAP);
    controller->SetMinTime(0.25);
    controller->SetMaxTime(4.5);
    controller->SetPhase(-1.0);
    controller->SetFrequency(2.0);
    controller->SetActive(false);
    owner->AttachController(controller);

    Ptr<Object> loaded = LoadOne(SaveOne(owner));
    SceneObject* loadedOwner = As<SceneObject>(loaded);
    ASSERT_NE(loadedOwner, nullptr);
    ASSERT_EQ(loadedOwner->GetControllerQuantity(), 1);
    auto* loadedController = static_cast<TestController*>(loadedOwner->GetController(0));
    EXPECT_EQ(loadedController->GetRepeatType(), Controller::RT_WRAP);
    EXPECT_EQ(loadedController->GetMinTime(), 0.25);
    EXPECT_EQ(loadedController->GetMaxTime(), 4.5);
    EXPECT_EQ(loadedController->GetPhase(), -1.0);
    EXPECT_EQ(loadedController->GetFrequency(), 2.0);
    EXPECT_FALSE(loadedController->IsActive());
    EXPECT_EQ(loadedController->GetObject(), loadedOwner);
    EXPECT_EQ(loadedController->GetReferenceCount(), 1) << "the driven object is not counted";
}

TEST(Controller, StoredDrivenObjectMustBeASceneObject)
{
    Ptr<TestController> controller(new TestController("lonely"));
    Ptr<SceneThing> thing(new SceneThing());
    thing->SetName("thing");
    // Sets the link without attaching, so the object does not list the controller. Saving the
    // controller still brings the object into the file, through the stored reference.
    controller->SetObject(thing);
    std::vector<uint8_t> bytes = SaveOne(controller);
    ASSERT_FALSE(bytes.empty());
    {
        // A scene object that does not hold the controller: driven as
        // stored, and the link is cleared when the object goes.
        Ptr<TestController> kept;
        {
            Stream stream;
            ASSERT_TRUE(stream.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
            ASSERT_TRUE(stream.LinkOnly());
            auto* loaded = static_cast<TestController*>(stream.GetTopLevel(0));
            ASSERT_NE(loaded->GetObject(), nullptr);
            EXPECT_TRUE(loaded->GetObject()->IsExactly(SceneThing::TYPE));
            stream.NotifyLinked();
            // The notification after linking must not drop a link merely because the object
            // doesn't list the controller.
            ASSERT_NE(loaded->GetObject(), nullptr) << "linked as written";
            EXPECT_EQ(loaded->GetObject()->GetControllerQuantity(), 0);
            // Keeps the controller alive past the end of the stream, so that its link can be
            // examined once the driven object is gone.
            kept = loaded;
        }
        // Only the stream held the driven object.
        EXPECT_EQ(kept->GetObject(), nullptr);
    }
    // Patched only now, because the block above needs the bytes as written.
    ReplaceText(bytes, "Test.SceneThing", "Test.PlainThing");
    LogCapture log;
    Stream stream;
    ASSERT_TRUE(stream.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    ASSERT_TRUE(stream.LinkOnly());
    auto* loaded = static_cast<TestController*>(stream.GetTopLevel(0));
    // A driven object of the wrong type does not fail the load or the link step: the link is left
    // null and a message is logged.
    EXPECT_EQ(loaded->GetObject(), nullptr);
    EXPECT_TRUE(log.Contains("is a Test.PlainThing, not a Ro3.SceneObject"));
}

TEST(Controller, DrivenObjectClearsTheLinkOfEveryControllerWhenItGoes)
{
    // Held or not: a controller attached to the object, one that only names
    // it, and one destroyed before it (which the object must not reach).
    Ptr<TestController> attached(new TestController("attached"));
    Ptr<TestController> naming(new TestController("naming"));
    {
        Ptr<SceneThing> thing(new SceneThing());
        thing->AttachController(attached);
        naming->SetObject(thing);
        Ptr<TestController> early(new TestController("early"));
        early->SetObject(thing);
        // Destroys this controller while the object is still alive. The object must forget it
        // here, or its own destructor would write to freed memory when clearing links.
        early = nullptr;
        EXPECT_EQ(attached->GetObject(), thing.Get());
        EXPECT_EQ(naming->GetObject(), thing.Get());
    }
    EXPECT_EQ(attached->GetObject(), nullptr);
    EXPECT_EQ(naming->GetObject(), nullptr);
}

TEST(Controller, MovingTheLinkLeavesTheOldObjectAlone)
{
    Ptr<TestController> controller(new TestController("mover"));
    Ptr<SceneThing> second(new SceneThing());
    {
        Ptr<SceneThing> first(new SceneThing());
        controller->SetObject(first);
        // Moving the link must also remove the controller from what the first object remembers;
        // otherwise the first object's destruction at the end of this block would clear a link
        // that now names the second.
        controller->SetObject(second);
    }
    EXPECT_EQ(controller->GetObject(), second.Get()) << "the first object no longer knew the controller";
    second->AttachController(controller);
    second->DetachController(controller);
    // Detaching clears the link even though SetObject had set it before the attach.
    EXPECT_EQ(controller->GetObject(), nullptr);
    second = nullptr;
    EXPECT_EQ(controller->GetObject(), nullptr);
}

TEST(Controller, TruncatedRecordFailsTheLoad)
{
    Ptr<TestController> controller(new TestController("cut"));
    std::vector<uint8_t> bytes = SaveOne(controller);
    // Keeps the unsigned subtraction below from wrapping round on a short or empty save.
    ASSERT_GT(bytes.size(), 20u);
    // The last bytes hold the controller's own fields.
    bytes.resize(bytes.size() - 10);
    LogCapture log;
    Stream stream;
    // The failure must come from Load itself, while the fields are read, and not wait for the link
    // step.
    EXPECT_FALSE(stream.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
}

} // namespace SceneObjectTestLocal
