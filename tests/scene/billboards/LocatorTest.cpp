/*
 * Saves a locator, loads it back and compares the position, then hands the loader damaged copies
 * of the same bytes, which must give null instead of an object. The good load comes first, so the
 * later failures can be put down to the damage.
 */
#include "scene/billboards/Locator.h"

#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace LocatorTestLocal {

using namespace Ro3;
using namespace Ro3Test;

TEST(Locator, PositionRoundTripsAndHostileRecordsFail)
{
    Ptr<Locator> locator(new Locator());
    EXPECT_EQ(locator->GetPosition(), Vector3f(0, 0, 0));
    locator->SetName("start");
    locator->SetPosition(Vector3f(1.5f, -2.0f, 4321.25f));
    const std::vector<uint8_t> bytes = SaveOne(locator.Get());
    Ptr<Object> object = LoadOne(bytes);
    Locator* loaded = As<Locator>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetPosition(), Vector3f(1.5f, -2.0f, 4321.25f));
    Stream stream;
    Ptr<Locator> blank(new Locator());
    blank->SetName("start");
    // Both have the same name, so the Object parts are equal in size and the 12 bytes left are the
    // three position floats.
    EXPECT_EQ(locator->GetDiskUsed(stream), blank->Object::GetDiskUsed(stream) + 12);

    std::vector<uint8_t> hostile = bytes;
    const float marker = 4321.25f;
    const float infinity = std::numeric_limits<float>::infinity();
    // Tries every byte offset, so the test needs no knowledge of where z lies in the file.
    for (size_t i = 0; i + 4 <= hostile.size(); ++i)
        if (std::memcmp(&hostile[i], &marker, 4) == 0)
            std::memcpy(&hostile[i], &infinity, 4);
    LogCapture log;
    EXPECT_EQ(LoadOne(hostile), nullptr);
    EXPECT_TRUE(log.Contains(std::string("Locator::Load")));
    // Twelve lengths, from the whole position missing to one byte short.
    for (size_t cut = bytes.size() - 12; cut < bytes.size(); ++cut)
        EXPECT_EQ(LoadOne(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut))), nullptr);
}

} // namespace LocatorTestLocal
