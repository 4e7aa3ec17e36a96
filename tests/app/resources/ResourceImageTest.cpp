/*
 * Checks that a resource counts as unloaded until the image loader it waits for has run, and that
 * loading an absent file then ends as both loaded and failed, for the resource and for its
 * manager. The loader is run by hand so that both states can be observed.
 */
#include "app/images/ImageLoader.h"
#include "app/resources/Resource.h"
#include "render/images/FileImageDefinition.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include "ResourceTestSupport.h"

#include <gtest/gtest.h>

namespace ResourceImageTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Waits for the image loaders it is given.
class PictureResource : public TestResource {
public:
    void Add(ImageLoader* loader) { AddImageLoader(loader); }
};

} // namespace

TEST(Resource, ImageLoadersCountUntilDoneAndReportAFailureByFileName)
{
    TempFolder folder;
    TestResourceHost host(folder.Path());
    Ptr<PictureResource> resource(new PictureResource());
    Ptr<FileImageDefinition> missing(new FileImageDefinition("textures/missing.png", ""));
    Ptr<ImageLoader> loader(new ImageLoader(host.fileAccess.Get(), missing.Get(), 0, 0, false, false));
    resource->Add(loader.Get());
    // A null loader is dropped, so the quantity below stays at 1.
    resource->Add(nullptr);
    ASSERT_EQ(resource->GetImageLoaders().GetQuantity(), 1);

    // Not run yet: not loaded, not failed.
    EXPECT_FALSE(resource->IsLoaded());
    EXPECT_FALSE(host.manager.AllLoaded());
    EXPECT_FALSE(resource->HasFailed());

    // Capturing starts before the load so that the failure line can be found afterwards.
    LogCapture log;
    loader->Load();
    EXPECT_TRUE(resource->IsLoaded());
    EXPECT_TRUE(host.manager.AllLoaded());
    EXPECT_TRUE(resource->HasFailed());
    EXPECT_TRUE(host.manager.AnyFailed());
    EXPECT_TRUE(log.Contains("Imageloader textures/missing.png failed"));
}

} // namespace ResourceImageTestLocal
