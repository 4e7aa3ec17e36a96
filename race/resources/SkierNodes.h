#pragma once
// Turns a skier appearance into scene nodes: the ski shown in the menu and
// the avatar tree of one appearance, both copied from the skier resource's
// scene, with the skis, poles and helmet the edition's definitions choose and
// their textures. The game owns one for the program's life and installs it,
// so that the skier model and the menu screens below the game reach it; it
// keeps the fetched skier scene and the equipment colour picture.
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "profile/config/ConfigRecords.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3 {

class FileIO;
class LockableEffect;
class LockableGeometry;
class Node;
class Picture;
class SkiSettings;
class SkierAppearance;
class SkierResource;

// The edition's avatar choices that the nodes depend on.
struct AvatarDefinitions {
    int32_t dressCount = 1;
    // Ski and helmet definitions: (mesh index, design index); a negative mesh
    // index keeps the scene's own mesh.
    std::vector<MeshDesign> skis;
    std::vector<MeshDesign> helmets;
};

class SkierNodes {
public:
    static constexpr const char* EQUIP_COLORS_FILE = "textures/skier/equipcolors.jpg";

    explicit SkierNodes(const AvatarDefinitions& definitions);
    ~SkierNodes();
    SkierNodes(const SkierNodes&) = delete;
    SkierNodes& operator=(const SkierNodes&) = delete;

    // The installed instance (not owned), or null.
    static SkierNodes* Get();
    static void Install(SkierNodes* nodes);

    // A copy of the skier resource's scene, fetched once; null without one.
    Ptr<Node> GetSkierSceneNode();
    // A new node with the menu ski of the ski definition (index clamped into
    // the list) and the menu cameras; null without a skier scene.
    Ptr<Node> CreateSki(int32_t index);
    // The avatar tree of the appearance, which is corrected first (styles out
    // of range become 0); null without a skier scene.
    Ptr<Node> CreateAvatarNode(SkierAppearance* appearance, bool withTextures);
    // The design of the ski definition, the index clamped into the list; 0
    // without definitions.
    int32_t GetSkiDefinitionDesign(int32_t index) const;
    // The colour of the ski settings in the equipment colour picture (read
    // once through the file access): carve and speed pick the column, grip
    // the row; all three 0 count as carve 100. Values outside 0..100 give
    // black, a missing picture white.
    ColorRGBA ComputeEquipColor(SkiSettings* settings);

    // Styles at or past their count become 0, and with negativesToo those
    // below 0 as well; the appearance object itself is changed.
    void CorrectAppearance(SkierAppearance& appearance, bool negativesToo) const;

    const AvatarDefinitions& GetDefinitions() const { return mDefinitions; }
    // The ski or helmet definition of a style; (-1, 0) outside the list.
    MeshDesign GetSkiDefinition(int32_t style) const;
    MeshDesign GetHelmetDefinition(int32_t style) const;

    // The file access the equipment picture is read with; null: the
    // resource host's.
    void SetFileAccess(FileIO* fileAccess) { mFileAccess = fileAccess; }
    // Forgets the cached scene and picture.
    void Reset();

private:
    AvatarDefinitions mDefinitions;
    Ptr<Node> mSkierScene;
    std::unique_ptr<Picture> mEquipColors;
    bool mEquipColorsRead;
    FileIO* mFileAccess;
};

// The skier resource registered with the application's resource manager, or null.
SkierResource* FindSkierResource();
// A copy of the additional mesh named base name, "_" and the mesh index; its
// first child is renamed base name + "Shape". Null (logged) without the
// additional meshes or the mesh.
Ptr<Node> GetAdditionalMesh(int32_t meshIndex, const String& baseName);
// The first effect of the mesh that the current renderer supports (without
// a renderer the first enabled one); null when none.
LockableEffect* FirstSupportedEffect(LockableGeometry* mesh);

} // namespace Ro3
