#include "core/scene/SceneObject.h"

#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "core/scene/Controller.h"
#include "support/LogCapture.h"
#include "support/ObjectFileBytes.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ro3;
using namespace Ro3Test;

namespace {

class TestController : public Controller {
    RO3_DECLARE_RTTI
public:
    explicit TestController(const char* name = "") { SetName(name); }
};
RO3_IMPLEMENT_RTTI(TestController, "Test.Controller", Controller);
RO3_REGISTER_FACTORY(TestController);

} // namespace

TEST(SceneObject, AttachPutsAtTheFrontOnceAndSetsTheObject)
{
    Ptr<SceneObject> object(new SceneObject());
    Ptr<TestController> first(new TestController("first"));
    Ptr<TestController> second(new TestController("second"));
    object->AttachController(first);
    object->AttachController(second);
    object->AttachController(first);
    object->AttachController(nullptr);
    ASSERT_EQ(object->GetControllerQuantity(), 2);
    EXPECT_EQ(object->GetController(0), second.Get());
    EXPECT_EQ(object->GetController(1), first.Get());
    EXPECT_EQ(object->GetController(-4), second.Get());
    EXPECT_EQ(object->GetController(2), nullptr);
    EXPECT_EQ(first->GetObject(), object.Get());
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
    object->AttachController(new TestController("owned"));
    object->DetachController(kept);
    EXPECT_EQ(kept->GetObject(), nullptr);
    EXPECT_EQ(kept->GetReferenceCount(), 1);
    EXPECT_EQ(object->GetControllerQuantity(), 1);
    object->DetachController(kept);
    EXPECT_EQ(object->GetControllerQuantity(), 1);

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
    EXPECT_EQ(object->GetObjectByName("mesh"), object.Get());
    EXPECT_EQ(object->GetObjectByName("wave"), object->GetController(1));
    EXPECT_EQ(object->GetObjectByName("none"), nullptr);
    Array<Object*> found(0, 1);
    object->GetAllObjectsByName("mesh", found);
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
    EXPECT_EQ(object->GetDiskUsed(stream), disk + 8);
    EXPECT_GT(object->GetMemoryUsed(), memory);
}

TEST(SceneObject, ControllersRoundTripInTheirListOrder)
{
    Ptr<SceneObject> object(new SceneObject());
    object->SetName("gate");
    object->AttachController(new TestController("c"));
    object->AttachController(new TestController("b"));
    object->AttachController(new TestController("a"));
    const std::vector<uint8_t> bytes = SaveOne(object);

    Stream stream;
    ASSERT_TRUE(stream.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    ASSERT_TRUE(stream.LinkOnly());
    ASSERT_EQ(stream.GetTopLevelQuantity(), 1);
    Object* top = stream.GetTopLevel(0);
    ASSERT_TRUE(top->IsExactly(SceneObject::TYPE));
    SceneObject* loaded = static_cast<SceneObject*>(top);
    ASSERT_EQ(loaded->GetControllerQuantity(), 3);
    const char* names[] = {"a", "b", "c"};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(loaded->GetController(i)->GetName().GetText(), names[i]);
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
    const size_t start = file.Position();
    file.Str("Ro3.SceneObject");
    const size_t id = file.Pointer();
    file.Str("bad");
    file.I32(5);
    file.I32(0);
    file.Patch(id, file.RecordId(start, file.Position()));
    LogCapture log;
    Stream stream;
    EXPECT_FALSE(stream.Load(file.data.data(), static_cast<int32_t>(file.data.size())));
    EXPECT_TRUE(log.Contains(L"SceneObject::Load: controller count 5 does not fit"));
}
