/*
 * Checks the table that turns engine objects into int handles: 0 stands for no object, a freed
 * handle finds nothing until its slot is used again, and emptying the table hands back what it
 * still held.
 */
#include "app/java/JavaHandleTable.h"

#include "core/objects/Object.h"

#include <gtest/gtest.h>

namespace JavaHandleTableTestLocal {

using namespace Ro3;

TEST(JavaHandleTable, HandlesFindTheirObjects)
{
    Object first;
    Object second;
    JavaHandleTable table;
    EXPECT_EQ(table.Add(nullptr), 0);
    const int32_t a = table.Add(&first);
    const int32_t b = table.Add(&second);
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(table.Get(a), &first);
    EXPECT_EQ(table.Get(b), &second);
    EXPECT_EQ(table.GetQuantity(), 2);
}

TEST(JavaHandleTable, UnknownAndFreedHandlesGiveNull)
{
    Object object;
    JavaHandleTable table;
    const int32_t handle = table.Add(&object);
    // Covers zero, negatives, the value just past the last handle and both far ends, so a lookup
    // has to check its range on both sides.
    for (int32_t bad : {0, -1, handle + 1, 1 << 30, INT32_MIN})
        EXPECT_EQ(table.Get(bad), nullptr) << bad;
    EXPECT_EQ(table.Remove(handle), &object);
    EXPECT_EQ(table.Get(handle), nullptr);
    // A second removal must not free the slot twice.
    EXPECT_EQ(table.Remove(handle), nullptr);
    EXPECT_EQ(table.GetQuantity(), 0);
    Object a;
    Object b;
    // The freed slot is used first, so the old handle now finds a different object; only the
    // second Add takes a new slot.
    const int32_t reused = table.Add(&a);
    const int32_t fresh = table.Add(&b);
    EXPECT_EQ(reused, handle);
    EXPECT_NE(fresh, reused);
    EXPECT_EQ(table.Get(reused), &a);
    EXPECT_EQ(table.Get(fresh), &b);
}

TEST(JavaHandleTable, RemoveAllGivesEveryHeldObjectOnce)
{
    Object a;
    Object b;
    Object c;
    JavaHandleTable table;
    const int32_t first = table.Add(&a);
    const int32_t second = table.Add(&b);
    table.Add(&c);
    table.Remove(second);
    Array<Object*> objects(0, 1);
    // The removed slot is skipped, leaving &a and &c in the order they were added.
    table.RemoveAll(objects);
    ASSERT_EQ(objects.GetQuantity(), 2);
    EXPECT_EQ(*objects.At(0), &a);
    EXPECT_EQ(*objects.At(1), &c);
    EXPECT_EQ(table.GetQuantity(), 0);
    EXPECT_EQ(table.Get(first), nullptr);
    // Handles start again from the first one.
    EXPECT_EQ(table.Add(&b), first);
}

} // namespace JavaHandleTableTestLocal
