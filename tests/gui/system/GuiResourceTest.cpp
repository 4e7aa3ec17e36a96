/*
 * Takes a scene from an object file on disk to a registered scene of the GUI system, and checks
 * the factories that the application layer calls for that system and its resources. The first test
 * writes a real file to a temporary folder, lets a test host's manager prepare and then initialize
 * the resource, and looks at what arrived in the GUI system. The second calls the installed
 * factories directly and inspects what they make. Both create the host before the resource and
 * unregister the resource while the host still exists.
 */
#include "gui/system/GuiResource.h"

#include "app/application/ServiceFactories.h"
#include "app/resources/ResourceTestSupport.h"
#include "core/objects/Stream.h"
#include "core/objects/StreamGroup.h"
#include "gui/GuiTestSupport.h"
#include "gui/system/GuiServices.h"
#include "scene/Node.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace GuiResourceTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;

// Writes an object file whose one root is a node "menu" holding a node "picture".
void WriteScene(const TempFolder& folder, const std::string& path)
{
    Ptr<Node> menu(new Node());
    menu->SetName("menu");
    Ptr<Node> picture(new Node());
    picture->SetName("picture");
    picture->GetLocal().SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    menu->AttachChild(picture.Get());
    StreamGroup group("menu");
    group.InsertRoot(menu.Get());
    // The parts have to be collected before one can be asked for by name below.
    ASSERT_TRUE(group.CollectParts());
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    // Save hands over a new array with its size; this function owns it and frees it once the file
    // is written.
    ASSERT_TRUE(group.GetStream(group.GetPartName(0))->Save(bytes, size));
    folder.Write(path, std::vector<uint8_t>(bytes, bytes + size));
    delete[] bytes;
}

TEST(GuiResourceTest, LoadedScenesBecomeGuiScenes)
{
    TempFolder folder;
    WriteScene(folder, "gui/menu.wmof");
    Ro3Test::TestResourceHost host(folder.Path());
    GuiScope scope;
    Ptr<GuiResource> resource(new GuiResource());
    resource->AddEntry("gui/menu");
    // No file is written for this entry. It still counts as an entry and does not stop loading,
    // but it yields no scene: two entries end as one scene.
    resource->AddEntry("gui/missing");
    ASSERT_EQ(2, resource->GetEntries().GetQuantity());
    host.manager.PrepareAll();
    EXPECT_TRUE(resource->IsLoaded());
    // Scenes reach the GUI system in this second step, after PrepareAll has loaded them.
    host.manager.InitializeAll();
    ASSERT_EQ(1, scope.gui->GetScenes().GetQuantity());
    Node* scene = scope.gui->GetScenes()[0].Get();
    EXPECT_EQ(String("menu"), scene->GetName());
    // Registered scenes are prepared: their children lie at z = 0.
    Spatial* picture = dynamic_cast<Spatial*>(scene->GetObjectByName("picture"));
    ASSERT_NE(nullptr, picture);
    EXPECT_FLOAT_EQ(0.0f, picture->GetLocal().GetTranslate().z);
    EXPECT_FLOAT_EQ(2.0f, picture->GetLocal().GetTranslate().y);
    resource->Unregister();
}

TEST(GuiResourceTest, TheServicesMakeTheGuiSystemAndItsResources)
{
    InstallGuiServices();
    ServiceFactories& factories = GetServiceFactories();
    ASSERT_TRUE(static_cast<bool>(factories.guiSystem));
    std::unique_ptr<GuiSystemAccess> gui(factories.guiSystem());
    EXPECT_NE(nullptr, dynamic_cast<GuiSystem*>(gui.get()));

    TempFolder folder;
    Ro3Test::TestResourceHost host(folder.Path());
    ASSERT_TRUE(static_cast<bool>(factories.guiResourceEntry));
    factories.guiResourceEntry("xmpp/_skin");
    // The factory returns nothing here; the new resource is found through the host's manager.
    ASSERT_EQ(1, host.manager.GetEntryQuantity());
    GuiResource* resource = dynamic_cast<GuiResource*>(host.manager.GetEntryResource(0));
    ASSERT_NE(nullptr, resource);
    ASSERT_EQ(1, resource->GetEntries().GetQuantity());
    EXPECT_EQ(String("xmpp/_skin"), resource->GetEntries()[0]);
    resource->Unregister();
}

} // namespace GuiResourceTestLocal
