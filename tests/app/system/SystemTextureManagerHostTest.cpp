/*
 * Checks the host that creates image loaders for the texture manager, polls them, and passes on
 * the replacements and properties of the current application. Loaders travel as plain Objects, so
 * the host has to recognise their type before it can ask for state or image. The tests cover that
 * recognition, the behaviour without a system, and the answers with one. As the host is shared,
 * its answers change as systems come and go within a single test.
 */
#include "app/system/SystemTextureManagerHost.h"

#include "app/images/DynamicImageLoader.h"
#include "app/images/ImageLoader.h"
#include "app/system/ConfiguredApplication.h"
#include "app/system/SystemTestDouble.h"
#include "render/images/FileImageDefinition.h"
#include "render/images/SettableImageDefinition.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

namespace SystemTextureManagerHostTestLocal {

using namespace Ro3;
using Ro3Test::ConfiguredApplication;

TEST(SystemTextureManagerHost, PollsTheFrameworksLoadersAndNothingElse)
{
    SystemTextureManagerHost& host = SystemTextureManagerHost::Get();
    Ptr<SettableImageDefinition> settable(new SettableImageDefinition());
    Ptr<Image> image(new Image(Image::RGBA8, 2, 2, 1, 1, 1, "set", true));
    settable->SetImage(image.Get());
    Ptr<Object> dynamicLoader = host.CreateDynamicLoader(settable.Get());
    ASSERT_TRUE(dynamicLoader);
    EXPECT_TRUE(dynamicLoader->IsDerived(DynamicImageLoader::TYPE));
    // The definition already holds its image, so there is nothing to wait for and the very same
    // image object comes back.
    EXPECT_TRUE(host.IsLoaderFinished(dynamicLoader.Get()));
    EXPECT_EQ(host.GetLoaderImage(dynamicLoader.Get()).Get(), image.Get());

    // An image loader not yet run, then run without files to read.
    Ptr<FileImageDefinition> file(new FileImageDefinition("textures/none.dds", ""));
    Ptr<ImageLoader> pending(new ImageLoader(nullptr, file.Get(), 0, 0, true, true));
    EXPECT_FALSE(host.IsLoaderFinished(pending.Get()));
    pending->Load();
    // Finished does not mean successful: the loader has run, but with nothing to read it has no
    // image. A caller has to check the image as well.
    EXPECT_TRUE(host.IsLoaderFinished(pending.Get()));
    EXPECT_FALSE(host.GetLoaderImage(pending.Get()));

    // An Image is an Object but no loader. Such an object, like null, is answered with false and
    // no image instead of being cast.
    EXPECT_FALSE(host.IsLoaderFinished(image.Get()));
    EXPECT_FALSE(host.GetLoaderImage(image.Get()));
    EXPECT_FALSE(host.IsLoaderFinished(nullptr));
}

TEST(SystemTextureManagerHost, WithoutASystemAStaticLoaderRunsAtOnceAndThereAreNoReplacements)
{
    SystemTextureManagerHost& host = SystemTextureManagerHost::Get();
    Ptr<FileImageDefinition> file(new FileImageDefinition("textures/none.dds", ""));
    // With no system to hand the work to, the loader has already run when this returns. A caller
    // would otherwise wait for a load that nobody performs.
    Ptr<Object> loader = host.CreateStaticLoader(file.Get(), 1, 256, true, true);
    ASSERT_TRUE(loader);
    ASSERT_TRUE(loader->IsDerived(ImageLoader::TYPE));
    EXPECT_TRUE(host.IsLoaderFinished(loader.Get()));
    // The cast relies on the type check above, which ends the test if it fails. The value 1 is the
    // second argument of CreateStaticLoader, passed through.
    EXPECT_EQ(static_cast<ImageLoader*>(loader.Get())->GetSkipLevels(), 1);

    TiXmlElement* element = reinterpret_cast<TiXmlElement*>(&host);
    EXPECT_FALSE(host.GetTextureReplacements(element));
    EXPECT_EQ(element, nullptr);
    EXPECT_TRUE(host.GetProperty("edition").IsEmpty());
}

TEST(SystemTextureManagerHost, ReadsTheReplacementsAndPropertiesOfTheSystemsApplication)
{
    SystemTextureManagerHost& host = SystemTextureManagerHost::Get();
    // Shared by both blocks on purpose: the second starts with the pointer left by the first, so
    // its null result must have been written by the host.
    TiXmlElement* element = nullptr;
    {
        ConfiguredApplication application(
            "<appconfig><replacements><texturereplacements><replacementgroup edition=\"gold\"/>"
            "</texturereplacements></replacements></appconfig>");
        application.properties.SetString("edition", "goldline");
        Ro3Test::TestSystem system;
        ASSERT_TRUE(system.Adopt(&application));
        ASSERT_TRUE(host.GetTextureReplacements(element));
        ASSERT_NE(element, nullptr);
        EXPECT_STREQ(element->Value(), "texturereplacements");
        // Found despite the different case, and returned whole as "goldline". The element is
        // handed out although its group names the edition "gold"; the host itself does not filter.
        EXPECT_EQ(host.GetProperty("EDITION"), String("goldline"));
        EXPECT_TRUE(host.GetProperty("language").IsEmpty());
    }
    {
        // A configuration without replacements: asked, but none there.
        ConfiguredApplication bare("<appconfig/>");
        Ro3Test::TestSystem system;
        ASSERT_TRUE(system.Adopt(&bare));
        EXPECT_TRUE(host.GetTextureReplacements(element));
        EXPECT_EQ(element, nullptr);
    }
}

} // namespace SystemTextureManagerHostTestLocal
