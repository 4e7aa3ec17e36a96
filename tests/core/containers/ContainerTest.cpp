/*
 * Checks the growable array, the hash table and the hash set: how capacity grows, which slots are
 * reset or kept, and the order in which keys come back. Array tests tell the count in use from the
 * capacity behind it and look at slots past the count through GetElements. The order tests share
 * one list of cases, which ExpectTableOrder and ExpectSetOrder run for several key types through
 * KeyFrom and ValueOf. Bucket choice and newest-first chains together fix the iteration order, so
 * a change in either shows up there.
 */
#include "core/containers/Array.h"
#include "core/containers/HashSet.h"
#include "core/containers/HashTable.h"
#include "core/text/String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace ContainerTestLocal {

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
        // Only changes are recorded, so the list holds each capacity once, however many appends it
        // served.
        if (numbers.GetCapacity() != before)
            capacities.push_back(numbers.GetCapacity());
    }
    std::vector<int> expected;
    for (int c = 1; c <= 20; ++c)
        expected.push_back(c);
    // The expected growth is the larger of the step and a tenth of the capacity, rounded down. Up
    // to 19 that is 1; from 20 to 29 it is 2, giving 22, 24 and on to 30.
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
        // With step 256, capacity 2560 grows by 256 either way, but 2816 grows by its tenth, 281,
        // to 3097, and 3097 by 309 to 3406.
        int growStep;
        int grown;
    } cases[] = {{10, 1, 11}, {100, 1, 110}, {0, 5, 5}, {2560, 256, 2816}, {2816, 256, 3097}, {3097, 256, 3406}};
    for (const Case& c : cases) {
        Array<int> numbers(c.capacity, c.growStep);
        // The array must be full, or the Append below would not need to grow it.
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
    // With no step the full array cannot grow: 3 takes the place of 2 and the count stays at 2. An
    // array with no slots at all has nothing to replace, hence the null below.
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
    // An index below the range gives the first element and one above it the last, so only an empty
    // array yields null.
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
    // Reading up to slot 4 is within the buffer, as five appends with step 1 made the capacity 5
    // and lowering the count does not shrink it.
    for (int i = 2; i < 5; ++i)
        EXPECT_TRUE(names.GetElements()[i].IsEmpty());
    Array<int> numbers(0, 1);
    for (int i = 0; i < 5; ++i)
        numbers.Append(i);
    // Reserve sets the capacity exactly and can shrink it; kept elements beyond the new capacity
    // are lost, so the count drops from 5 to 3. Without keeping, as below, the count falls to 0.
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
    // An index past the end removes nothing. Removing the first then moves the others down and
    // resets the slot left over at the end.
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
    // A type without a registered name, here std::wstring, reports "void" instead of failing to
    // compile.
    EXPECT_STREQ(static_cast<Ro3::ArrayBase&>(wides).GetElementTypeName(false), "void");
    String value("x");
    // Through the base class elements travel as untyped addresses, so the caller must pass a
    // pointer to the array's real element type.
    base->AppendAddress(&value);
    EXPECT_EQ(base->GetQuantity(), 1);
    EXPECT_STREQ(static_cast<String*>(base->AtAddress(0))->GetText(), "x");
}

TEST(HashTable, GoldenRatioBucket)
{
    // 10 mod 7 = 3; 3 times 0.618 is 1.854, and its fraction 0.854 times 7 is 5.98, cut to 5.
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
    // A second insert under the same key is refused and leaves the stored value at 1.
    EXPECT_FALSE(table.Insert("ab", 9));
    EXPECT_EQ(*table.Find("ab"), 1);
    EXPECT_EQ(*table.Find("cd"), 2);
    EXPECT_EQ(table.Find("xy"), nullptr);
    String key;
    // The key is both output and cursor: GetFirst fills it in, and GetNext finds its place by it
    // and replaces it with the next one.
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
    // The table uses the function's result as the bucket, so the function itself reduces the hash
    // to the 8 buckets.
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
    // 10, 17 and 3 are all 3 mod 7 and share a bucket. Inserting them into the copy in iteration
    // order would reverse the chain, so the copy must rebuild it in the same order.
    HashSet<uint32_t> copy(set);
    std::vector<uint32_t> original, copied;
    // GetNext takes no key here: the set itself holds the cursor, so two walks over one set cannot
    // be interleaved.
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
    // The same address shows that the buffer itself changes hands and no element is copied.
    EXPECT_EQ(other.GetElements(), buffer);
    EXPECT_STREQ(other[1].GetText(), "b");
}

