/*
 * Builds a small skier scene in memory, saves it and its animation clips as object files, and
 * serves them to a resource under test. WriteSkierContent takes the tree from MakeSkierScene and
 * passes each object through WriteObjectFile, which writes one file per stream part.
 * SkierResourceHost then installs itself as the resource host and reads from the same folder. The
 * node and texture names given here are the ones the tests look up, so both must change together.
 */
#include "SkierFixture.h"

#include "app/images/ImageLibrary.h"
#include "core/objects/StreamGroup.h"
#include "core/objects/Stream.h"
#include "scene/MeshBuilder.h"
#include "scene/animation/Animation.h"
#include "scene/animation/Bone.h"
#include "scene/animation/Mixer.h"
#include "scene/animation/MixerController.h"
#include "scene/geometry/LMesh.h"

#include <IL/il.h>

#include <filesystem>
#include <initializer_list>

namespace Ro3Test {

using namespace Ro3;

SkierResourceHost::SkierResourceHost(const std::string& folder) : fileAccess(new FileIO())
{
    fileAccess->AddSearchPath(folder.c_str(), false, false);
    SetResourceHost(this);
}

// Clears the installed host without asking which one it is, so the lives of two hosts must not
// overlap.
SkierResourceHost::~SkierResourceHost() { SetResourceHost(nullptr); }

// MakeSkierScene depends on this order: entry 0 becomes the root, and each position is also the
// bone's index.
const std::vector<std::string>& SkierFixtureBones()
{
    static const std::vector<std::string> names = {"bkn_c", "kfr_c", "hls_1_c", "frs_r", "frs_l", "ctrl_stk_r",
                                                   "ctrl_stk_l"};
    return names;
}

bool WriteObjectFile(const TempFolder& folder, const std::string& relative, Object* object)
{
    // The folder part keeps its slash: "scene/skier/extras" splits into "scene/skier/" and
    // "extras". A name without a slash gets no folder part.
    const size_t slash = relative.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    StreamGroup group(name.c_str());
    group.InsertRoot(object);
    if (!group.CollectParts())
        return false;
    // A group may hold several parts, and each goes into its own file in the same folder, named
    // after the part.
    for (int32_t i = 0; i < group.GetPartQuantity(); ++i) {
        uint8_t* bytes = nullptr;
        int32_t size = 0;
        if (!group.GetStream(group.GetPartName(i))->Save(bytes, size))
            return false;
        folder.Write(dir + group.GetPartName(i).GetText() + ".wmof", std::vector<uint8_t>(bytes, bytes + size));
        // Save hands over an array the caller must free; the vector above has already copied it.
        delete[] bytes;
    }
    return true;
}

namespace {

Ptr<Node> Named(const char* name)
{
    Ptr<Node> node(new Node());
    node->SetName(name);
    return node;
}

// A box with the two effects of the skier content: a plain first one and a
// second holding textures of the given names; without plainFirst the one
// effect holds the textures.
Ptr<LMesh> Shape(const char* name, std::initializer_list<const char*> textureNames = {}, bool plainFirst = true)
{
    MeshBuilder builder;
    builder.SetTextureCoordinates(true);
    Ptr<LMesh> box = builder.Box(0.1f, 0.1f, 0.1f);
    box->SetName(name);
    LockableEffect* plain = box->GetEffect(0);
    if (plain == nullptr)
        return box;
    // The clone is taken before the textures are appended, so effect 0 stays without them. Without
    // plainFirst both pointers mean the same effect, and nothing needs attaching afterwards.
    Ptr<LockableEffect> textured = plainFirst ? plain->Clone() : Ptr<LockableEffect>(plain);
    for (const char* textureName : textureNames) {
        Ptr<LTexture> texture(new LTexture());
        texture->SetName(textureName);
        textured->AppendTexture(texture.Get());
    }
    if (plainFirst)
        box->AttachEffect(textured.Get());
    return box;
}

} // namespace

Ptr<Node> MakeSkierScene()
{
    Ptr<Node> scene = Named("skier");
    Ptr<Mixer> mixer(new Mixer());
    mixer->SetName("mixer");
    std::vector<Ptr<Bone>> bones;
    for (const std::string& name : SkierFixtureBones()) {
        Ptr<Bone> bone(new Bone());
        bone->SetName(name.c_str());
        // The size is read before the push, so it is this bone's own index: hls_1_c, the third,
        // gets index 2 and a local height of 0.2.
        bone->SetBoneIndex(static_cast<int32_t>(bones.size()));
        bone->GetLocal().SetTranslate(Vector3f(0.0f, 0.1f * static_cast<float>(bones.size()), 0.0f));
        // One controller serves both the bone and the mixer, and carries the bone's name.
        MixerController* controller = new MixerController();
        controller->SetName(name.c_str());
        bone->AttachController(controller);
        mixer->AddBoneController(controller);
        bones.push_back(bone);
    }
    bones[0]->SetMixer(mixer.Get());
    // bkn_c carries kfr_c and the skis and poles; the head hangs below kfr_c.
    bones[0]->AttachChild(bones[1].Get());
    bones[1]->AttachChild(bones[2].Get());
    for (size_t i = 3; i < bones.size(); ++i)
        bones[0]->AttachChild(bones[i].Get());

    Ptr<Node> tool = Named("tool");
    tool->AttachChild(Named("persp").Get());
    tool->AttachChild(Named("top").Get());
    scene->AttachChild(tool.Get());
    scene->AttachChild(Named("front").Get());
    scene->AttachChild(Named("side").Get());
    Ptr<Node> rig = Named("rig");
    rig->AttachChild(bones[0].Get());
    scene->AttachChild(rig.Get());
    scene->AttachChild(Named("skier_collisionbox_mesh").Get());

    // Tests of gloves, helmet, glass or face need this body, because the female one has a dress
    // alone.
    Ptr<Node> male = Named("skier_male");
    male->AttachChild(Shape("male_dressShape", {"skierTmpColorTex", "detailTex", "shirtTex"}).Get());
    male->AttachChild(Shape("male_glovesShape", {"glovesTex"}).Get());
    male->AttachChild(Shape("male_helmetShape", {"helmetTex"}).Get());
    male->AttachChild(Shape("male_skiShape", {"equipTex"}).Get());
    male->AttachChild(Shape("male_poleShape", {"equipTex"}).Get());
    male->AttachChild(Shape("male_glassShape").Get());
    // The face gets a single effect that holds its texture, so nothing has to be switched off for
    // the texture to show.
    male->AttachChild(Shape("male_faceShape", {"face"}, false).Get());
    scene->AttachChild(male.Get());
    Ptr<Node> female = Named("skier_female");
    female->AttachChild(Shape("female_dressShape", {"skierTmpColorTex"}).Get());
    scene->AttachChild(female.Get());
    Ptr<Node> both = Named("skier_both");
    both->AttachChild(Named("sounds").Get());
    both->AttachChild(Named("sounds_ski").Get());
    both->AttachChild(Shape("shoesShape", {"shoesTex"}).Get());
    scene->AttachChild(both.Get());
    Ptr<Node> menu = Named("skier_menu");
    Ptr<Node> menuSki = Named("menu_ski");
    menuSki->AttachChild(Shape("menu_skiShape", {"equipTex"}).Get());
    menu->AttachChild(menuSki.Get());
    scene->AttachChild(menu.Get());
    scene->AttachChild(Named("cameras").Get());
    return scene;
}

void WriteSkierContent(const TempFolder& folder, const std::vector<int32_t>& animations,
                       const std::string& additionalMeshes)
{
    Ptr<Node> scene = MakeSkierScene();
    WriteObjectFile(folder, SkierResource::SCENE_FILE, scene.Get());
    const std::vector<String> files = SkierResource::GetAnimationFiles();
    // The indices must lie within the list of animation files; they are not checked. With none
    // given, the menu clip below is still written.
    for (int32_t index : animations) {
        Ptr<Animation> clip(new Animation());
        clip->SetName(files[static_cast<size_t>(index)]);
        clip->SetDuration(1.0);
        WriteObjectFile(folder, files[static_cast<size_t>(index)].GetText(), clip.Get());
    }
    Ptr<Animation> menu(new Animation());
    menu->SetName(SkierResource::MENU_ANIMATION_FILE);
    menu->SetDuration(1.0);
    WriteObjectFile(folder, SkierResource::MENU_ANIMATION_FILE, menu.Get());
    if (additionalMeshes.empty())
        return;
    Ptr<Node> meshes = Named("additional");
    for (const char* name : {"menu_ski_0", "menu_pole_0", "male_helmet_0"}) {
        Ptr<Node> holder = Named(name);
        // The first two letters tell "male_helmet_0" from the two menu names: 'm' and 'a' choose
        // "helmetTex", 'm' and 'e' choose "equipTex". Each shape is called "extra" here, while the
        // tests expect GetAdditionalMesh to return it under a name made from the holder's.
        holder->AttachChild(Shape("extra", {name[0] == 'm' && name[1] == 'a' ? "helmetTex" : "equipTex"}).Get());
        meshes->AttachChild(holder.Get());
    }
    WriteObjectFile(folder, additionalMeshes, meshes.Get());
}

bool WriteRgbPicture(const TempFolder& folder, const std::string& relative, int32_t width, int32_t height,
                     const std::vector<uint8_t>& pixels)
{
    // Written as PNG whatever the name says: the picture reader goes by the
    // content, and PNG keeps every pixel exact.
    ImageLibraryGuard guard;
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    // The vector must hold width * height * 3 bytes, as the library is given a bare pointer and no
    // length. The cast is there because its parameter is not const.
    bool written = ilTexImage(static_cast<ILuint>(width), static_cast<ILuint>(height), 1, 3, IL_RGB,
                              IL_UNSIGNED_BYTE, const_cast<uint8_t*>(pixels.data()));
    // The given rows run top to bottom.
    ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
    const std::string path = folder.Path() + relative + ".png";
    // Saving creates no folders, so they must exist first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    written = written && ilSave(IL_PNG, path.c_str());
    ilDeleteImages(1, &image);
    if (!written)
        return false;
    // The bytes are copied to the name asked for; the file with ".png" added stays beside it.
    folder.Write(relative, folder.Read(relative + ".png"));
    return true;
}

} // namespace Ro3Test
