// Java code driving an engine type through the peer classes the stub
// generator wrote for it: attributes through the generated accessors, script
// methods through the generated calls, a peer that Java made itself, and the
// type's Java-implemented methods called from the engine through their links.
#include "app/java/JavaInterface.h"
#include "app/java/ScriptCallback.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/objects/ScriptMethod.h"
#include "support/LogCapture.h"
#include "tests/app/java/JavaTestVm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace JavaGeneratedPeerTestLocal {

// Has one field for each kind of attribute under test: int, float, string and a reference to
// another engine object.
class PeerSample : public Ro3::Object {
    RO3_DECLARE_RTTI
public:
    int32_t count = 0;
    float speed = 0.0f;
    Ro3::String label;
    Ro3::Ptr<PeerSample> next;
};

// A type whose Java-implemented method its peer class lacks.
class MissingImpl : public Ro3::Object {
    RO3_DECLARE_RTTI
};

} // namespace JavaGeneratedPeerTestLocal

RO3_IMPLEMENT_RTTI(JavaGeneratedPeerTestLocal::PeerSample, "Test.PeerSample", Ro3::Object);
RO3_REGISTER_FACTORY(JavaGeneratedPeerTestLocal::PeerSample);
RO3_IMPLEMENT_RTTI(JavaGeneratedPeerTestLocal::MissingImpl, "Test.MissingImpl", Ro3::Object);

namespace JavaGeneratedPeerTestLocal {

using Ro3::Object;

// Holds the last text that Java passed to report(). Each call replaces it, so a Java method has to
// put all its findings into one string.
std::string gReported;
// Counts runs of the three engine bodies below. It must stay 0, since a call to a Java-implemented
// method belongs to Java alone.
int gNativeTicks = 0;
// Keeps every object that Java asked for alive, so a test can inspect it after the Java method has
// returned. It is never emptied between tests, so a test notes the quantity first and indexes from
// there.
Ro3::Array<Ro3::Ptr<PeerSample>> gMade(0, 4);

// The new object ends up with two references: one held by gMade and one that goes to the caller
// with the result. Without the second, the caller would give back a reference it never had.
void Make(Object** result, int32_t count)
{
    PeerSample* made = new PeerSample;
    made->count = count;
    gMade.Append(Ro3::Ptr<PeerSample>(made));
    made->IncrementReferences();
    *result = made;
}
// The sum depends on both self and the argument, so a wrong object or a lost value changes it:
// count 7 and value 10 give 17.
int32_t Plus(PeerSample* self, int32_t value) { return self->count + value; }
void Report(const char* text) { gReported = text; }
// The engine's own bodies of the Java-implemented methods, which must not run.
void OnTick(PeerSample*) { ++gNativeTicks; }
void OnFail(PeerSample*) { ++gNativeTicks; }
void OnMissing(MissingImpl*) { ++gNativeTicks; }

// Finds the first method with this name and ignores parameters, so overloads cannot be told apart.
// Gives null for an unknown name, which is why the preparation must register a method before it
// looks it up to set a flag.
Ro3::ScriptMethod* MethodNamed(const char* name, const Ro3::Rtti& type = PeerSample::TYPE)
{
    for (int32_t i = 0; i < type.GetMethodQuantity(); ++i)
        if (type.GetMethod(i)->signature->GetName() == name)
            return type.GetMethod(i);
    return nullptr;
}

// The hand-written half of the peer class, where Java implements the type's
// Java-implemented methods; the generator must leave it as it is.
const char* const kPeerClass = R"(package com.morvelund.quarn.ferix.Test;

public class PeerSample extends PeerSampleFerixbase {
	public void onTick() {
		report("tick count=" + getCount() + " plus=" + plus(1));
	}
	public void onFail() {
		throw new IllegalStateException("tick failed");
	}
}
)";

// In fresh() the handle is read before any other call, as the first engine call is what gives the
// peer its object. In repeat() the count is 1, so 200 reads add up to 200.
const char* const kDriver = R"(package com.morvelund.quarn.ferix.Test;

