// Nothing in this program mentions these classes, so a type record is present
// only when its library was linked whole. One registered type of every static
// subsystem library that has any.
#include "core/objects/Rtti.h"

#include <gtest/gtest.h>

namespace WholeArchiveLinkTestLocal {

namespace {

struct RegisteredType {
    const char* library;
    const char* typeName;
};

const RegisteredType kRegisteredTypes[] = {
    {"core", "Collision.PolySoup"},
    {"app", "BrenvikProfiler"},
};

TEST(WholeArchiveLink, EveryLibraryRegistersItsTypesWithoutBeingNamed)
{
    for (const RegisteredType& registered : kRegisteredTypes)
        EXPECT_NE(Ro3::Rtti::Find(registered.typeName), nullptr)
            << registered.typeName << " of " << registered.library << " is missing";
}

} // namespace

} // namespace WholeArchiveLinkTestLocal
