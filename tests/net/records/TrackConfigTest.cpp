/*
 * Tests a track configuration made by its registered type name: its resting values, its answer to
 * an index out of range and its type record, which derives directly from Object and declares no
 * attributes.
 */
#include "net/records/TrackConfig.h"

#include "core/objects/Ptr.h"
#include "core/objects/Rtti.h"

#include <gtest/gtest.h>

namespace TrackConfigTestLocal {

using namespace Ro3;

TEST(TrackConfig, IsMadeByItsTypeNameWithEmptyTextsAndOneZero)
{
    Ptr<Object> made(Object::New("Ro3.TrackConfig"));
    ASSERT_NE(nullptr, made.Get());
    // Comparing the type's address proves the exact class, which the static_cast below relies on.
    ASSERT_EQ(&TrackConfig::TYPE, &made->GetType());
    const auto* config = static_cast<const TrackConfig*>(made.Get());
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_STREQ("", config->GetText(i).GetText()) << i;
    ASSERT_EQ(1, config->GetIntegers().GetQuantity());
    EXPECT_EQ(0, config->GetIntegers()[0]);
    // An index outside the four texts reads the first rather than past them.
    EXPECT_EQ(&config->GetText(0), &config->GetText(4));
    // Addresses are compared because all four texts are empty, so equal contents would prove
    // nothing.
    EXPECT_EQ(&config->GetText(0), &config->GetText(-1));
}

TEST(TrackConfig, DeclaresNoAttributes)
{
    EXPECT_EQ(&Object::TYPE, TrackConfig::TYPE.GetBase());
    EXPECT_EQ(0, TrackConfig::TYPE.GetClassAttributeQuantity());
}

} // namespace TrackConfigTestLocal
