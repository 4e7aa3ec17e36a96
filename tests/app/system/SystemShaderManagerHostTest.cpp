/*
 * Checks the host that gives the shader manager its replacements, properties and files, first with
 * no system, then with a full configuration, then with one that lacks shader replacements. The
 * host is one shared object whose answers follow the system initialized at the time, so a test
 * sets the scene by adopting an application into a TestSystem. Each application is declared before
 * its system and therefore outlives it.
 */
#include "app/system/SystemShaderManagerHost.h"

#include "app/system/ConfiguredApplication.h"
#include "app/system/SystemTestDouble.h"
#include "app/system/SystemTextureManagerHost.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

namespace SystemShaderManagerHostTestLocal {

using namespace Ro3;
using Ro3Test::ConfiguredApplication;

TEST(SystemShaderManagerHost, WithoutASystemThereAreNoFilesReplacementsOrProperties)
{
    SystemShaderManagerHost& host = SystemShaderManagerHost::Get();
    // A pointer that is not null and is never followed: only a host that writes null into it can
    // pass the check below.
    TiXmlElement* element = reinterpret_cast<TiXmlElement*>(&host);
    EXPECT_FALSE(host.GetShaderReplacements(element));
    EXPECT_EQ(element, nullptr);
    EXPECT_TRUE(host.GetProperty("edition").IsEmpty());
    EXPECT_EQ(host.GetFileSize("shaders/sky.fx"), -1);
    String content("left over");
    EXPECT_FALSE(host.LoadFile("shaders/sky.fx", content));
    EXPECT_TRUE(content.IsEmpty());
}

TEST(SystemShaderManagerHost, ReadsItsOwnReplacementsWhereTheTextureHostReadsTheOthers)
{
    ConfiguredApplication application("<appconfig><replacements>"
                                      "<texturereplacements/><shaderreplacements><replacementgroup/>"
                                      "</shaderreplacements></replacements></appconfig>");
    application.properties.SetString("language", "de");
    Ro3Test::TestSystem system;
    ASSERT_TRUE(system.Adopt(&application));

    TiXmlElement* shaders = nullptr;
    ASSERT_TRUE(SystemShaderManagerHost::Get().GetShaderReplacements(shaders));
    ASSERT_NE(shaders, nullptr);
    EXPECT_STREQ(shaders->Value(), "shaderreplacements");
    TiXmlElement* textures = nullptr;
    ASSERT_TRUE(SystemTextureManagerHost::Get().GetTextureReplacements(textures));
    ASSERT_NE(textures, nullptr);
    EXPECT_STREQ(textures->Value(), "texturereplacements");

    // Property names match without regard to case: "LANGUAGE" finds the value set as "language".
    EXPECT_EQ(SystemShaderManagerHost::Get().GetProperty("LANGUAGE"), String("de"));
    EXPECT_EQ(SystemTextureManagerHost::Get().GetProperty("language"), String("de"));
    EXPECT_TRUE(SystemShaderManagerHost::Get().GetProperty("edition").IsEmpty());
}

TEST(SystemShaderManagerHost, AnApplicationWithoutShaderReplacementsAnswersWithNone)
{
    ConfiguredApplication bare("<appconfig><replacements><texturereplacements/></replacements></appconfig>");
    Ro3Test::TestSystem system;
    ASSERT_TRUE(system.Adopt(&bare));
    TiXmlElement* element = reinterpret_cast<TiXmlElement*>(&bare);
    // True with a null element means that an application was asked and had none; without a system
    // the answer is false.
    EXPECT_TRUE(SystemShaderManagerHost::Get().GetShaderReplacements(element));
    EXPECT_EQ(element, nullptr);
}

} // namespace SystemShaderManagerHostTestLocal
