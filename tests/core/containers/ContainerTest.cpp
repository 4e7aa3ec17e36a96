#include "core/containers/Array.h"
#include "core/containers/HashSet.h"
#include "core/containers/HashTable.h"
#include "core/text/String.h"

#include <gtest/gtest.h>

#include <vector>

using Ro3::Array;
using Ro3::HashSet;
using Ro3::HashTable;
using Ro3::String;

TEST(Array, GrowthSequenceFromZeroWithStepOne)
{
    Array<int> numbers(0, 1);
    std::vector<int> capacities;
    for (int i = 0; i < 30; ++i) {
        int before = numbers.GetCapacity();
        numbers.Append(i);
        if (numbers.GetCapacity() != before)
            capacities.push_back(numbers.GetCapacity());
    }
    std::vector<int> expected;
    for (int c = 1; c <= 20; ++c)
        expected.push_back(c);
    for (int c = 22; c <= 30; c += 2)
        expected.push_back(c);
    EXPECT_EQ(capacities, expected);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(numbers[i], i);
}

TEST(Array, GrowthTable)
{
    struct Case {
        int capacity;
        int growStep;
        int grown;
    } cases[] = {{10, 1, 11}, {100, 1, 110}, {0, 5, 5}, {2560, 256, 2816}, {2816, 256, 3097}, {3097, 256, 3406}};
    for (const Case& c : cases) {
        Array<int> numbers(c.capacity, c.growStep);
        numbers.SetQuantity(c.capacity);
        numbers.Append(1);
        EXPECT_EQ(numbers.GetCapacity(), c.grown) << c.capacity << "+" << c.growStep;
        EXPECT_EQ(numbers.GetQuantity(), c.capacity + 1);
    }
}

TEST(Array, FullArrayWithoutGrowStepReplacesLast)
{
    Array<int> numbers(2, 0);
    numbers.Append(1);
    numbers.Append(2);
    numbers.Append(3);
    EXPECT_EQ(numbers.GetQuantity(), 2);
    EXPECT_EQ(numbers[1], 3);
    Array<int> none(0, 0);
    EXPECT_EQ(none.Append(5), nullptr);
    EXPECT_EQ(none.GetQuantity(), 0);
}

TEST(Array, AtClampsAndIsNullWhenEmpty)
{
    Array<int> numbers(0, 1);
    EXPECT_EQ(numbers.At(0), nullptr);
    numbers.Append(7);
    numbers.Append(8);
    EXPECT_EQ(*numbers.At(-5), 7);
    EXPECT_EQ(*numbers.At(2 + 3), 8);
}

TEST(Array, SetQuantityResetsDroppedSlotsAndReserveKeeps)
{
    Array<String> names(0, 1);
    for (const char* n : {"a", "b", "c", "d", "e"})
        names.Append(n);
    names.SetQuantity(2);
    EXPECT_EQ(names.GetQuantity(), 2);
    for (int i = 2; i < 5; ++i)
        EXPECT_TRUE(names.GetElements()[i].IsEmpty());
    Array<int> numbers(0, 1);
    for (int i = 0; i < 5; ++i)
        numbers.Append(i);
    numbers.Reserve(3, true);
    EXPECT_EQ(numbers.GetQuantity(), 3);
    EXPECT_EQ(numbers.GetCapacity(), 3);
    EXPECT_EQ(numbers[2], 2);
    numbers.Reserve(8, false);
    EXPECT_EQ(numbers.GetQuantity(), 0);
    numbers.Reserve(0, true);
    EXPECT_EQ(numbers.GetCapacity(), 0);
}

TEST(Array, RemoveAtMovesDown)
{
    Array<String> names(0, 1);
    for (const char* n : {"a", "b", "c"})
        names.Append(n);
    names.RemoveAt(7);
    names.RemoveAt(0);
    ASSERT_EQ(names.GetQuantity(), 2);
    EXPECT_STREQ(names[0].GetText(), "b");
    EXPECT_STREQ(names[1].GetText(), "c");
    EXPECT_TRUE(names.GetElements()[2].IsEmpty());
}