public class PeerDriver {
	public static void attributes() {
		PeerSample made = PeerSample.make(5);
		made.setCount(made.getCount() + 2);
		made.setSpeed(1.5f);
		made.setLabel("made in Java");
		PeerSample other = PeerSample.make(9);
		made.setNext(other);
		PeerSample.report("count=" + made.getCount() + " speed=" + made.getSpeed() + " label=" + made.getLabel()
			+ " next=" + (made.getNext() == other) + " plus=" + made.plus(10));
	}
	public static void repeat() {
		PeerSample made = PeerSample.make(1);
		int total = 0;
		for (int i = 0; i < 200; ++i)
			total += made.getCount();
		PeerSample.report("total=" + total);
	}
	public static void fresh() {
		PeerSample fresh = new PeerSample();
		boolean before = fresh.getInstanceHandle() == 0;
		fresh.setCount(3);
		PeerSample.report("before=" + before + " count=" + fresh.getCount() + " plus=" + fresh.plus(4)
			+ " handle=" + (fresh.getInstanceHandle() != 0));
	}
}
)";

void Write(const std::string& path, const char* text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// Reads in binary mode so that line ends are compared as they were written. A file that cannot be
// opened gives an empty string, which then fails the caller's checks.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Does everything that must be in place before the VM starts, because the generator and the
// linking work from these declarations. The hand-written peer goes into "gen/", beside the
// generated base class it extends, and the driver goes into "src/".
void PreparePeerSample(const std::string& root)
{
    using Ro3::DeclareClassAttribute;
    DeclareClassAttribute<Ro3::AttributeInt>(PeerSample::TYPE, "Count", 0, &PeerSample::count);
    DeclareClassAttribute<Ro3::AttributeFloat>(PeerSample::TYPE, "Speed", 1, &PeerSample::speed);
    DeclareClassAttribute<Ro3::AttributeString>(PeerSample::TYPE, "Label", 2, &PeerSample::label);
    DeclareClassAttribute<Ro3::AttributeObject>(PeerSample::TYPE, "Next", 3, &PeerSample::next, 2, "Test.PeerSample");
    PeerSample::TYPE.RegisterStaticMethod(&Make, "Test.PeerSample make(int count)");
    PeerSample::TYPE.RegisterMethod(&Plus, "int plus(int value)");
    PeerSample::TYPE.RegisterStaticMethod(&Report, "void report(String text)");
    PeerSample::TYPE.RegisterMethod(&OnTick, "void onTick()");
    PeerSample::TYPE.RegisterMethod(&OnFail, "void onFail()");
    // Marks the method as one whose body is in Java. This comes after the registration, since
    // MethodNamed would otherwise give null.
    MethodNamed("onTick")->scriptImplemented = true;
    MethodNamed("onFail")->scriptImplemented = true;
    Write(root + "gen/com/morvelund/quarn/ferix/Test/PeerSample.java", kPeerClass);
    Write(root + "src/com/morvelund/quarn/ferix/Test/PeerDriver.java", kDriver);

    // Registered and flagged like the methods above, but the Java class written below has no
    // onMissing(). Linking therefore meets a method it cannot find while the VM starts.
    MissingImpl::TYPE.RegisterMethod(&OnMissing, "void onMissing()");
    MethodNamed("onMissing", MissingImpl::TYPE)->scriptImplemented = true;
    Write(root + "src/com/morvelund/quarn/ferix/Test/MissingImpl.java",
          "package com.morvelund.quarn.ferix.Test;\n\npublic class MissingImpl extends "
          "com.morvelund.quarn.ferix.Ro3.Object {\n}\n");
}
// Runs before main, so the type takes part in the shared VM whichever suite asks for that VM
// first.
const bool gPeerSamplePrepared = JavaTestVmLocal::AddPreparation(&PreparePeerSample);

class JavaGeneratedPeer : public ::testing::Test {
protected:
    static void TearDownTestSuite()
    {
        // Other tests run pause steps of their own systems.
        Ro3::SetScriptInterfaceHost(nullptr);
    }

    // Resets the two simple globals but not gMade, and leaves the bridge's handles as earlier
    // tests left them. Tests on either must compare with a value taken at their start.
    void SetUp() override
    {
        const JavaTestVmLocal::Vm& vm = JavaTestVmLocal::GetVm();
        ASSERT_TRUE(vm.failure.empty()) << vm.failure;
        mBridge = vm.bridge;
        gReported.clear();
        gNativeTicks = 0;
    }

    bool Run(const char* name)
    {
        return mBridge->RunStaticJavaMethod("com/morvelund/quarn/ferix/Test/PeerDriver", name);
    }

    Ro3::JavaInterface* mBridge = nullptr;
};

} // namespace JavaGeneratedPeerTestLocal

