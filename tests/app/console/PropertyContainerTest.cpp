/*
 * Exercises a list of key and value pairs that is read from and written to text such as a=1;b=2.
 * Indices count keys and values together, with the keys at even places; keys compare without case,
 * values exactly. ReadString stops at the first malformed pair and keeps the pairs before it.
 * Integer access converts the stored text, and iteration uses one position inside the container,
 * which ToString moves as well.
 */
#include "app/console/PropertyContainer.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace PropertyContainerTestLocal {

using Ro3::PropertyContainer;
using Ro3::String;

namespace {
String Keyed(PropertyContainer& container)
{
    String text;
    return container.ToString(text, true);
}
} // namespace

TEST(PropertyContainer, TextFormsReadAndWrite)
{
    struct Case {
        const char* text;
        bool accepted;
        const char* withKeys;
        const char* valuesOnly;
    };
    // A run of separators between two parts counts as one, as in x==5 and a=1;;;b=2. Quotes are
    // removed on reading and not put back on writing, so b="2=3" is written as b=2=3, a form that
    // ReadString refuses just as it does a=1=2.
    const Case cases[] = {
        {"", true, "", ""},
        {"k=v", true, "k=v", "v"},
        {"a=1;b=\"2=3\"", true, "a=1;b=2=3", "1;2=3"},
        {"a=1;\"b=2;3\"", true, "a=1;b=2;3", "1;2;3"},
        // The ';' inside the quoted value splits the pair before the value is read.
        {"a=1;b=\"2;3\"", false, "a=1;b=2", "1;2"},
        {"a=1;bad;c=3", false, "a=1", "1"},
        {"a=1;;;b=2", true, "a=1;b=2", "1;2"},
        {"x==5", true, "x=5", "5"},
        {"k=", true, "k=", ""},
        {"a=1=2", false, "", ""},
        {"a=1;A=2", true, "a=2", "2"},
        // Text after a closing quote up to the next separator is dropped.
        {"\"a=b\"=c;d=\"x\"y", true, "a=b;d=x", "b;x"},
        // A trailing separator leaves an empty pair, which is malformed.
        {"a=1;", false, "a=1", "1"},
        {";a=1", false, "", ""},
    };
    for (const Case& c : cases) {
        LogCapture log;
        PropertyContainer container;
        EXPECT_EQ(container.ReadString(c.text), c.accepted) << c.text;
        EXPECT_EQ(log.Contains("Property container, ReadString failed, invalid format"), !c.accepted) << c.text;
        String text;
        EXPECT_STREQ(container.ToString(text, true).GetText(), c.withKeys) << c.text;
        // The same String is used for both forms, so ToString has to replace its content, not
        // append to it.
        EXPECT_STREQ(container.ToString(text, false).GetText(), c.valuesOnly) << c.text;
    }
}

TEST(PropertyContainer, KeysIgnoreCaseValuesAreExact)
{
    PropertyContainer container;
    container.SetString("Edition", "x");
    String value;
    EXPECT_STREQ(container.GetString(value, "edition").GetText(), "x");
    EXPECT_TRUE(container.HasValue("EDITION", "x"));
    EXPECT_FALSE(container.HasValue("edition", "X"));
    container.SetString("EDITION", "y");
    // Writing under another spelling replaces the value but keeps the key as it was first written.
    EXPECT_STREQ(Keyed(container).GetText(), "Edition=y");
    // A missing key reads like an empty value; FindKey tells the two apart.
    EXPECT_STREQ(container.GetString("missing").GetText(), "");
    EXPECT_EQ(container.FindKey("missing"), -1);
}

TEST(PropertyContainer, FindKeyStartsAtEvenIndexAndSeesLaterDuplicates)
{
    PropertyContainer container;
    container.SetString("a", "1");
    container.SetString("b", "a");
    EXPECT_EQ(container.FindKey("a"), 0);
    // The entries are a, 1, b, a. A start of 1 moves up to the next key at 2, so the last entry is
    // passed over as a value.
    EXPECT_EQ(container.FindKey("a", 1), -1) << "a value equal to the key is not a key";
    EXPECT_EQ(container.FindKey("b", 1), 2);
    // A start at or past the end finds nothing, so a search may go on from behind the last pair.
    EXPECT_EQ(container.FindKey("b", 4), -1);
    EXPECT_EQ(container.FindKey("b", 100), -1);
}