TEST(Array, ReflectionNamesElementTypes)
{
    Array<String> names;
    Array<int> numbers;
    Array<std::wstring> wides;
    Ro3::ArrayBase* base = &names;
    EXPECT_STREQ(base->GetElementTypeName(true), "Ro3.AttributeString");
    EXPECT_STREQ(base->GetElementTypeName(false), "String");
    EXPECT_STREQ(static_cast<Ro3::ArrayBase&>(numbers).GetElementTypeName(true), "Ro3.AttributeInt");
    EXPECT_STREQ(static_cast<Ro3::ArrayBase&>(wides).GetElementTypeName(false), "void");
    String value("x");
    base->AppendAddress(&value);
    EXPECT_EQ(base->GetQuantity(), 1);
    EXPECT_STREQ(static_cast<String*>(base->AtAddress(0))->GetText(), "x");
}

TEST(HashTable, GoldenRatioBucket)
{
    EXPECT_EQ(Ro3::GoldenRatioBucket(10, 7), 5);
    EXPECT_EQ(Ro3::GoldenRatioBucket(0, 7), 0);
    HashTable<String, int> table(256);
    EXPECT_EQ(table.BucketOf("ab"), table.BucketOf("cd"));
}

TEST(HashTable, StringKeysShareBucketByLengthAndIterateNewestFirst)
{
    HashTable<String, int> table(256);
    EXPECT_TRUE(table.Insert("ab", 1));
    EXPECT_TRUE(table.Insert("cd", 2));
    EXPECT_FALSE(table.Insert("ab", 9));
    EXPECT_EQ(*table.Find("ab"), 1);
    EXPECT_EQ(*table.Find("cd"), 2);
    EXPECT_EQ(table.Find("xy"), nullptr);
    String key;
    ASSERT_NE(table.GetFirst(&key), nullptr);
    EXPECT_STREQ(key.GetText(), "cd");
    ASSERT_NE(table.GetNext(&key), nullptr);
    EXPECT_STREQ(key.GetText(), "ab");
    EXPECT_EQ(table.GetNext(&key), nullptr);
    EXPECT_TRUE(table.Remove("cd"));
    EXPECT_FALSE(table.Remove("cd"));
    EXPECT_EQ(table.GetCount(), 1);
    table.RemoveAll();
    EXPECT_EQ(table.GetFirst(), nullptr);
}

TEST(HashTable, OwnHashFunctionChoosesBucket)
{
    HashTable<String, int> table(8);
    table.SetHashFunction([](const String* key) { return static_cast<int32_t>(key->GetHash() % 8); });
    EXPECT_EQ(table.BucketOf("a"), static_cast<int32_t>(String("a").GetHash() % 8));
}

TEST(HashSet, InsertReturnsExistingNodeAndCopyKeepsOrder)
{
    HashSet<uint32_t> set(7);
    auto* first = set.Insert(10);
    EXPECT_EQ(set.Insert(10), first);
    set.Insert(17);
    set.Insert(3);
    EXPECT_EQ(set.GetCount(), 3);
    HashSet<uint32_t> copy(set);
    std::vector<uint32_t> original, copied;
    for (const uint32_t* key = set.GetFirst(); key; key = set.GetNext())
        original.push_back(*key);
    for (const uint32_t* key = copy.GetFirst(); key; key = copy.GetNext())
        copied.push_back(*key);
    EXPECT_EQ(original, copied);
    EXPECT_TRUE(set.Remove(17));
    EXPECT_FALSE(set.Contains(17));
    EXPECT_TRUE(copy.Contains(17));
}

TEST(Array, SwapExchangesEverything)
{
    Array<String> names(4, 2);
    names.Append("a");
    names.Append("b");
    Array<String> other(0, 0);
    const String* buffer = names.GetElements();
    names.Swap(other);
    EXPECT_EQ(names.GetQuantity(), 0);
    EXPECT_EQ(names.GetCapacity(), 0);
    EXPECT_EQ(names.GetGrowStep(), 0);
    EXPECT_EQ(names.GetElements(), nullptr);
    ASSERT_EQ(other.GetQuantity(), 2);
    EXPECT_EQ(other.GetCapacity(), 4);
    EXPECT_EQ(other.GetGrowStep(), 2);
    EXPECT_EQ(other.GetElements(), buffer);
    EXPECT_STREQ(other[1].GetText(), "b");
}