namespace JGP = JavaGeneratedPeerTestLocal;
using JavaGeneratedPeerTestLocal::JavaGeneratedPeer;

TEST_F(JavaGeneratedPeer, GeneratorWroteTheBaseAndKeptTheHandWrittenClass)
{
    const std::string folder = JavaTestVmLocal::GetVm().root + "gen/com/morvelund/quarn/ferix/Test/";
    const std::string base = JGP::ReadText(folder + "PeerSampleFerixbase.java");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the file begins with this reference block.
    EXPECT_EQ(base.rfind("//###beginreferences###//\n//###tests###//\n//###endreferences###//\n\n\n", 0), 0u);
    EXPECT_NE(base.find("public abstract class PeerSampleFerixbase extends com.morvelund.quarn.ferix.Ro3.Object {"),
              std::string::npos);
    EXPECT_NE(base.find("\tprivate static int mAttributeId_Label;\n"), std::string::npos);
    EXPECT_EQ(JGP::ReadText(folder + "PeerSample.java"), JGP::kPeerClass);
}

// The first object starts at 5 and gets 5 + 2 = 7, so plus(10) gives 17. The values are then
// checked in the engine object itself, which shows that the setters wrote through and did not
// merely change the Java side.
TEST_F(JavaGeneratedPeer, JavaReadsAndWritesAttributesAndCallsMethods)
{
    const int32_t before = JGP::gMade.GetQuantity();
    ASSERT_TRUE(Run("attributes"));
    EXPECT_EQ(JGP::gReported, "count=7 speed=1.5 label=made in Java next=true plus=17");
    ASSERT_EQ(JGP::gMade.GetQuantity(), before + 2);
    // At() gives a pointer to the stored Ptr, so the first star reaches the Ptr and the second the
    // object.
    const JGP::PeerSample& made = **JGP::gMade.At(before);
    EXPECT_EQ(made.count, 7);
    EXPECT_EQ(made.speed, 1.5f);
    EXPECT_STREQ(made.label.GetText(), "made in Java");
    EXPECT_EQ(made.next.Get(), JGP::gMade.At(before + 1)->Get());
}

// A peer built with "new" in Java starts with handle 0. The first call through it, setCount(3),
// makes the engine object, and the later calls use the same one: plus(4) gives 3 + 4 = 7.
TEST_F(JavaGeneratedPeer, PeerMadeInJavaGetsAnEngineObjectOnFirstCall)
{
    ASSERT_TRUE(Run("fresh"));
    EXPECT_EQ(JavaGeneratedPeerTestLocal::gReported, "before=true count=3 plus=7 handle=true");
}