namespace {

// Keys, in the order inserted, and the order in which iteration returns them.
// The buckets follow the golden-ratio rule on the key's low 32 bits taken as an
// unsigned number: for 8 buckets, k mod 8 = 0 … 7 lands in 0, 4, 1, 6, 3, 0, 5,
// 2; for 7 buckets, k mod 7 = 0 … 6 in 0, 4, 1, 5, 3, 0, 4. Iteration runs over
// the buckets in order, each newest first.
struct KeyOrderCase {
    int32_t bucketCount;
    std::vector<uint64_t> inserted;
    std::vector<uint64_t> iterated;
};

const std::vector<KeyOrderCase>& NumericKeyOrderCases()
{
    // In the first case 5, 13 and 8 land in bucket 0 and come out newest first as 8, 13, 5; then
    // buckets 1 to 6 give 2, 7, 4, 1, 6 and 3.
    static const std::vector<KeyOrderCase> cases = {
        {8, {1, 2, 3, 4, 5, 6, 7, 13, 8}, {8, 13, 5, 2, 7, 4, 1, 6, 3}},
        // 0xFFFFFFFF mod 7 = 3, as for 10.
        {7, {0xFFFFFFFFu, 10, 6, 1, 14, 5, 2, 4}, {5, 14, 2, 4, 1, 6, 10, 0xFFFFFFFFu}},
        {256, {0xFFFFFFFFu, 3, 100, 77}, {77, 0xFFFFFFFFu, 100, 3}},
    };
    return cases;
}

// Addresses whose bits above 32 do not take part: 0x100000003 counts as 3.
const std::vector<KeyOrderCase>& PointerKeyOrderCases()
{
    // For 7 buckets 0x1000 is 1 mod 7 and 0x200000006 counts as 6; both land in bucket 4, so the
    // later one comes first.
    static const std::vector<KeyOrderCase> cases = {
        {7, {0x100000003u, 0x1000, 0x2A, 0x200000006u}, {0x2A, 0x200000006u, 0x1000, 0x100000003u}},
        {8, {0x500000001u, 0x10, 0x1F, 0x7}, {0x10, 0x7, 0x1F, 0x500000001u}},
    };
    return cases;
}

// The pointers made here are only hashed and compared, never followed, so they need not refer to
// real objects.
template <class K> K KeyFrom(uint64_t value)
{
    if constexpr (std::is_pointer_v<K>)
        return reinterpret_cast<K>(static_cast<uintptr_t>(value));
    else
        return static_cast<K>(value);
}

template <class K> uint64_t ValueOf(K key)
{
    if constexpr (std::is_pointer_v<K>)
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
    else
        return static_cast<uint64_t>(static_cast<uint32_t>(key));
}

template <class K> void ExpectTableOrder(const KeyOrderCase& c)
{
    HashTable<K, int> table(c.bucketCount);
    // The value stored is the key's place in the insertion list, which lets the walk below check
    // that pairs stay together.
    for (size_t i = 0; i < c.inserted.size(); ++i)
        ASSERT_TRUE(table.Insert(KeyFrom<K>(c.inserted[i]), static_cast<int>(i)));
    std::vector<uint64_t> order;
    K key{};
    for (int* value = table.GetFirst(&key); value != nullptr; value = table.GetNext(&key)) {
        order.push_back(ValueOf(key));
        // The value travels with its key.
        EXPECT_EQ(c.inserted[static_cast<size_t>(*value)], ValueOf(key));
    }
    EXPECT_EQ(order, c.iterated) << c.bucketCount << " buckets";
}

template <class K> void ExpectSetOrder(const KeyOrderCase& c)
{
    HashSet<K> set(c.bucketCount);
    for (uint64_t value : c.inserted)
        set.Insert(KeyFrom<K>(value));
    std::vector<uint64_t> order;
    for (const K* key = set.GetFirst(); key != nullptr; key = set.GetNext())
        order.push_back(ValueOf(*key));
    EXPECT_EQ(order, c.iterated) << c.bucketCount << " buckets";
}

} // namespace