TEST(PropertyContainer, NullStringMeansAnyValueByIdentityOnly)
{
    PropertyContainer container;
    container.SetString("language", "de");
    // With the shared null string HasValue only asks whether the key exists. That object itself is
    // recognised, not its text, so another String holding "null" is compared like an ordinary
    // value.
    EXPECT_TRUE(container.HasValue("language", Ro3::GetNullString()));
    EXPECT_FALSE(container.HasValue("edition", Ro3::GetNullString()));
    const String otherNull("null");
    EXPECT_FALSE(container.HasValue("language", otherNull));
    container.SetString("edition", "null");
    EXPECT_TRUE(container.HasValue("edition", otherNull));
}

TEST(PropertyContainer, IntegerAccess)
{
    PropertyContainer container;
    int32_t value = 99;
    EXPECT_FALSE(container.GetInt("count", value));
    // A missing key counts as 0, so the first call stores 2 and the second makes it 4.
    container.AddInt("count", 2);
    container.AddInt("count", 2);
    EXPECT_TRUE(container.GetInt("count", value));
    EXPECT_EQ(value, 4);
    EXPECT_TRUE(container.HasIntValue("count", 4));

    container.SetInt("best", 7);
    container.SetMaxInt("best", 5);
    EXPECT_TRUE(container.HasIntValue("best", 7));
    container.SetMaxInt("best", 9);
    EXPECT_TRUE(container.HasIntValue("best", 9));
    // Without a stored value there is nothing to compare with, so -3 is stored and does not lose
    // to an assumed 0.
    container.SetMaxInt("new", -3);
    EXPECT_TRUE(container.HasIntValue("new", -3));

    container.SetString("empty", "");
    // The marker 99 shows that a failed GetInt leaves its output untouched.
    value = 99;
    EXPECT_FALSE(container.GetInt("empty", value));
    EXPECT_EQ(value, 99);
    // Leading blanks are skipped and reading ends at the first character that is no digit. A word
    // without digits still succeeds and gives 0; only a missing key or an empty value fails.
    container.SetString("text", "  -12abc");
    EXPECT_TRUE(container.GetInt("text", value));
    EXPECT_EQ(value, -12);
    container.SetString("word", "abc");
    EXPECT_TRUE(container.GetInt("word", value));
    EXPECT_EQ(value, 0);
    // Values past the 32-bit range saturate instead of wrapping.
    container.SetString("huge", "99999999999");
    EXPECT_TRUE(container.GetInt("huge", value));
    EXPECT_EQ(value, INT32_MAX);
    container.AddInt("huge", 1);
    EXPECT_TRUE(container.HasIntValue("huge", INT32_MAX));
}

TEST(PropertyContainer, IterationRunsInListOrderAndToStringRestartsIt)
{
    PropertyContainer container("b=2;a=1;c=3");
    String key;
    String value;
    ASSERT_TRUE(container.GetFirst(key, value));
    EXPECT_STREQ(key.GetText(), "b");
    ASSERT_TRUE(container.GetNext(key, value));
    EXPECT_STREQ(value.GetText(), "1");
    String text;
    // ToString leaves the shared position at the start, so the next GetNext gives b again and not
    // c.
    container.ToString(text, true);
    ASSERT_TRUE(container.GetNext(key, value));
    EXPECT_STREQ(key.GetText(), "b");
    ASSERT_TRUE(container.GetNext(key, value));
    ASSERT_TRUE(container.GetNext(key, value));
    EXPECT_STREQ(key.GetText(), "c");
    EXPECT_FALSE(container.GetNext(key, value));
    PropertyContainer empty;
    EXPECT_FALSE(empty.GetFirst(key, value));
}

TEST(PropertyContainer, NumberTextChecks)
{
    struct Case {
        const char* text;
        bool integer;
        bool realNotInteger;
    };
    // Only the start of the text decides. After blanks and a sign, a digit makes it an integer, so
    // 1.5 and -3x pass; a point followed by a digit makes it a real number, as in .5.
    const Case cases[] = {
        {"12", true, false},     {"-3x", true, false},     {" +7", true, false},   {"1.5", true, false},
        {".5", false, true},     {"-.25e3", false, true},  {"abc", false, false},  {"", false, false},
        {"-", false, false},     {".", false, false},      {"e5", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ro3::IsIntegerText(c.text), c.integer) << c.text;
        EXPECT_EQ(Ro3::IsRealNotIntegerText(c.text), c.realNotInteger) << c.text;
    }
}

} // namespace PropertyContainerTestLocal
