/*
 * Checks a settings file that keeps named values under key paths. Reads of absent or broken files
 * fail quietly, and writes create what they need and are read back.
 */
#include "platform/SettingsStore.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace SettingsStoreTestLocal {

using Ro3::SettingsStore;

TEST(SettingsStore, MissingFileKeyOrValueReadsNothing)
{
    TempFolder folder;
    SettingsStore store(folder.Path() + "none/registry.xml");
    std::string value = "untouched";
    EXPECT_FALSE(store.Read("Software\\Morvelund\\pellwick-DEFAULT", "InstallPath", value));
    // A failed read leaves the caller's value alone, so a default set beforehand survives.
    EXPECT_EQ(value, "untouched");
    folder.Write("broken.xml", std::string("<settings><key path=\"a\">"));
    EXPECT_FALSE(SettingsStore(folder.Path() + "broken.xml").Read("a", "b", value));
}

TEST(SettingsStore, WrittenValuesReadBackByKeyPathIgnoringCase)
{
    TempFolder folder;
    SettingsStore store(folder.Path() + "deep/folder/registry.xml");
    ASSERT_TRUE(store.Write("Software\\Morvelund\\pellwick-DEFAULT", "InstallPath", "/opt/pell wick"));
    ASSERT_TRUE(store.Write("Software\\Morvelund\\pellwick-DEFAULT", "Version", "3"));
    ASSERT_TRUE(store.Write("Software\\Other", "InstallPath", "/elsewhere"));
    // The path differs from the first only in case, so this replaces that value. The characters
    // <&> have meaning in XML and must come back unchanged.
    ASSERT_TRUE(store.Write("software\\morvelund\\PELLWICK-default", "InstallPath", "/opt/pellwick <&>"));

    std::string value;
    // A new store on the same path shows that the value reached the file.
    ASSERT_TRUE(SettingsStore(store.GetPath()).Read("Software\\Morvelund\\pellwick-DEFAULT", "InstallPath", value));
    EXPECT_EQ(value, "/opt/pellwick <&>");
    ASSERT_TRUE(store.Read("Software\\Morvelund\\pellwick-DEFAULT", "Version", value));
    EXPECT_EQ(value, "3");
    ASSERT_TRUE(store.Read("Software\\Other", "InstallPath", value));
    EXPECT_EQ(value, "/elsewhere");
    EXPECT_FALSE(store.Read("Software\\Morvelund\\pellwick-DEFAULT", "Missing", value));
}

} // namespace SettingsStoreTestLocal
