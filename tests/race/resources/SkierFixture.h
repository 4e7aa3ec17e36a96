#pragma once
// A small skier on disk for the skier resource and node tests: a scene file
// with the skeleton, bodies, skis, poles, helmet, sound nodes and modelling
// cameras the skier content holds, a few animation files, an additional-mesh
// file and the equipment colour picture, written with the engine's writers
// into a temporary folder, and a resource host reading from it.
#include "app/resources/ResourceHost.h"
#include "app/resources/ResourceManager.h"
#include "core/files/FileIO.h"
#include "core/objects/Ptr.h"
#include "race/resources/SkierResource.h"
#include "scene/Node.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3Test {

// Installed for its life; reads from one folder, loads at once.
class SkierResourceHost : public Ro3::ResourceHost {
public:
    explicit SkierResourceHost(const std::string& folder);
    ~SkierResourceHost() override;

    Ro3::ResourceManager* GetResourceManager() override { return &manager; }
    Ro3::FileIO* GetFileAccess() override { return fileAccess.Get(); }
    Ro3::TaskManager* GetTaskManager() override { return nullptr; }
    bool IsSampleLoaded(int32_t) override { return true; }

    Ro3::ResourceManager manager;
    Ro3::Ptr<Ro3::FileIO> fileAccess;
};

// The bones of the fixture's skeleton, the root first.
const std::vector<std::string>& SkierFixtureBones();

// Writes the object as the file relative (without ".wmof") below the folder.
bool WriteObjectFile(const TempFolder& folder, const std::string& relative, Ro3::Object* object);
// The fixture's skier scene (not yet written).
Ro3::Ptr<Ro3::Node> MakeSkierScene();
// Writes the scene, the animation files of the indices given (into
// SkierResource::GetAnimationFiles) and, with a name, an additional-mesh file
// holding "menu_ski_0", "menu_pole_0" and "male_helmet_0".
void WriteSkierContent(const TempFolder& folder, const std::vector<int32_t>& animations,
                       const std::string& additionalMeshes);
// Writes width x height RGB pixels as a PNG picture under the name.
bool WriteRgbPicture(const TempFolder& folder, const std::string& relative, int32_t width, int32_t height,
                     const std::vector<uint8_t>& pixels);

} // namespace Ro3Test
