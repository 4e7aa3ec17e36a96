/*
 * Writes and reads named string values under backslash-separated key paths, stored in one XML
 * file. A failed Read returns false and leaves the caller's string alone, whether the file, key or
 * value is missing or the file is refused. Some tests open a second SettingsStore on the same
 * path, so the value must come from the file and not from the first object's memory.
 */
#include "platform/process/SettingsStore.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace SettingsStoreTestLocal {

using Ro3::SettingsStore;

TEST(SettingsStore, MissingFileKeyOrValueReadsNothing)
{
    TempFolder folder;
    SettingsStore store(folder.Path() + "none/registry.xml");
    std::string value = "untouched";
    EXPECT_FALSE(store.Read("Software\\Morvelund\\pellwick-DEFAULT", "InstallPath", value));
    EXPECT_EQ(value, "untouched");
    // The elements are never closed, so this file can't be parsed and counts as holding nothing.
    folder.Write("broken.xml", std::string("<settings><key path=\"a\">"));
    EXPECT_FALSE(SettingsStore(folder.Path() + "broken.xml").Read("a", "b", value));
}

TEST(SettingsStore, WrittenValuesReadBackByKeyPathIgnoringCase)
{
    TempFolder folder;
    // Neither folder exists yet; the first Write has to create both.
    SettingsStore store(folder.Path() + "deep/folder/registry.xml");
    ASSERT_TRUE(store.Write("Software\\Morvelund\\pellwick-DEFAULT", "InstallPath", "/opt/pell wick"));
    ASSERT_TRUE(store.Write("Software\\Morvelund\\pellwick-DEFAULT", "Version", "3"));
    ASSERT_TRUE(store.Write("Software\\Other", "InstallPath", "/elsewhere"));
    // The key differs from the first one just in case, so this replaces "/opt/pell wick" instead
    // of adding a second key. The characters <&> must survive the way through XML.
    ASSERT_TRUE(store.Write("software\\morvelund\\PELLWICK-default", "InstallPath", "/opt/pellwick <&>"));

    std::string value;
    ASSERT_TRUE(SettingsStore(store.GetPath()).Read("Software\\Morvelund\\pellwick-DEFAULT", "InstallPath", value));
    EXPECT_EQ(value, "/opt/pellwick <&>");
    ASSERT_TRUE(store.Read("Software\\Morvelund\\pellwick-DEFAULT", "Version", value));
    EXPECT_EQ(value, "3");
    ASSERT_TRUE(store.Read("Software\\Other", "InstallPath", value));
    EXPECT_EQ(value, "/elsewhere");
    EXPECT_FALSE(store.Read("Software\\Morvelund\\pellwick-DEFAULT", "Missing", value));
}

TEST(SettingsStore, HostileFilesAreRefusedBeforeParsing)
{
    // Both texts begin with a complete key that holds the wanted value. Getting false therefore
    // means the whole file was refused, not that the value was not found.
    std::string deep = "<settings><key path=\"a\"><value name=\"b\">x</value></key>";
    for (int i = 0; i < 100000; ++i)
        deep += "<k>";
    std::string dense = "<settings><key path=\"a\"><value name=\"b\">x</value></key>";
    for (int i = 0; i < 1100000; ++i)
        dense += "<k/>";
    struct Case {
        const char* what;
        std::string text;
        const char* line;
    };
    // The captured log line tells which limit stopped the file: 100,000 open elements pass the 256
    // levels, and 1,100,000 flat ones pass the 1,000,000 items without any depth. The first text
    // also lacks its closing tags, so a false result alone would prove little.
    const Case cases[] = {
        {"100,000 levels", deep, "elements nested deeper than 256 levels"},
        {"dense elements", dense + "</settings>", "more than 1000000 elements, texts and attributes"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        folder.Write("registry.xml", c.text);
        LogCapture log;
        std::string value = "untouched";
        EXPECT_FALSE(SettingsStore(folder.Path() + "registry.xml").Read("a", "b", value)) << c.what;
        EXPECT_EQ(value, "untouched") << c.what;
        EXPECT_TRUE(log.Contains(c.line)) << c.what;
    }
}

TEST(SettingsStore, FilesWithCarriageReturnsAndAByteOrderMarkRead)
{
    TempFolder folder;
    // The first three bytes are the UTF-8 byte order mark. The two bytes of the value must come
    // back unchanged.
    folder.Write("registry.xml", std::string("\xEF\xBB\xBF<settings>\r\n<key path=\"a\">\r\n"
                                             "<value name=\"b\">\xC3\xA4</value></key></settings>\r\n"));
    std::string value;
    ASSERT_TRUE(SettingsStore(folder.Path() + "registry.xml").Read("a", "b", value));
    EXPECT_EQ(value, "\xC3\xA4");
}

} // namespace SettingsStoreTestLocal
