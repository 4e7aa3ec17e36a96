// Runs the program's start-up phases once before the first test, as the start
// function does, so that factories and declarations exist in every test.
#include "core/objects/StartupPhases.h"

#include <gtest/gtest.h>

namespace StartupEnvironmentLocal {

namespace {
class StartupEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Ro3::RunPreMainInitializers(); }
};

[[maybe_unused]] ::testing::Environment* const gStartup =
    ::testing::AddGlobalTestEnvironment(new StartupEnvironment);
} // namespace

} // namespace StartupEnvironmentLocal
