// The start function's Java step run for real: the start_child program (the
// process shell, the start function and a small application) with the options
// "classes", "generatejavastubs" and "source", its exit code, log and the
// files it writes.
#include "support/StartChildRun.h"
#include "support/TempFolder.h"
#include "tests/app/java/JavaTestVm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace JavaStartTestLocal {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using Outcome = Ro3Test::StartChildOutcome;

// One run of the program in the folder: the developer switch keeps the given
// arguments, the log goes to "start.log" there.
Outcome RunChild(const TempFolder& folder, const std::vector<std::string>& arguments)
{
    return Ro3Test::RunStartChild(folder.Path(), arguments);
}

std::vector<std::string> GameOptions(std::vector<std::string> more)
{
    std::vector<std::string> options = {"-game", "ski", "-installation", "00112233445566778899aabbccddeeff",
                                        "-null", "1", "-loglevel", "3"};
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

} // namespace JavaStartTestLocal

namespace JST = JavaStartTestLocal;

TEST(JavaStart, StubModeWritesThePeerSourcesAndEndsWithoutTheGame)
{
    TempFolder folder;
    const std::string source = folder.Path() + "java/";
    const std::string peers = source + "com/morvelund/quarn/ferix/Ro3/";
    // A class file written by hand stays; a base file only this run made
    // before, of a type that no longer exists, goes.
    folder.Write("java/com/morvelund/quarn/ferix/Ro3/JavaInterface.java", "// hand-written\n");
    folder.Write("java/com/morvelund/quarn/ferix/Ro3/GoneFerixbase.java",
                 "//###beginreferences###//\n//###engine###//\n//###endreferences###//\n\n\nclass GoneFerixbase {}");
    const JST::Outcome outcome =
        JST::RunChild(folder, JST::GameOptions({"-classes", folder.Path() + "classes", "-generatejavastubs", "engine",
                                                "-source", source}));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    const std::string base = JST::ReadText(peers + "JavaInterfaceFerixbase.java");
    EXPECT_EQ(base.rfind("//###beginreferences###//\n//###engine###//\n//###endreferences###//\n\n\npackage "
                         "com.morvelund.quarn.ferix.Ro3;",
                         0),
              0u)
        << base;
    EXPECT_NE(base.find("\tpublic static void nextMessageLoopIteration() {\n"), std::string::npos) << base;
    EXPECT_TRUE(std::filesystem::exists(peers + "AttributeIntFerixbase.java"));
    EXPECT_TRUE(std::filesystem::exists(peers + "AttributeInt.java"));
    EXPECT_EQ(JST::ReadText(peers + "JavaInterface.java"), "// hand-written\n");
    EXPECT_FALSE(std::filesystem::exists(peers + "GoneFerixbase.java"));
    // The root peer class is hand-written, never generated.
    EXPECT_FALSE(std::filesystem::exists(peers + "Object.java"));
    // No application, no launcher, no game.
    EXPECT_FALSE(outcome.Logged("creating application")) << outcome.log;
    EXPECT_FALSE(outcome.Logged("starting runloop"));
    EXPECT_FALSE(outcome.Logged("start child: startup"));
    EXPECT_FALSE(outcome.Logged("could not initialize Javainterface"));
}

TEST(JavaStart, StubModeWithoutSourceFails)
{
    TempFolder folder;
    const JST::Outcome outcome = JST::RunChild(
        folder, JST::GameOptions({"-classes", folder.Path() + "classes", "-generatejavastubs", "engine"}));
    // -1 seen from outside.
    EXPECT_EQ(outcome.exitCode, 255) << outcome.log;
    EXPECT_TRUE(outcome.Logged("could not generate java stubs: missing -source"));
    EXPECT_FALSE(outcome.Logged("creating application"));
    EXPECT_FALSE(outcome.Logged("starting runloop"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "com"));
}

TEST(JavaStart, WithoutClassesNoBridgeIsMade)
{
    TempFolder folder;
    const JST::Outcome outcome = JST::RunChild(folder, JST::GameOptions({}));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_TRUE(outcome.Logged("could not initialize Javainterface: missing -classes"));
    EXPECT_TRUE(outcome.Logged("start child: frame 3"));
    EXPECT_FALSE(outcome.Logged("JavaInterface::"));
}

TEST(JavaStart, GameRunsWithTheBridgeAndWithoutItWhenItCannotStart)
{
    TempFolder folder;
    // The hand-written peer classes are all the bridge needs to start.
    const std::string peers = JavaTestVmLocal::SourceRoot() + "java/com/morvelund/quarn/ferix/Ro3/";
    const std::string command = "javac -nowarn -d '" + folder.Path() + "classes' '" + peers + "Object.java' '" +
                                peers + "Vector3f.java' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    struct Case {
        const char* classes;
        const char* failure;
    };
    const Case cases[] = {
        {"classes", nullptr},
        {"missing", "JavaInterface::RegisterNatives could not obtain Ro3Object class"},
    };
    for (const Case& c : cases) {
        const JST::Outcome outcome = JST::RunChild(folder, JST::GameOptions({"-classes", folder.Path() + c.classes}));
        EXPECT_EQ(outcome.exitCode, 0) << c.classes << "\n" << outcome.log;
        EXPECT_TRUE(outcome.Logged("start child: frame 3")) << c.classes;
        EXPECT_FALSE(outcome.Logged("could not initialize Javainterface")) << c.classes;
        if (c.failure != nullptr) {
            EXPECT_TRUE(outcome.Logged(c.failure)) << c.classes << "\n" << outcome.log;
        } else {
            // The VM ran: the bridge linked the engine's types to the class path.
            EXPECT_TRUE(outcome.Logged("JavaInterface::LinkMethods(): no peer class for Ro3.AttributeInt"))
                << outcome.log;
            EXPECT_FALSE(outcome.Logged("() failed")) << outcome.log;
            EXPECT_FALSE(outcome.Logged("could not obtain"));
            EXPECT_FALSE(outcome.Logged("Exception occured"));
            EXPECT_FALSE(outcome.Logged("Can't create Java VM"));
        }
    }
}
