#include "core/objects/Object.h"

#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/Ptr.h"
#include "core/objects/StartupPhases.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ObjectTestLocal {

using Ro3::AttributeFloat;
using Ro3::InstanceAttributeDeclaration;
using Ro3::Object;
using Ro3::Ptr;
using Ro3::String;

namespace {

std::vector<std::string>& DeletedNames()
{
    static std::vector<std::string> names;
    return names;
}

// Records its deletion and holds a counted pointer to another object, so that
// deleting it releases that one in turn.
class Holder : public Object {
public:
    explicit Holder(const char* name) { SetName(name); }
    ~Holder() override { DeletedNames().push_back(mName.GetText()); }
    Ptr<Object> held;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string MakeTempFolder()
{
    char pattern[] = "/tmp/ro3-object-XXXXXX";
    const char* folder = mkdtemp(pattern);
    return folder != nullptr ? folder : "";
}

} // namespace

TEST(Object, NewObjectStartsEmptyWithCountZero)
{
    Object* object = new Object();
    EXPECT_EQ(object->GetReferenceCount(), 0);
    EXPECT_EQ(object->GetName().GetLength(), 0);
    EXPECT_STREQ(object->GetType().GetName(), "Ro3.Object");
    EXPECT_TRUE(object->IsDerived(Ro3::RttiObject::TYPE));
    Ptr<Object> owner(object);
    EXPECT_EQ(object->GetReferenceCount(), 1);
}

TEST(Object, LastReleaseDeletesAndLiveSetFollows)
{
    DeletedNames().clear();
    const int32_t before = Object::GetLiveObjectCount();
    {
        Ptr<Holder> first(new Holder("first"));
        Ptr<Holder> second(first);
        EXPECT_EQ(first->GetReferenceCount(), 2);
        EXPECT_EQ(Object::GetLiveObjectCount(), before + 1);
        first = nullptr;
        EXPECT_TRUE(DeletedNames().empty());
        EXPECT_EQ(second->GetReferenceCount(), 1);
    }
    EXPECT_EQ(DeletedNames(), std::vector<std::string>{"first"});
    EXPECT_EQ(Object::GetLiveObjectCount(), before);
}

TEST(Object, ReleaseAtCountZeroOrBelowOnlyCountsDown)
{
    DeletedNames().clear();
    const int32_t before = Object::GetLiveObjectCount();
    // Never held: its count is 0, and releases only take it further down.
    Holder* loose = new Holder("loose");
    for (int32_t expected : {-1, -2}) {
        loose->DecrementReferences();
        EXPECT_EQ(loose->GetReferenceCount(), expected);
        EXPECT_TRUE(DeletedNames().empty());
        EXPECT_EQ(Object::GetLiveObjectCount(), before + 1);
    }
    // Back up to 1, the release from 1 deletes it.
    for (int i = 0; i < 3; ++i)
        loose->IncrementReferences();
    EXPECT_EQ(loose->GetReferenceCount(), 1);
    loose->DecrementReferences();
    EXPECT_EQ(DeletedNames(), std::vector<std::string>{"loose"});
    EXPECT_EQ(Object::GetLiveObjectCount(), before);
}

TEST(Object, DeleteUnreachableDestroysACycleOnceAndReleasesWhatItHeld)
{
    // a -> b -> c -> a, and a also holds d, which the test holds as well.
    class TwoHolder : public Holder {
    public:
        using Holder::Holder;
        Ptr<Object> other;
    };
    DeletedNames().clear();
    const int32_t before = Object::GetLiveObjectCount();
    Ptr<Holder> d(new Holder("d"));
    TwoHolder* a = new TwoHolder("a");
    Holder* b = new Holder("b");
    Holder* c = new Holder("c");
    Ptr<Holder> known(a);
    a->held = b;
    a->other = d;
    b->held = c;
    c->held = a;
    EXPECT_EQ(d->GetReferenceCount(), 2);
    Object::DeleteUnreachable({a, b, c, a}, [&known] { known = nullptr; });
    EXPECT_EQ(DeletedNames(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(d->GetReferenceCount(), 1);
    EXPECT_EQ(Object::GetLiveObjectCount(), before + 1);
    d = nullptr;
    EXPECT_EQ(Object::GetLiveObjectCount(), before);
    // Releases count again afterwards.
    Ptr<Holder> e(new Holder("e"));
    e = nullptr;
    EXPECT_EQ(DeletedNames().back(), "e");
}

TEST(Object, ReleaseCascadeDeletesChainOnOneThread)
{
    DeletedNames().clear();
    // a holds b holds c; each destructor releases the next one's last reference
    // while the reference lock is still held by the release that started it.
    Ptr<Holder> a(new Holder("a"));
    a->held = new Holder("b");
    static_cast<Holder*>(a->held.Get())->held = new Holder("c");
    a = nullptr;
    EXPECT_EQ(DeletedNames(), (std::vector<std::string>{"a", "b", "c"}));
}

// A static object's counted pointers are released when the program ends,
// after the thread's own objects are gone: the deletion cascade they start
// must not use anything of the thread's that has been destroyed. (The plain
// build may not see freed memory used; the sanitizers' build fails on it.)
Ptr<Holder>& ChainReleasedAtExit()
{
    static Ptr<Holder> chain;
    return chain;
}

TEST(Object, AStaticChainReleasedWhenTheProgramEndsIsDeletedSafely)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A cascade first, so the thread has used its pending list.
        Ptr<Holder> first(new Holder("x"));
        first->held = new Holder("y");
        first = nullptr;
        ChainReleasedAtExit() = new Holder("a");
        ChainReleasedAtExit()->held = new Holder("b");
        static_cast<Holder*>(ChainReleasedAtExit()->held.Get())->held = new Holder("c");
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Object, PtrSelfAssignmentKeepsCount)
{
    Ptr<Object> pointer(new Object());
    Ptr<Object>& alias = pointer;
    pointer = alias;
    EXPECT_EQ(pointer->GetReferenceCount(), 1);
    pointer = pointer.Get();
    EXPECT_EQ(pointer->GetReferenceCount(), 1);
    Ptr<Object> copy(pointer);
    copy = pointer;
    EXPECT_EQ(pointer->GetReferenceCount(), 2);
}

TEST(Object, PtrAssignmentTakesNewTargetBeforeReleasingOld)
{
    DeletedNames().clear();
    // The only reference to the child is inside the parent: assigning the child
    // over the parent must not let the parent's deletion free the child first.
    Ptr<Holder> pointer(new Holder("parent"));
    Holder* child = new Holder("child");
    pointer->held = child;
    pointer = child;
    EXPECT_EQ(DeletedNames(), std::vector<std::string>{"parent"});
    EXPECT_EQ(pointer.Get(), child);
    EXPECT_EQ(child->GetReferenceCount(), 1);
}

TEST(Object, PtrConversionsAndComparisons)
{
    Holder* raw = new Holder("h");
    Ptr<Holder> typed(raw);
    Ptr<Object> base(typed);
    EXPECT_EQ(raw->GetReferenceCount(), 2);
    EXPECT_TRUE(base == raw);
    EXPECT_TRUE(static_cast<bool>(base));
    Ptr<Object> moved(std::move(base));
    EXPECT_EQ(raw->GetReferenceCount(), 2);
    EXPECT_FALSE(static_cast<bool>(base));
    Ptr<Object> empty;
    EXPECT_TRUE(empty == nullptr);
    empty = moved;
    EXPECT_EQ(raw->GetReferenceCount(), 3);
}

TEST(Object, ArrayOfPtrReleasesOnShrinkAndDestruction)
{
    DeletedNames().clear();
    {
        Ro3::Array<Ptr<Object>> objects(0, 1);
        objects.Append(new Holder("x"));
        objects.Append(new Holder("y"));
        objects.Append(new Holder("z"));
        objects.SetQuantity(2);
        EXPECT_EQ(DeletedNames(), std::vector<std::string>{"z"});
    }
    // Destruction releases from the last element to the first.
    EXPECT_EQ(DeletedNames(), (std::vector<std::string>{"z", "y", "x"}));
}

TEST(Object, CountsStayExactUnderConcurrentCopies)
{
    Ptr<Object> shared(new Object());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                Ptr<Object> copy(shared);
                Ptr<Object> other = copy;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(shared->GetReferenceCount(), 1);
}

TEST(Object, TheReferenceLockKeepsOtherThreadsOutUntilItsLastLeave)
{
    Ptr<Object> shared(new Object());
    std::atomic<bool> started{false};
    std::atomic<bool> counted{false};
    Object::EnterReferenceLock();
    Object::EnterReferenceLock();
    std::thread other([&] {
        started = true;
        Ptr<Object> copy(shared);
        counted = true;
    });
    while (!started)
        std::this_thread::yield();
    // Whatever the timing, the other thread cannot count while this one holds
    // the lock, after one leave as after none.
    usleep(20000);
    EXPECT_FALSE(counted);
    Object::LeaveReferenceLock();
    usleep(20000);
    EXPECT_FALSE(counted);
    Object::LeaveReferenceLock();
    other.join();
    EXPECT_TRUE(counted);
    EXPECT_EQ(shared->GetReferenceCount(), 1);
}

TEST(Object, TheReferenceLockAdmitsOneThreadAtATimeAndWakesEveryWaiter)
{
    // Sections long enough that the threads meet inside them and sleep on the
    // lock; a plain counter would lose increments if two got in at once, and a
    // waiter nobody wakes would never finish.
    int64_t total = 0;
    std::atomic<int32_t> inside{0};
    std::atomic<int32_t> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 3000; ++i) {
                Object::EnterReferenceLock();
                Object::EnterReferenceLock();
                if (inside.fetch_add(1) != 0)
                    overlaps.fetch_add(1);
                for (int step = 0; step < 50; ++step)
                    total = total + 1;
                inside.fetch_sub(1);
                Object::LeaveReferenceLock();
                if (i % 100 == 0)
                    std::this_thread::yield();
                Object::LeaveReferenceLock();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(total, 6 * 3000 * 50);
}

TEST(Object, ALeaveWithoutAnEnterLeavesTheLockUsable)
{
    Object::LeaveReferenceLock();
    Ptr<Object> shared(new Object());
    std::thread other([&shared] {
        for (int i = 0; i < 1000; ++i)
            Ptr<Object> copy(shared);
    });
    other.join();
    EXPECT_EQ(shared->GetReferenceCount(), 1);
}

TEST(Object, MemoryUsedIsSixtyOnePlusNameLength)
{
    Ptr<Object> object(new Object());
    EXPECT_EQ(object->GetMemoryUsed(), 61);
    object->SetName("node");
    EXPECT_EQ(object->GetMemoryUsed(), 65);
}

TEST(Object, NameLookups)
{
    Ptr<Object> object(new Object());
    object->SetName("gate");
    EXPECT_EQ(object->GetObjectByName("gate"), object.Get());
    EXPECT_EQ(object->GetObjectByName("gat"), nullptr);
    Ro3::Array<Object*> found(0, 1);
    object->GetAllObjectsByName("gate", found);
    object->GetAllObjectsByName("other", found);
    ASSERT_EQ(found.GetQuantity(), 1);
    EXPECT_EQ(found[0], object.Get());
    EXPECT_EQ(object->GetReferenceCount(), 1);
}

TEST(Object, ScriptSlotGrowsWithNullEntries)
{
    Ptr<Object> object(new Object());
    void** slot = object->GetScriptSlot(5);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, nullptr);
    EXPECT_EQ(object->GetScriptSlotQuantity(), 6);
    int marker = 0;
    *slot = &marker;
    EXPECT_EQ(*object->GetScriptSlot(5), &marker);
    EXPECT_EQ(*object->GetScriptSlot(2), nullptr);
    EXPECT_EQ(object->GetScriptSlotQuantity(), 6);
}

TEST(Object, FreshObjectHasNoInstanceAttributesOrScriptSlots)
{
    Ptr<Object> object(new Object());
    EXPECT_EQ(object->GetInstanceAttributeQuantity(), 0);
    EXPECT_EQ(object->GetInstanceAttribute(0), nullptr);
    EXPECT_EQ(object->FindInstanceAttribute("speed"), nullptr);
    EXPECT_EQ(object->GetInstanceAttributeNames().GetQuantity(), 0);
    EXPECT_EQ(object->GetScriptSlotQuantity(), 0);
    EXPECT_FALSE(object->GetAttribute("speed"));
    // A script slot made first leaves the instance attributes empty, and the
    // other way round.
    object->GetScriptSlot(0);
    EXPECT_EQ(object->GetInstanceAttributeQuantity(), 0);
    Ptr<Object> other(new Object());
    InstanceAttributeDeclaration* added = other->AddInstanceAttribute("speed", AttributeFloat::TYPE);
    EXPECT_EQ(other->GetScriptSlotQuantity(), 0);
    EXPECT_EQ(other->GetInstanceAttribute(0), added);
    EXPECT_EQ(other->FindInstanceAttribute("speed"), added);
}

TEST(Object, DestroyLogsAndLaterReferencesStillWork)
{
    LogCapture log;
    Object::Destroy();
    EXPECT_EQ(log.Count(L"Object::Destroy()"), 1);
    Ptr<Object> object(new Object());
    EXPECT_EQ(object->GetReferenceCount(), 1);
}

TEST(Object, PrintInUseListsLiveObjects)
{
    const std::string folder = MakeTempFolder();
    const std::string path = folder + "/inuse.txt";
    Ptr<Object> object(new Object());
    object->SetName("listed");
    Object::PrintInUse(path.c_str(), "live objects");
    Object::PrintInUse(path.c_str(), "again");
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.rfind("live objects\n", 0), 0u);
    EXPECT_NE(text.find("type = Ro3.Object, name = listed\n"), std::string::npos);
    EXPECT_NE(text.find("\n\n\nagain\n"), std::string::npos) << "appends, each report ends with two line ends";
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
    std::remove(path.c_str());
    rmdir(folder.c_str());
}

TEST(Object, PrintNewObjectsNeedsSnapshotAndListsOnlyNewOnes)
{
    const std::string folder = MakeTempFolder();
    const std::string path = folder + "/new_objects.txt";
    // The snapshot is process-wide, so the sequence runs in a child process.
    EXPECT_EXIT(
        {
            Ptr<Object> old(new Object());
            old->SetName("old");
            Object::PrintNewObjects(path.c_str(), "");
            if (access(path.c_str(), F_OK) == 0)
                std::_Exit(2);
            Object::SnapshotInUse();
            Ptr<Object> fresh(new Object());
            fresh->SetName("fresh");
            Object::PrintNewObjects(path.c_str(), "");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.rfind("\naddress: ", 0), 0u);
    EXPECT_NE(text.find(", type = Ro3.Object, name = fresh\n"), std::string::npos);
    EXPECT_EQ(text.find("name = old"), std::string::npos);
    std::remove(path.c_str());
    rmdir(folder.c_str());
}

} // namespace ObjectTestLocal