TEST(HashTable, NumericAndPointerKeysIterateInGoldenRatioBucketOrder)
{
    for (const KeyOrderCase& c : NumericKeyOrderCases()) {
        ExpectTableOrder<uint32_t>(c);
        // A negative key counts as its unsigned 32-bit value: -1 as 0xFFFFFFFF.
        ExpectTableOrder<int32_t>(c);
        ExpectSetOrder<uint32_t>(c);
        ExpectSetOrder<int32_t>(c);
    }
    for (const KeyOrderCase& c : PointerKeyOrderCases()) {
        ExpectTableOrder<const void*>(c);
        ExpectSetOrder<const void*>(c);
    }
}

TEST(Array, SetQuantityGrowsToExactlyTheNewCount)
{
    struct Case {
        int32_t capacity;
        int32_t growStep;
        int32_t newCount;
        int32_t capacityAfter;
    };
    // Append's rule would give 1, 15, 110 and 5; SetQuantity takes the count as it is.
    const Case cases[] = {{0, 1, 37, 37}, {10, 5, 11, 11}, {100, 1, 101, 101}, {0, 5, 3, 3}, {8, 1, 8, 8},
                          {8, 1, 5, 8}};
    for (const Case& c : cases) {
        Array<int> numbers(c.capacity, c.growStep);
        for (int i = 0; i < c.capacity; ++i)
            numbers.Append(100 + i);
        // A lower count, as in the last case, leaves the capacity at 8, while a higher one
        // allocates just what is asked, whatever the step.
        numbers.SetQuantity(c.newCount);
        EXPECT_EQ(numbers.GetQuantity(), c.newCount) << c.capacity << " -> " << c.newCount;
        EXPECT_EQ(numbers.GetCapacity(), c.capacityAfter) << c.capacity << " -> " << c.newCount;
        EXPECT_EQ(numbers.GetGrowStep(), c.growStep);
        // The elements in use before keep their values.
        for (int i = 0; i < std::min(c.capacity, c.newCount); ++i)
            EXPECT_EQ(numbers[i], 100 + i) << i;
    }
}

TEST(Array, ReserveKeepingAndAssignCopyEveryCapacitySlot)
{
    // Slots past the count hold values of their own (an attribute loader writes
    // the buffer directly); they are copied too, and come back into use when the
    // count is raised.
    Array<String> names(6, 3);
    names.Append("a");
    names.Append("b");
    String* slots = names.GetElements();
    // Slots 2 and 5 are filled behind the array's back: the count stays at 2 and slots 3 and 4
    // stay empty.
    slots[2] = "c";
    slots[5] = "f";

    Array<String> copy(1, 1);
    copy.Append("old");
    // Assign replaces the old content, capacity and step alike, and gives the copy a buffer of its
    // own.
    copy.Assign(names);
    EXPECT_EQ(copy.GetQuantity(), 2);
    EXPECT_EQ(copy.GetCapacity(), 6);
    EXPECT_EQ(copy.GetGrowStep(), 3);
    EXPECT_NE(copy.GetElements(), names.GetElements());
    const char* expected[6] = {"a", "b", "c", "", "", "f"};
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(copy.GetElements()[i].GetText(), expected[i]) << i;

    names.Reserve(9, true);
    EXPECT_EQ(names.GetQuantity(), 2);
    EXPECT_EQ(names.GetCapacity(), 9);
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(names.GetElements()[i].GetText(), expected[i]) << i;
    for (int i = 6; i < 9; ++i)
        EXPECT_TRUE(names.GetElements()[i].IsEmpty()) << i;
    // Raising the count must not reset the slots it brings into use, or the "f" written directly
    // would be lost; only lowering it resets them.
    names.SetQuantity(6);
    EXPECT_STREQ(names[5].GetText(), "f");

    // Shrinking keeps the first slots, past the count as well.
    Array<int> numbers(5, 1);
    numbers.Append(1);
    numbers.GetElements()[3] = 4;
    numbers.Reserve(4, true);
    EXPECT_EQ(numbers.GetQuantity(), 1);
    EXPECT_EQ(numbers.GetElements()[3], 4);
}

} // namespace ContainerTestLocal
