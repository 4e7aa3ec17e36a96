// A scene file whose meshes carry textured effects (lockable ones, and a
// plain mesh whose effect names a legacy texture), loaded, converted, bound
// through the texture manager with the framework's own loaders on the worker
// thread, and uploaded to the recording renderer: the pictures beside missing
// ".dds" files are converted into compressed caches, others are read directly.
#include "app/images/CreateImageLoader.h"
#include "app/images/ImageLibrary.h"
#include "app/system/SystemTextureManagerHost.h"
#include "app/tasks/TaskManager.h"
#include "core/files/FileIO.h"
#include "render/Effect.h"
#include "render/LockableEffect.h"
#include "render/RecordingRenderer.h"
#include "render/images/FileImageDefinition.h"
#include "render/textures/LTexture.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureManagerImpl.h"
#include "scene/MeshBuilder.h"
#include "scene/Node.h"
#include "scene/geometry/TriMesh.h"
#include "scene/geometry/TriMeshConversion.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <IL/il.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace TexturedSceneFileTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// The threads the framework's image loaders ran on.
std::mutex gThreadsLock;
// Filled by whichever thread runs a load and read by the test's own thread, so every access holds
// gThreadsLock.
std::set<std::thread::id> gLoaderThreads;

// Notes the current thread, then loads exactly as the base class does, so the test sees real
// pictures and can still tell where they were read.
class WatchedImageLoader : public ImageLoader {
public:
    using ImageLoader::ImageLoader;
    void Load() override
    {
        {
            // The inner block releases the lock before the picture is read, so a slow load does
            // not hold up other users of the set.
            std::lock_guard<std::mutex> guard(gThreadsLock);
            gLoaderThreads.insert(std::this_thread::get_id());
        }
        ImageLoader::Load();
    }
};

// Has the signature that SetImageLoaderFactory expects and hands every argument on unchanged.
Ptr<ImageLoader> MakeWatchedLoader(FileIO* fileIO, ImageDefinition* definition, int32_t skipLevels, int32_t maxSize,
                                   bool keepCompressed, bool mipmaps)
{
    return Ptr<ImageLoader>(new WatchedImageLoader(fileIO, definition, skipLevels, maxSize, keepCompressed, mipmaps));
}

// The platform system's host with the test's folder and worker in place of the system's.
class FolderHost : public SystemTextureManagerHost {
public:
    // Both pointers are borrowed: the host deletes neither, so they have to outlive it.
    FolderHost(FileIO* fileIO, TaskManager* tasks) : fileIO(fileIO), tasks(tasks) {}
    Ptr<Object> CreateStaticLoader(ImageDefinition* definition, int32_t mipmapsToOmit, int32_t maxSize,
                                   bool compression, bool queued) override
    {
        // Without a task manager there is no worker to hand the load to, so null is passed for
        // loads that are not queued.
        return CreateImageLoader(fileIO, definition, mipmapsToOmit, maxSize, compression, queued ? tasks : nullptr,
                                 true);
    }

    FileIO* fileIO;
    TaskManager* tasks;
};

// Records the format and size of every uploaded image by texture name.
class UploadRenderer : public RecordingRenderer {
public:
    explicit UploadRenderer(TextureManager* textures) { SetManagers(textures, nullptr); }
    // The renderer owns the texture manager it was given, so the test must not delete the manager
    // itself.
    ~UploadRenderer() override { delete mTextureManager; }
    bool CreateTexture(LTexture* texture, Image* image, bool flag) override
    {
        // A call without an image brings no picture, so it is left out of the count; the base
        // class handles it all the same.
        if (image != nullptr)
            uploads.push_back({texture->GetName().GetText(), image->GetFormat(), image->GetWidth()});
        return RecordingRenderer::CreateTexture(texture, image, flag);
    }

    struct Upload {
        std::string texture;
        int32_t format;
        int32_t width;
    };
    std::vector<Upload> uploads;
};

// Puts the watching loader factory in place for the life of the object.
class WatchedLoaders {
public:
    // The factory is global. Threads noted by an earlier user are dropped first, and the
    // destructor puts null back so that later tests do not get watched loaders.
    WatchedLoaders()
    {
        std::lock_guard<std::mutex> guard(gThreadsLock);
        gLoaderThreads.clear();
        SetImageLoaderFactory(&MakeWatchedLoader);
    }
    ~WatchedLoaders() { SetImageLoaderFactory(nullptr); }
};

