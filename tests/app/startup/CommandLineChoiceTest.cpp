#include "app/startup/CommandLineChoice.h"

#include "app/startup/DeveloperSwitch.h"
#include "app/watchdog/Watchdog.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace CommandLineChoiceTestLocal {

using Ro3::Array;
using Ro3::CommandLineChoice;
using Ro3::DeveloperSwitch;
using Ro3::String;

namespace {
constexpr uint32_t kKey = 0x0BADC0DE;

// Services that answer only what the choice asks: whether they stand alone and
// the host's parameters, counting how often they were asked.
class FakeServices : public Ro3::Watchdog {
public:
    FakeServices(bool standalone, const char* parameters) : mStandalone(standalone), mParameters(parameters) {}
    void SetTimeout(int32_t) override {}
    void SetParameter(const String&, const String&) override {}
    String GetParameter(const String&) override { return String(); }
    String GetParameters() override
    {
        ++parameterRequests;
        return mParameters;
    }
    bool Execute(const String&, const String&, const String&, const String&) override { return false; }
    void Schedule(const String&, const String&, const String&, const String&) override {}
    bool IsProcessFinished(const String&, bool&, int32_t&) override { return false; }
    void OpenHelpCMS(String) override {}
    void Poll() override {}
    void LogToConsole(const std::wstring&) override {}
    int32_t SendRequest(const String&, const String&, const Array<String>&) override { return -1; }
    bool GetResponse(int32_t, bool&, Array<String>&) override { return false; }
    bool IsStandalone() override { return mStandalone; }

    int parameterRequests = 0;

private:
    bool mStandalone;
    String mParameters;
};

int gKeyReads = 0;
uint32_t TestKey()
{
    ++gKeyReads;
    return kKey;
}
} // namespace

TEST(CommandLineChoice, ChoosesTheLineTheProgramObeys)
{
    const std::string right = DeveloperSwitch::CheckValue(kKey).GetText();
    struct Case {
        std::string processLine;
        bool standalone;
        std::string expected;
        int parameterRequests;
        int keyReads;
    };
    const Case cases[] = {
        // Under a host without the switch: the program's path and the host's parameters.
        {"/opt/game/game -language de", false, "/opt/game/game -game ski -multistart 1", 1, 0},
        {"", false, "-game ski -multistart 1", 1, 0},
        {"\"/opt/My Game/game\" -x 1", false, "\"/opt/My Game/game\" -game ski -multistart 1", 1, 0},
        // A standalone program keeps its own line.
        {"/opt/updater -execute game", true, "/opt/updater -execute game", 0, 0},
        // The right value: the own line, without the switch; the host is not asked.
        {"/opt/game/game -quarn " + right + " -multistart 1", false, "/opt/game/game -multistart 1", 0, 1},
        {"/opt/game/game -title \"two words\" -quarn " + right, true, "/opt/game/game -title \"two words\"", 0, 1},
        // A wrong value: the program's path alone, also for a standalone program.
        {"/opt/game/game -quarn 0a1b2c -multistart 1", false, "/opt/game/game", 0, 1},
        {"\"/opt/My Game/game\" -quarn " + right + "0", true, "\"/opt/My Game/game\"", 0, 1},
        {"-quarn wrong", false, "exe", 0, 1},
        // A value that begins with '-' is no value: the switch counts as absent.
        {"/opt/game/game -quarn -multistart 1", false, "/opt/game/game -game ski -multistart 1", 1, 0},
        {"/opt/game/game -quarn", true, "/opt/game/game -quarn", 0, 0},
    };
    for (const Case& c : cases) {
        FakeServices services(c.standalone, "-game ski -multistart 1");
        gKeyReads = 0;
        LogCapture log;
        const String chosen =
            CommandLineChoice::Choose(String(static_cast<int32_t>(c.processLine.size()), c.processLine.data()),
                                      services, &TestKey);
        EXPECT_EQ(std::string(chosen.GetText()), c.expected) << c.processLine;
        EXPECT_EQ(services.parameterRequests, c.parameterRequests) << c.processLine;
        EXPECT_EQ(gKeyReads, c.keyReads) << c.processLine;
        // Neither the check value nor a wrong value is ever logged.
        EXPECT_FALSE(log.Contains(right)) << c.processLine;
        // (Letters in it: a log line's time stamp may hold any run of digits.)
        EXPECT_FALSE(log.Contains("0a1b2c")) << c.processLine;
    }
}

TEST(CommandLineChoice, WrongValueIsLoggedAsAWarning)
{
    FakeServices services(false, "");
    LogCapture log;
    const String chosen = CommandLineChoice::Choose("/opt/game/game -quarn nope -loglevel 3", services, &TestKey);
    EXPECT_STREQ(chosen.GetText(), "/opt/game/game");
    EXPECT_TRUE(log.Contains("CommandLineChoice::Choose: the developer switch's value is wrong; every option is dropped"));
    EXPECT_FALSE(log.Contains("nope"));
}

} // namespace CommandLineChoiceTestLocal
