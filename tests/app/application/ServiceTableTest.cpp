#include "app/application/ServiceFactories.h"
#include "support/ServiceFactoriesScope.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace ServiceTableTestLocal {

using namespace Ro3Test;

// Which hook of the table holds which callable: an empty hook is "void".
std::vector<std::string> Installed(const Ro3::ServiceFactories& table)
{
    std::vector<std::string> kinds;
    const auto add = [&kinds](const auto& hook) { kinds.push_back(hook.target_type().name()); };
    add(table.network);
    add(table.soundRenderer);
    add(table.defaultProtocol);
    add(table.guiSystem);
    add(table.guiStack);
    add(table.guiResourceEntry);
    add(table.localListener);
    add(table.musicChannel);
    add(table.soundChannel);
    add(table.adManager);
    add(table.achievementManager);
    add(table.splashMode);
    add(table.menuMode);
    add(table.commonMode);
    add(table.xmppMode);
    add(table.raceMode);
    add(table.validationMode);
    add(table.screenshot);
    add(table.keyEventReader);
    return kinds;
}

// Every test of this program must leave the service table as it found it, so
// that no test depends on the ones that ran before it in the same process.
class ServiceTableKeeper : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { mBefore = Installed(Ro3::GetServiceFactories()); }
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        const std::vector<std::string> after = Installed(Ro3::GetServiceFactories());
        for (size_t hook = 0; hook < after.size(); ++hook)
            EXPECT_EQ(after[hook], mBefore[hook])
                << test.test_suite_name() << "." << test.name() << " changed hook " << hook
                << " of the service table";
    }

private:
    std::vector<std::string> mBefore;
};

const bool kKeeperInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ServiceTableKeeper());
    return true;
}();

TEST(ServiceFactoriesScope, GivesBackTheTableItFound)
{
    Ro3::ServiceFactories& table = Ro3::GetServiceFactories();
    const std::vector<std::string> before = Installed(table);
    {
        ServiceFactoriesScope scope;
        table.Clear();
        table.screenshot = [] {};
        table.menuMode = []() -> Ro3::Mode* { return nullptr; };
        EXPECT_NE(Installed(table), before);
    }
    EXPECT_EQ(Installed(table), before);
}

TEST(ServiceFactoriesScope, TheStartUpHooksAreInstalledWhateverRanBefore)
{
    // Installed by the libraries' start-up code; a test that emptied the
    // table and left it so would take them from every later test.
    const Ro3::ServiceFactories& table = Ro3::GetServiceFactories();
    EXPECT_TRUE(static_cast<bool>(table.network));
    EXPECT_TRUE(static_cast<bool>(table.guiStack));
    EXPECT_TRUE(static_cast<bool>(table.keyEventReader));
    EXPECT_TRUE(static_cast<bool>(table.screenshot));
}

} // namespace ServiceTableTestLocal