bool WritePng(const std::string& path, int32_t edge, int32_t channels)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(edge) * edge * channels, 200);
    // DevIL works on a bound image in global state, so the guard is held from creating the image
    // to deleting it.
    ImageLibraryGuard guard;
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    bool written = ilTexImage(static_cast<ILuint>(edge), static_cast<ILuint>(edge), 1, static_cast<ILubyte>(channels),
                              channels == 4 ? IL_RGBA : IL_RGB, IL_UNSIGNED_BYTE, pixels.data());
    // Saving is skipped when the pixels were not taken, but the image is deleted on either path.
    written = written && ilSave(IL_PNG, path.c_str());
    ilDeleteImages(1, &image);
    return written;
}

Ptr<LMesh> TexturedBox(const char* name, const std::vector<std::pair<const char*, const char*>>& textures)
{
    MeshBuilder builder;
    builder.SetTextureCoordinates(true);
    Ptr<LMesh> box = builder.Box(1.0f, 1.0f, 1.0f);
    box->SetName(name);
    // Textures are appended in the order given, and the scene test relies on that order when it
    // indexes them.
    LockableEffect* effect = box->GetEffect(0);
    for (const auto& [textureName, file] : textures) {
        Ptr<LTexture> texture(new LTexture(new FileImageDefinition(file, "")));
        texture->SetName(textureName);
        effect->AppendTexture(texture.Get());
    }
    return box;
}

