// The texture manager's bookkeeping on one core, with loaders that finish at
// once and a renderer whose storage is a few words: binding many textures
// that share fewer pictures, and the per-frame step over loaded records.
#include "render/Renderer.h"
#include "render/images/FileImageDefinition.h"
#include "render/images/Image.h"
#include "render/textures/LTexture.h"
#include "render/textures/LTextureData.h"
#include "render/textures/TextureManagerHost.h"
#include "render/textures/TextureManagerImpl.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace Ro3;

// Carries a picture from CreateStaticLoader to GetLoaderImage. It derives from Object because the
// host interface passes loaders around as plain Object pointers.
class DoneLoader : public Object {
public:
    Ptr<Image> image;
};

// Every loader has finished with the same small picture.
class InstantHost : public TextureManagerHost {
public:
    InstantHost() : picture(new Image(Image::RGBA8, 4, 4, 1, 1, 1, "picture", true))
    {
        // Level 0 of a 4 x 4 picture with 4 bytes per pixel takes 4 * 4 * 4 = 64 bytes; the
        // trailing () zeroes them.
        picture->SetLevelData(0, 0, new uint8_t[64]());
    }
    // Each call makes a new loader object, but all of them refer to the one picture, so no file is
    // read and no pixels are allocated per texture.
    Ptr<Object> CreateStaticLoader(ImageDefinition*, int32_t, int32_t, bool, bool) override
    {
        DoneLoader* loader = new DoneLoader();
        loader->image = picture;
        return Ptr<Object>(loader);
    }
    // The benchmarks build their textures from file definitions only, so no dynamic loader is
    // supplied.
    Ptr<Object> CreateDynamicLoader(DynamicImageDefinition*) override { return nullptr; }
    bool IsLoaderFinished(Object*) override { return true; }
    // The unchecked cast holds because CreateStaticLoader is this host's only source of loaders
    // and it makes nothing but DoneLoader objects.
    Ptr<Image> GetLoaderImage(Object* loader) override { return static_cast<DoneLoader*>(loader)->image; }
    void Wait(int32_t) override {}
    bool GetTextureReplacements(TiXmlElement*& element) override
    {
        element = nullptr;
        return false;
    }
    String GetProperty(const String&) override { return String(); }

    Ptr<Image> picture;
};

// Stands in for device storage: it records a size and marks itself created but keeps no pixels, so
// the timings hold bookkeeping rather than copying.
class SmallData : public LTextureData {
public:
    explicit SmallData(const Image* image)
    {
        // Without an image the size falls back to 1 x 1, so neither side is ever zero.
        mWidth = image != nullptr ? image->GetWidth() : 1;
        mHeight = image != nullptr ? image->GetHeight() : 1;
        mDepth = 1;
        mIsCreated = true;
    }
    bool LoadFromBuffer(const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, bool) override { return false; }
};

// Takes over the texture manager passed in: the destructor deletes it, so callers delete only the
// renderer and must not use the manager afterwards.
class StorageRenderer : public Renderer {
public:
    explicit StorageRenderer(TextureManager* textures) : Renderer(FrameBufferDescription(), 64, 64)
    {
        SetManagers(textures, nullptr);
    }
    ~StorageRenderer() override { delete mTextureManager; }
    bool IsDeviceReady() override { return true; }
    bool CreateTexture(LTexture* texture, Image* image, bool) override
    {
        texture->SetTextureData(new SmallData(image));
        return true;
    }
};

// textureCount textures over pictureCount pairs of file names.
std::vector<Ptr<LTexture>> MakeTextures(int textureCount, int pictureCount)
{
    std::vector<Ptr<FileImageDefinition>> definitions;
    for (int i = 0; i < pictureCount; ++i) {
        const std::string name = "textures/picture" + std::to_string(i) + ".dds";
        definitions.emplace_back(new FileImageDefinition(name.c_str(), ""));
    }
    std::vector<Ptr<LTexture>> textures;
    textures.reserve(textureCount);
    // Definitions are handed out in turn, so textures whose indices differ by a multiple of
    // pictureCount share one. With 10000 textures and 1000 pictures, textures 0, 1000, 2000 and so
    // on share definition 0, ten to each. pictureCount must not be zero when textures are asked
    // for.
    for (int i = 0; i < textureCount; ++i)
        textures.emplace_back(new LTexture(definitions[i % pictureCount].Get()));
    return textures;
}

// Every iteration gets new textures and a new manager, built while the clock is stopped, so each
// round starts with nothing bound. The host is made once, outside the loop, and outlives every
// manager that points to it.
void BM_BindSharedTextures(benchmark::State& state)
{
    const int textureCount = static_cast<int>(state.range(0));
    const int pictureCount = static_cast<int>(state.range(1));
    InstantHost host;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Ptr<LTexture>> textures = MakeTextures(textureCount, pictureCount);
        auto* renderer = new StorageRenderer(new TextureManagerImpl(&host, 0, true, false));
        TextureManager* manager = renderer->GetTextureManager();
        state.ResumeTiming();
        for (const Ptr<LTexture>& texture : textures)
            benchmark::DoNotOptimize(manager->Bind(texture.Get(), false));
        state.PauseTiming();
        // The renderer goes first, taking the manager with it while the textures still exist.
        // Clearing the textures here keeps their destruction out of the timing; left to the end of
        // the loop body, it would run after the clock has resumed.
        delete renderer;
        textures.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * textureCount);
    // A rate that is then inverted gives seconds per bind: 10000 binds in 5 ms are 2,000,000 per
    // second, shown as 0.5 microseconds.
    state.counters["time_per_bind"] = benchmark::Counter(static_cast<double>(state.iterations()) * textureCount,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BindSharedTextures)->Args({10000, 1000})->Unit(benchmark::kMillisecond);

// Passing the same count twice gives each texture its own definition. All binding happens before
// the loop, so only repeated PrepareTextures calls on one unchanged set are timed.
void BM_PrepareLoadedTextures(benchmark::State& state)
{
    const int recordCount = static_cast<int>(state.range(0));
    InstantHost host;
    std::vector<Ptr<LTexture>> textures = MakeTextures(recordCount, recordCount);
    auto* renderer = new StorageRenderer(new TextureManagerImpl(&host, 0, true, false));
    TextureManager* manager = renderer->GetTextureManager();
    for (const Ptr<LTexture>& texture : textures)
        manager->Bind(texture.Get(), false);
    // The figure is meant for loaded records only. After SkipWithError the timed loop runs no
    // iterations, and control still reaches the delete below.
    if (!manager->AreAllTexturesLoaded())
        state.SkipWithError("not every texture loaded");
    for (auto _ : state)
        manager->PrepareTextures();
    state.SetItemsProcessed(state.iterations() * recordCount);
    // Deleted by hand before the locals go out of scope, so the manager is gone before the
    // textures and the host it was given.
    delete renderer;
}
BENCHMARK(BM_PrepareLoadedTextures)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace
