/*
 * Runs Java code against engine functions in one shared VM and compares what came back. A
 * preparation function, registered during static initialisation, registers the script methods and
 * writes the Java sources; the fixture then fetches the VM and runs static methods of the Java
 * class Driver by name. Driver reports through store(), which fills gStored and gStoreCalls, so
 * most tests read their result from those globals after Run returns. The installed script
 * interface host controls the lock that keeps other threads out of engine calls. The tests of the
 * output hook and the option list use static functions and need no running VM.
 */
#include "app/java/JavaInterface.h"
#include "app/application/Application.h"
#include "app/java/JavaType.h"
#include "app/java/ScriptInterfaces.h"
#include "app/system/ScriptInterfaceHost.h"
#include "app/system/SystemTestDouble.h"

#include "core/objects/Object.h"
#include "core/objects/ScriptMethod.h"
#include "core/objects/ScriptTypes.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "tests/app/java/JavaTestVm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Ro3;

namespace {

// An engine type that Java code drives through its peer class.
class BridgeSample : public Object {
    RO3_DECLARE_RTTI
public:
    int32_t count = 0;
};
RO3_IMPLEMENT_RTTI(BridgeSample, "Test.BridgeSample", Object);

// Written by Store on whichever thread Java calls from and reset before each test. While a Java
// thread may be running, read it only with the bridge's sync lock held.
std::string gStored;
int32_t gStoreCalls = 0;
// Made once in PrepareBridgeSample and kept by one reference of the test's own, so it outlives any
// reference a Java peer takes and gives back.
BridgeSample* gShared = nullptr;

int32_t Add(int32_t a, int32_t b) { return a + b; }
// The weights differ so that swapped or shifted arguments show up in the result: 1.5 and 7 give
// 1.5 * 10 + 7 = 22.0.
double Mix(double d, int32_t i) { return d * 10.0 + i; }
void Store(const char* text)
{
    gStored = text;
    ++gStoreCalls;
}
int32_t GetCount(BridgeSample* self) { return self->count; }
void SetCount(BridgeSample* self, int32_t value) { self->count = value; }
// An object result goes out through a pointer and carries one reference for the caller.
// Driver.objects calls this twice, yet the test expects only one reference beyond its own
// afterwards, so the caller has to give back what it does not keep.
void Shared(Object** result)
{
    *result = gShared;
    if (gShared != nullptr)
        gShared->IncrementReferences();
}
// A null peer arrives as a null pointer here; -1 keeps that case apart from a real object whose
// count is 0.
int32_t CountOf(BridgeSample* sample) { return sample != nullptr ? sample->count : -1; }
bool IsPositive(float value) { return value > 0.0f; }

// Each id field is named after the return type, the method name and the parameter types, with dots
// turned into underscores: "int add(int a, int b)" becomes mMethodId_int_add_int_int. Nothing in
// this Java source assigns the ids, so a misspelt field is not noticed by javac. The two "Wrong"
// methods take a plain Object but use the same ids as the proper ones, which lets a value of the
// wrong type get past the Java compiler and reach the bridge.
const char* const kPeer = R"(package com.morvelund.quarn.ferix.Test;

public class BridgeSample extends com.morvelund.quarn.ferix.Ro3.Object {
	private static int mMethodId_int_add_int_int;
	private static int mMethodId_double_mix_double_int;
	private static int mMethodId_void_store_String;
	private static int mMethodId_int_getCount;
	private static int mMethodId_void_setCount_int;
	private static int mMethodId_Test_BridgeSample_shared;
	private static int mMethodId_int_countOf_Test_BridgeSample;
	private static int mMethodId_bool_isPositive_float;
	public static int add(int a, int b) { return (int) callStaticInt(mMethodId_int_add_int_int, new java.lang.Object[] { a, b }); }
	public static double mix(double d, int i) { return (double) callStaticDouble(mMethodId_double_mix_double_int, new java.lang.Object[] { d, i }); }
	public static void store(java.lang.String text) { callStaticVoid(mMethodId_void_store_String, new java.lang.Object[] { text }); }
	public static void storeWrong(java.lang.Object text) { callStaticVoid(mMethodId_void_store_String, new java.lang.Object[] { text }); }
	public int getCount() { return (int) callInt(mMethodId_int_getCount, null); }
	public void setCount(int value) { callVoid(mMethodId_void_setCount_int, new java.lang.Object[] { value }); }
	public static BridgeSample shared() { return (BridgeSample) callStaticObject(mMethodId_Test_BridgeSample_shared, null); }
	public static int countOf(BridgeSample s) { return (int) callStaticInt(mMethodId_int_countOf_Test_BridgeSample, new java.lang.Object[] { s }); }
	public static boolean isPositive(float f) { return (boolean) callStaticBoolean(mMethodId_bool_isPositive_float, new java.lang.Object[] { f }); }
	public static boolean isPositiveWrong(java.lang.Object f) { return (boolean) callStaticBoolean(mMethodId_bool_isPositive_float, new java.lang.Object[] { f }); }
}
)";

// Gives Java the two message loop calls that Driver.pause and Driver.step use. Neither call has
// parameters, so null stands in place of the argument array.
const char* const kBridgePeer = R"(package com.morvelund.quarn.ferix.Ro3;

public class JavaInterface extends com.morvelund.quarn.ferix.Ro3.Object {
	private static int mMethodId_void_nextMessageLoopIteration;
	private static int mMethodId_void_setMessageLoopSync;
	public static void nextMessageLoopIteration() { callStaticVoid(mMethodId_void_nextMessageLoopIteration, null); }
	public static void setMessageLoopSync() { callStaticVoid(mMethodId_void_setMessageLoopSync, null); }
}
)";

// Each check stores its outcome, read back by the engine through store().
const char* const kDriver = R"(package com.morvelund.quarn.ferix.Test;

public class Driver {
	public static void calls() {
		BridgeSample.store("add=" + BridgeSample.add(40, 2) + " mix=" + BridgeSample.mix(1.5, 7)
			+ " positive=" + BridgeSample.isPositive(2.5f) + "," + BridgeSample.isPositive(-1.0f));
	}
	public static void objects() {
		BridgeSample first = BridgeSample.shared();
		BridgeSample second = BridgeSample.shared();
		first.setCount(17);
		BridgeSample.store("same=" + (first == second) + " count=" + second.getCount()
			+ " countOf=" + BridgeSample.countOf(first) + " handle=" + (first.getInstanceHandle() != 0));
	}
	public static void wrongString() {
		BridgeSample.storeWrong(Integer.valueOf(5));
	}
	public static void wrongFloat() {
		BridgeSample.store("wrongFloat=" + BridgeSample.isPositiveWrong("text"));
	}
	public static void pause() {
		com.morvelund.quarn.ferix.Ro3.JavaInterface.setMessageLoopSync();
	}
	public static void step() {
		com.morvelund.quarn.ferix.Ro3.JavaInterface.nextMessageLoopIteration();
	}
	public static void logs() {
		com.morvelund.quarn.ferix.Ro3.Object.logInfo("script says 100%s %d %n");
	}
	public static void fails() {
		throw new IllegalStateException("driver failed");
	}
	public static void vmOptions() {
		BridgeSample.store(String.join("\n",
			java.lang.management.ManagementFactory.getRuntimeMXBean().getInputArguments()));
	}
	public static void threaded() {
		Thread thread = new Thread(() -> {
			String outcome;
			try {
				BridgeSample.storeWrong(Integer.valueOf(5));
				outcome = "clean";
			} catch (Throwable e) {
				outcome = "escaped " + e;
			}
			BridgeSample.store("thread " + outcome);
		});
		thread.start();
	}
}
)";

// The signature strings must agree with both the C++ functions and the id fields in kPeer.
// Parameter names are free: isPositive calls its parameter "value" here and "f" in the Java
// source. The root is joined to "src/" directly, so it has to end with a slash.
void PrepareBridgeSample(const std::string& root)
{
    BridgeSample::TYPE.RegisterStaticMethod(&Add, "int add(int a, int b)");
    BridgeSample::TYPE.RegisterStaticMethod(&Mix, "double mix(double d, int i)");
    BridgeSample::TYPE.RegisterStaticMethod(&Store, "void store(String text)");
    // For an instance method the signature leaves out the object: GetCount takes self in C++,
    // while the text lists no parameter.
    BridgeSample::TYPE.RegisterMethod(&GetCount, "int getCount()");
    BridgeSample::TYPE.RegisterMethod(&SetCount, "void setCount(int value)");
    BridgeSample::TYPE.RegisterStaticMethod(&Shared, "Test.BridgeSample shared()");
    BridgeSample::TYPE.RegisterStaticMethod(&CountOf, "int countOf(Test.BridgeSample s)");
    BridgeSample::TYPE.RegisterStaticMethod(&IsPositive, "bool isPositive(float value)");
    gShared = new BridgeSample;
    gShared->IncrementReferences();

    const std::string sources = root + "src/com/morvelund/quarn/ferix/";
    std::filesystem::create_directories(sources + "Test");
    std::filesystem::create_directories(sources + "Ro3");
    // The folders have to exist first, because an ofstream does not create them. Each stream is a
    // temporary that closes at the end of its statement, so the files are complete when the
    // function returns.
    std::ofstream(sources + "Test/BridgeSample.java") << kPeer;
    std::ofstream(sources + "Test/Driver.java") << kDriver;
    std::ofstream(sources + "Ro3/JavaInterface.java") << kBridgePeer;
}
// The initialiser exists for its side effect: it runs before main, and so before any suite asks
// for the VM. Adding a preparation after the VM has started would be too late for the class path.
const bool gBridgeSamplePrepared = JavaTestVmLocal::AddPreparation(&PrepareBridgeSample);

class JavaBridge : public ::testing::Test {
protected:
    // A start failure is only noted and printed here. SetUp turns it into a failure of each test,
    // with the reason attached.
    static void SetUpTestSuite()
    {
        const JavaTestVmLocal::Vm& vm = JavaTestVmLocal::GetVm();
        sBridge = vm.bridge;
        sStarted = vm.failure.empty();
        sHost = vm.host;
        if (!sStarted)
            std::fprintf(stderr, "%s\n", vm.failure.c_str());
    }

    static void TearDownTestSuite()
    {
        // Other tests run pause steps of their own systems.
        SetScriptInterfaceHost(nullptr);
    }

    // A failed ASSERT here keeps the test body from running, so the tests can use sBridge without
    // checking it. The host is installed again each time because the suite's teardown removes it,
    // and the globals are reset because the previous test leaves its result in them.
    void SetUp() override
    {
        ASSERT_NE(sBridge, nullptr);
        ASSERT_TRUE(sStarted) << JavaTestVmLocal::GetVm().failure;
        SetScriptInterfaceHost(sHost);
        gStored.clear();
        gStoreCalls = 0;
    }

    // Gives false when the Java method throws or does not exist, as the "fails" and "noSuchMethod"
    // cases show. The class name uses slashes, the form JNI expects.
    static bool Run(const char* name)
    {
        return sBridge->RunStaticJavaMethod("com/morvelund/quarn/ferix/Test/Driver", name);
    }

    static JavaInterface* sBridge;
    static bool sStarted;
    static ScriptInterfaceHost* sHost;
};

JavaInterface* JavaBridge::sBridge = nullptr;
bool JavaBridge::sStarted = false;
ScriptInterfaceHost* JavaBridge::sHost = nullptr;

} // namespace

// Covers int, double, float, boolean and string values in one run: 40 + 2 = 42, 1.5 * 10 + 7 =
// 22.0, and 2.5 and -1.0 on either side of zero.
TEST_F(JavaBridge, JavaCallsStaticScriptMethodsWithValues)
{
    EXPECT_TRUE(Run("calls"));
    // The double takes two words, so the int after it arrives intact.
    EXPECT_EQ(gStored, "add=42 mix=22.0 positive=true,false");
}

// The count is set through one variable and read through the other, so 17 proves that both stand
// for the same engine object and not merely for equal peers.
TEST_F(JavaBridge, SameEngineObjectGivesSamePeer)
{
    gShared->count = 0;
    EXPECT_TRUE(Run("objects"));
    EXPECT_EQ(gStored, "same=true count=17 countOf=17 handle=true");
    EXPECT_EQ(gShared->count, 17);
    // The peer holds one reference besides the test's own.
    EXPECT_EQ(gShared->GetReferenceCount(), 2);
}

TEST_F(JavaBridge, WrongArgumentIsLoggedAndMethodNotRun)
{
    // The exception texts must match exactly, including the dots in one class name and the slashes
    // in the other. The store count differs by case: wrongString fails in store itself, so it
    // stays 0, while wrongFloat fails in isPositive, Java receives false and then calls store
    // once.
    struct Case {
        const char* driver;
        const char* exception;
        int storeCalls;
        const char* stored;
    };
    // A wrong argument must never reach the engine method; the calling Java
    // code goes on as if the call returned nothing.
    const Case cases[] = {
        {"wrongString", "java.lang.ClassCastException: java.lang.String", 0, ""},
        {"wrongFloat", "java.lang.ClassCastException: java/lang/Float", 1, "wrongFloat=false"},
    };
    // Both cases share one test body, so the globals that SetUp cleared must be cleared again for
    // each, and each gets its own log capture.
    for (const Case& c : cases) {
        gStored.clear();
        gStoreCalls = 0;
        LogCapture log;
        EXPECT_TRUE(Run(c.driver)) << c.driver;
        EXPECT_TRUE(log.Contains(std::string("Exception occured: ") + c.exception)) << c.driver;
        EXPECT_EQ(gStoreCalls, c.storeCalls) << c.driver;
        EXPECT_EQ(gStored, c.stored) << c.driver;
    }
}

// JNI allows very few calls while an exception is pending, so one left behind would disturb
// whatever uses the bridge next. The last check shows that a missing method is reported as a plain
// false too.
TEST_F(JavaBridge, JavaExceptionIsLoggedAndCleared)
{
    LogCapture log;
    EXPECT_FALSE(Run("fails"));
    EXPECT_TRUE(log.Contains("Exception occured: java.lang.IllegalStateException: driver failed"));
    EXPECT_FALSE(sBridge->CheckJavaException());
    EXPECT_FALSE(Run("noSuchMethod"));
}

// The test thread is expected to hold the sync lock throughout normal running. The probe needs a
// second thread because the mutex is recursive: try_lock on the holding thread would succeed and
// prove nothing.
TEST_F(JavaBridge, SyncLockIsFreeOnlyInsideThePauseStep)
{
    auto otherThreadGetsLock = [] {
        bool got = false;
        std::thread other([&got] {
            got = sBridge->GetSyncLock().try_lock();
            if (got)
                sBridge->GetSyncLock().unlock();
        });
        // The join must come before the return, since the other thread writes the local variable
        // by reference.
        other.join();
        return got;
    };
    EXPECT_FALSE(otherThreadGetsLock());
    GetScriptInterfaceHost()->UnlockScriptInterfaces();
    EXPECT_TRUE(otherThreadGetsLock());
    // Every unlock on this thread is paired with a lock before the test ends, as later tests start
    // from the state where the main thread holds it.
    GetScriptInterfaceHost()->LockScriptInterfaces();
    EXPECT_FALSE(otherThreadGetsLock());
    // A pause step on a thread that does not hold the lock leaves it held.
    std::thread([] {
        GetScriptInterfaceHost()->UnlockScriptInterfaces();
    }).join();
    EXPECT_FALSE(otherThreadGetsLock());
}

TEST_F(JavaBridge, JavaPausesAndStepsTheMessageLoop)
{
    Ro3Test::TestSystem system;
    // The Java calls act on the current system, so the test system has to be installed before Run.
    // Pausing gives PAUSE_PAUSED, a step request PAUSE_STEP_REQUESTED, and the loop's own
    // PauseStep then PAUSE_STEP_RUNNING.
    SetSystem(&system);
    EXPECT_TRUE(Run("pause"));
    EXPECT_EQ(system.GetPauseState(), System::PAUSE_PAUSED);
    EXPECT_TRUE(Run("step"));
    EXPECT_EQ(system.GetPauseState(), System::PAUSE_STEP_REQUESTED);
    // The loop runs the requested frame and stops again at the next step.
    system.PauseStep();
    EXPECT_EQ(system.GetPauseState(), System::PAUSE_STEP_RUNNING);
    // The system is a local variable; left installed, the global pointer would dangle once the
    // test returns.
    SetSystem(nullptr);
}

// The text carries format specifiers on purpose. Used as a format string it would read arguments
// that were not passed, and "%n" would even write through one.
TEST_F(JavaBridge, ScriptTextIsLoggedAsText)
{
    LogCapture log;
    EXPECT_TRUE(Run("logs"));
    EXPECT_TRUE(log.Contains("script says 100%s %d %n"));
}

namespace {
// Packs its arguments into a va_list, the form VfprintfHook takes, and passes on the returned
// length.
int Hook(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int length = JavaInterface::VfprintfHook(stderr, format, arguments);
    va_end(arguments);
    return length;
}
} // namespace

// The return value is the full formatted length, while the logged text is limited to 4095
// characters. "[value 50%s%n: 7]" has 17 characters; 5000 times 'x' returns 5000, but the log
// holds a run of 4095 and none of 4096.
TEST(JavaVmOutput, FormattedOnceThenLoggedAsText)
{
    LogCapture log(gLogFerix, LOG_INFO);
    // The VM's own arguments are formatted; a '%' that they bring in stays text.
    EXPECT_EQ(Hook("[%s: %d]", "value 50%s%n", 7), 17);
    EXPECT_TRUE(log.Contains("[value 50%s%n: 7]"));
    const std::string longText(5000, 'x');
    EXPECT_EQ(Hook("%s", longText.c_str()), 5000);
    EXPECT_TRUE(log.Contains(std::string(4095, 'x')));
    EXPECT_FALSE(log.Contains(std::string(4096, 'x')));
}

// Compares the whole list, so an added, missing or reordered option fails. Developer mode differs
// by two entries, the debugger agent and the JNI trace, placed between the output hook and the
// memory sizes.
TEST(JavaVmOptions, DebuggerAndJniTracesOnlyForDevelopers)
{
    struct Case {
        bool developer;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {false, {"-Djava.class.path=/a:/b", "vfprintf", "-Xmn50M", "-Xms100M", "-Xmx200M", "-Xint"}},
        {true,
         {"-Djava.class.path=/a:/b", "vfprintf",
          "-agentlib:jdwp=transport=dt_socket,server=y,address=127.0.0.1:8000,suspend=n", "-verbose:jni", "-Xmn50M",
          "-Xms100M", "-Xmx200M", "-Xint"}},
    };
    for (const Case& c : cases) {
        Array<String> options(0, 1);
        JavaInterface::GetVmOptions("/a:/b", c.developer, options);
        std::vector<std::string> got;
        for (int32_t i = 0; i < options.GetQuantity(); ++i)
            got.push_back(options.At(i)->GetText());
        EXPECT_EQ(got, c.expected) << c.developer;
    }
}

namespace JavaBridgeTestLocal {
// A marshaller whose wrapper class the VM does not have.
class TypeMissing : public JavaValueType {
public:
    TypeMissing() : JavaValueType("java/lang/NoSuchBox", "F") {}
    String GetJavaTypeName() const override { return "float"; }
};

// Looks the type up by its script name, takes the marshaller at that type's index and casts it.
// The result is null when the slot holds a marshaller of another class.
template <class T> T* MarshallerOf(const JavaInterface& bridge, const char* typeName)
{
    return dynamic_cast<T*>(bridge.GetMarshaller(ScriptTypeTable::FindByName(typeName).index));
}
} // namespace JavaBridgeTestLocal

TEST_F(JavaBridge, TheVmRunsWithoutTheDebuggerAgentOutsideDeveloperMode)
{
    // The shared VM was started the way a game starts it, by the run's script
    // interfaces, in a test program that is no developer run. The VM itself
    // says what it was started with, so no port needs to be free or probed.
    EXPECT_FALSE(Application::IsDeveloperMode());
    EXPECT_FALSE(JavaTestVmLocal::StartLogged(JavaTestVmLocal::GetVm(), L"Java debugger listening"));
    ASSERT_TRUE(Run("vmOptions"));
    std::vector<std::string> options;
    std::stringstream lines(gStored);
    for (std::string line; std::getline(lines, line);)
        options.push_back(line);
    // Tests for a prefix, since rfind with position 0 can match only at the start. That way an
    // option is found whatever value follows its name.
    const auto has = [&options](const std::string& start) {
        return std::any_of(options.begin(), options.end(),
                           [&start](const std::string& option) { return option.rfind(start, 0) == 0; });
    };
    // The options the bridge builds did reach the VM (it lists them without
    // the class path)...
    EXPECT_TRUE(has("-Xint")) << gStored;
    EXPECT_TRUE(has("-Xmx200M")) << gStored;
    // ...and neither the debugger agent nor the JNI traces are among them.
    EXPECT_FALSE(has("-agentlib:jdwp")) << gStored;
    EXPECT_FALSE(has("-Xrunjdwp")) << gStored;
    EXPECT_FALSE(has("-verbose:jni")) << gStored;
}

TEST_F(JavaBridge, MarshallersFindWhatTheyNeedAndTheFirstFailureEndsTheLoop)
{
    using JavaBridgeTestLocal::MarshallerOf;
    // A separate bridge object that only resolves its marshallers, using the environment of the VM
    // that already runs. The shared bridge's own type table is not touched.
    JavaInterface whole(7, "");
    EXPECT_TRUE(whole.InitTypes(sBridge->GetEnvironment()));
    ASSERT_NE(MarshallerOf<TypeDouble>(whole, "double"), nullptr);
    EXPECT_NE(MarshallerOf<TypeDouble>(whole, "double")->GetClass(), nullptr);
    EXPECT_NE(MarshallerOf<TypeDouble>(whole, "double")->GetValueField(), nullptr);
    ASSERT_NE(MarshallerOf<TypeVector3f>(whole, "Ro3.Vector3f"), nullptr);
    EXPECT_NE(MarshallerOf<TypeVector3f>(whole, "Ro3.Vector3f")->GetConstructor(), nullptr);
    EXPECT_NE(MarshallerOf<TypeVector3f>(whole, "Ro3.Vector3f")->GetField(2), nullptr);
    ASSERT_NE(MarshallerOf<Ro3::TypeString>(whole, "String"), nullptr);
    EXPECT_NE(MarshallerOf<Ro3::TypeString>(whole, "String")->GetClass(), nullptr);
    ASSERT_NE(MarshallerOf<Ro3::TypeObject>(whole, "Ro3.Object"), nullptr);
    EXPECT_NE(MarshallerOf<Ro3::TypeObject>(whole, "Ro3.Object")->GetClassNameMethod(), nullptr);

    JavaInterface broken(8, "");
    // Replaces the marshaller for "float" with one whose wrapper class cannot be found, so the
    // loop fails in the middle of the table and both sides of the failure can be checked.
    broken.RegisterType("float", new JavaBridgeTestLocal::TypeMissing);
    LogCapture log;
    EXPECT_FALSE(broken.InitTypes(sBridge->GetEnvironment()));
    EXPECT_TRUE(log.Contains("InitTypes failed, type float"));
    // The table runs in script type order: "int" before "float" started,
    // "double" after it was never reached.
    EXPECT_NE(MarshallerOf<TypeInt>(broken, "int")->GetClass(), nullptr);
    EXPECT_EQ(MarshallerOf<TypeDouble>(broken, "double")->GetClass(), nullptr);
    // The VM's complaint about the missing class is cleared, not left pending.
    EXPECT_FALSE(sBridge->CheckJavaException());
}

TEST_F(JavaBridge, JavaThreadsCallOnlyInsideThePauseStepAndTheirExceptionsAreCleared)
{
    ASSERT_TRUE(Run("threaded"));
    // Takes the lock because the Java thread writes the counter. The mutex is recursive, so
    // calling this while the main thread already holds it does not block.
    auto calls = [] {
        std::lock_guard<std::recursive_mutex> hold(sBridge->GetSyncLock());
        return gStoreCalls;
    };
    // The main thread holds the lock, so the thread's call waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls(), 0);
    LogCapture log;
    GetScriptInterfaceHost()->UnlockScriptInterfaces();
    // Waits at most about 5 seconds, 1000 rounds of 5 ms. calls() frees the lock after each look,
    // which lets the Java thread in. The rejected storeWrong does not raise the counter, so the
    // first change seen is the thread's final report.
    for (int i = 0; i < 1000 && calls() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    GetScriptInterfaceHost()->LockScriptInterfaces();
    std::lock_guard<std::recursive_mutex> hold(sBridge->GetSyncLock());
    // "clean" means that the cast error did not reach the Java thread's catch block; the log line
    // below shows that it did occur and was handled inside the bridge.
    EXPECT_EQ(gStored, "thread clean");
    EXPECT_TRUE(log.Contains("Exception occured: java.lang.ClassCastException: java.lang.String"));
}