// A plain triangle whose effect shows one legacy texture over one set of
// coordinates; its arrays are saved inside the file.
Ptr<TriMesh> PlainTexturedTriangle(const char* name, const char* textureName, const char* file)
{
    Ptr<TriMesh> mesh(new TriMesh());
    mesh->SetName(name);
    mesh->SetVertices(new Vector3fArray(3, new Vector3f[3]{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, 0));
    mesh->SetNormals(new Vector3fArray(3, new Vector3f[3]{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, 0));
    mesh->SetIndices(new IntArray(3, new int32_t[3]{0, 1, 2}, 0));
    mesh->UpdateModelBound();
    Ptr<Effect> effect(new Effect());
    Ptr<Texture> legacy(new Texture());
    legacy->SetName(textureName);
    legacy->SetImageDefinition(new FileImageDefinition(file, ""));
    effect->AppendTexture(legacy.Get());
    effect->AppendUVs(new Vector2fArray(3, new Vector2f[3]{{0, 0}, {1, 0}, {0, 1}}, 0));
    mesh->AttachEffect(effect.Get());
    return mesh;
}

} // namespace

// Builds a scene, saves and reloads it, converts its plain mesh, then binds the meshes and runs
// frames until the pictures are in. Four textures name three pictures, so three uploads are
// expected.
TEST(TexturedSceneFile, ItsPicturesAreReadOnTheWorkerConvertedAndUploadedOncePerPicture)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.Path() + "textures");
    // "snow.dds" is missing, so its picture is converted into a DXT1 cache.
    ASSERT_TRUE(WritePng(folder.Path() + "textures/snow.png", 8, 3));
    ASSERT_TRUE(WritePng(folder.Path() + "textures/flag.png", 4, 4));
    ASSERT_TRUE(WritePng(folder.Path() + "textures/rock.png", 16, 3));

    std::vector<uint8_t> file;
    {
        // The block lets go of the original scene before the file is loaded, so what follows works
        // on the loaded copy.
        Ptr<Node> root(new Node());
        root->SetName("scene");
        root->AttachChild(TexturedBox("hill", {{"snow", "textures/snow.dds"}, {"flag", "textures/flag.png"}}).Get());
        // Same file as the first box under another texture name: sharing has to go by the picture,
        // not by the name.
        root->AttachChild(TexturedBox("slope", {{"snow again", "textures/snow.dds"}}).Get());
        root->AttachChild(PlainTexturedTriangle("boulder", "rock", "textures/rock.png").Get());
        file = SaveObjects({root.Get()});
    }
    ASSERT_FALSE(file.empty());
    Ptr<Object> loaded = LoadOne(file);
    Node* scene = As<Node>(loaded);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->GetQuantity(), 3);
    using VD = VertexDeclaration;
    ASSERT_TRUE(ConvertTriMeshesToLMeshes(scene, VD::HINT_STATIC, VD::HINT_STATIC, IndexBuffer::HINT_STATIC));
    // The loops below cast each child to LMesh without a check, so the replaced triangle is
    // verified here first.
    ASSERT_TRUE(scene->GetChild(2)->IsDerived(LMesh::TYPE)) << scene->GetChild(2)->GetType().GetName();

    // Declared before the tasks, the host and the renderer, and so destroyed after them. The
    // renderer goes first and deletes the manager while the host, worker and file access it uses
    // still exist.
    WatchedLoaders watched;
    Ptr<FileIO> fileIO(new FileIO());
    fileIO->AddSearchPath(folder.Path().c_str(), false, false);
    TaskManager tasks;
    ASSERT_TRUE(tasks.Start());
    FolderHost host(fileIO.Get(), &tasks);
    auto* manager = new TextureManagerImpl(&host, 0, true, false);
    UploadRenderer renderer(manager);
    std::vector<LTexture*> textures;
    for (int32_t i = 0; i < scene->GetQuantity(); ++i) {
        LMesh* mesh = static_cast<LMesh*>(scene->GetChild(i));
        mesh->Bind(&renderer, nullptr);
        LockableEffect* effect = mesh->GetActiveEffect();
        ASSERT_NE(effect, nullptr);
        for (int32_t t = 0; t < effect->GetTextureQuantity(); ++t)
            textures.push_back(effect->GetTexture(t));
    }
    // Two from "hill", one from "slope" and one from "boulder", in that order: 0 is snow, 1 is
    // flag, 2 is snow again and 3 is rock.
    ASSERT_EQ(textures.size(), 4u);
    // Binding asks for the pictures but uploads nothing; uploads come with PrepareTextures, called
    // from this thread.
    EXPECT_TRUE(renderer.uploads.empty());

    // Frames go on until the worker has read every picture.
    for (int frame = 0; frame < 20000 && !manager->AreAllTexturesLoaded(); ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The frame limit ends the wait after 20000 pauses of at least 1 ms, some 20 seconds, so a
        // load that never finishes fails the check below instead of hanging the test.
        manager->PrepareTextures();
    }
    ASSERT_TRUE(manager->AreAllTexturesLoaded());

    std::map<std::string, UploadRenderer::Upload> byTexture;
    for (const UploadRenderer::Upload& upload : renderer.uploads)
        byTexture[upload.texture] = upload;
    // The map keeps one entry per name and would hide a repeated upload, so the list itself is
    // counted.
    ASSERT_EQ(renderer.uploads.size(), 3u);
    ASSERT_EQ(byTexture.count("snow"), 1u);
    // The three-channel snow picture arrives compressed, while flag and rock, named as ".png",
    // keep the channels they were written with: four give RGBA8, three give RGB8.
    EXPECT_EQ(byTexture["snow"].format, Image::DXT1);
    EXPECT_EQ(byTexture["snow"].width, 8);
    ASSERT_EQ(byTexture.count("flag"), 1u);
    EXPECT_EQ(byTexture["flag"].format, Image::RGBA8);
    EXPECT_EQ(byTexture["flag"].width, 4);
    // The converted plain mesh's texture, named after its legacy texture.
    ASSERT_EQ(byTexture.count("rock"), 1u);
    EXPECT_EQ(byTexture["rock"].format, Image::RGB8);
    EXPECT_EQ(byTexture["rock"].width, 16);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "textures/snow.dds"));
    // The two snow textures of the two meshes share one storage.
    EXPECT_EQ(textures[0]->GetTextureData(), textures[2]->GetTextureData());
    EXPECT_NE(textures[0]->GetTextureData(), textures[1]->GetTextureData());
    // The texture was made without a size; it takes over the width of the loaded picture.
    EXPECT_EQ(textures[1]->GetWidth(), 4);
    {
        std::lock_guard<std::mutex> guard(gThreadsLock);
        // An empty set would let the next check pass without a single load having been seen.
        ASSERT_FALSE(gLoaderThreads.empty());
        EXPECT_EQ(gLoaderThreads.count(std::this_thread::get_id()), 0u);
    }
    // Unbinding has to happen while the renderer and its manager still exist. Once the last user
    // of each picture is gone, no record may remain.
    for (int32_t i = 0; i < scene->GetQuantity(); ++i)
        static_cast<LMesh*>(scene->GetChild(i))->Unbind();
    EXPECT_EQ(manager->GetRecordQuantity(), 0);
}

} // namespace TexturedSceneFileTestLocal