// Takes the path from the engine to Java: the type's factory turns an engine object into its peer,
// and the callback stored in the method's bridgeData is then called with that peer.
TEST_F(JavaGeneratedPeer, JavaImplementedMethodsRunThroughTheirLinks)
{
    Ro3::ScriptMethod* tick = JGP::MethodNamed("onTick");
    Ro3::ScriptMethod* fail = JGP::MethodNamed("onFail");
    ASSERT_NE(tick, nullptr);
    ASSERT_NE(fail, nullptr);
    ASSERT_NE(tick->bridgeData, nullptr);
    ASSERT_NE(fail->bridgeData, nullptr);
    EXPECT_EQ(tick->interfaceId, mBridge->GetInterfaceId());
    Ro3::ScriptCallback* factory = JGP::PeerSample::TYPE.GetJavaFactory();
    ASSERT_NE(factory, nullptr);

    Ro3::Ptr<JGP::PeerSample> sample(new JGP::PeerSample);
    sample->count = 11;
    void* peer = factory->Call(sample.Get());
    ASSERT_NE(peer, nullptr);
    // One peer per engine object, which holds one reference of it.
    EXPECT_EQ(factory->Call(sample.Get()), peer);
    EXPECT_EQ(sample->GetReferenceCount(), 2);

    // bridgeData is an untyped pointer, so it has to be cast back to the callback type. With count
    // 11, onTick() calls back into the engine twice and reports 11 and 11 + 1 = 12.
    static_cast<Ro3::ScriptCallback*>(tick->bridgeData)->Call(peer);
    EXPECT_EQ(JGP::gReported, "tick count=11 plus=12");

    LogCapture log;
    // The exception must end inside the link: it is logged, the call returns normally, and none
    // stays pending for the next use of the bridge.
    static_cast<Ro3::ScriptCallback*>(fail->bridgeData)->Call(peer);
    EXPECT_TRUE(log.Contains("Exception occured: java.lang.IllegalStateException: tick failed"));
    EXPECT_FALSE(mBridge->CheckJavaException());
    EXPECT_EQ(JGP::gNativeTicks, 0);
}

// Covers two moments. At VM start the missing method is logged and linking goes on; later its link
// still exists, so a caller need not check for null, and calling it only logs a message.
TEST_F(JavaGeneratedPeer, MissingJavaImplementationIsLoggedAndItsLinkDoesNothing)
{
    const JavaTestVmLocal::Vm& vm = JavaTestVmLocal::GetVm();
    // Linking went on past the missing method: the bridge started.
    EXPECT_TRUE(JavaTestVmLocal::StartLogged(
        vm, L"JavaInterface::LinkMethods(): method 'onMissing', signature '()V' not found"));
    EXPECT_TRUE(JavaTestVmLocal::StartLogged(vm, L"Exception occured: java.lang.NoSuchMethodError: onMissing"));
    Ro3::ScriptMethod* missing = JGP::MethodNamed("onMissing", JGP::MissingImpl::TYPE);
    ASSERT_NE(missing, nullptr);
    ASSERT_NE(missing->bridgeData, nullptr);
    ASSERT_NE(JGP::MissingImpl::TYPE.GetJavaFactory(), nullptr);

    Ro3::Ptr<JGP::MissingImpl> object(new JGP::MissingImpl);
    void* peer = JGP::MissingImpl::TYPE.GetJavaFactory()->Call(object.Get());
    ASSERT_NE(peer, nullptr);
    LogCapture log;
    static_cast<Ro3::ScriptCallback*>(missing->bridgeData)->Call(peer);
    EXPECT_TRUE(log.Contains("JavaMethodLink::Call: the Java method was not found"));
    EXPECT_FALSE(mBridge->CheckJavaException());
    EXPECT_EQ(JGP::gNativeTicks, 0);
}

TEST_F(JavaGeneratedPeer, ReadingAnAttributeAgainReusesItsPeer)
{
    // The bridge is shared, so its table may already hold handles from other tests; only the
    // growth counts. A new peer for each read would add 201 handles instead of 2.
    const int32_t before = mBridge->GetHandles().GetQuantity();
    ASSERT_TRUE(Run("repeat"));
    EXPECT_EQ(JGP::gReported, "total=200");
    // The object's peer and one attribute peer, not one per read.
    EXPECT_EQ(mBridge->GetHandles().GetQuantity(), before + 2);
}
