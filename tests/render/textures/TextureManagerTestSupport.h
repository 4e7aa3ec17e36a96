#pragma once
// A host and a renderer for texture-manager tests: the host makes stub
// loaders that finish when the test says so and counts every pause of a
// blocking load; the renderer makes storage that keeps a copy of the first
// level it was given, and can refuse uploads or report its device lost.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "render/Renderer.h"
#include "render/images/DynamicImageDefinition.h"
#include "render/images/FileImageDefinition.h"
#include "render/images/Image.h"
#include "render/textures/LTexture.h"
#include "render/textures/LTextureData.h"
#include "render/textures/TextureManagerHost.h"

#include <tinyxml.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ro3Test {

// A loader the test finishes by hand (or that finished at once).
class StubLoader : public Ro3::Object {
public:
    void Finish(Ro3::Image* picture)
    {
        image = picture;
        finished = true;
    }
    bool finished = false;
    Ro3::Ptr<Ro3::Image> image;
};

// What the manager asked of the host for one static loader.
struct StaticRequest {
    std::string imageFileName;
    int32_t mipmapsToOmit = 0;
    int32_t maxSize = 0;
    bool compression = false;
    bool queued = false;
    Ro3::Ptr<StubLoader> loader;
};

class TestTextureHost : public Ro3::TextureManagerHost {
public:
    // A picture of one colour, named after its file.
    static Ro3::Ptr<Ro3::Image> Picture(const std::string& name, uint8_t red, int32_t edge = 4)
    {
        Ro3::Ptr<Ro3::Image> image(new Ro3::Image(Ro3::Image::RGBA8, edge, edge, 1, 1, 1, name.c_str(), true));
        const size_t bytes = static_cast<size_t>(edge) * edge * 4;
        uint8_t* pixels = new uint8_t[bytes];
        for (size_t i = 0; i < bytes; i += 4) {
            pixels[i] = red;
            pixels[i + 1] = 1;
            pixels[i + 2] = 2;
            pixels[i + 3] = 255;
        }
        image->SetLevelData(0, 0, pixels);
        return image;
    }

    Ro3::Ptr<Ro3::Object> CreateStaticLoader(Ro3::ImageDefinition* definition, int32_t mipmapsToOmit, int32_t maxSize,
                                             bool compression, bool queued) override
    {
        StaticRequest request;
        if (definition != nullptr && definition->IsDerived(Ro3::FileImageDefinition::TYPE))
            request.imageFileName = static_cast<Ro3::FileImageDefinition*>(definition)->GetImageFileName().GetText();
        request.mipmapsToOmit = mipmapsToOmit;
        request.maxSize = maxSize;
        request.compression = compression;
        request.queued = queued;
        if (refuseLoaders) {
            requests.push_back(request);
            return nullptr;
        }
        request.loader = new StubLoader();
        // An unqueued loader loads before it is handed over; a queued one
        // waits for the test unless the test lets queued loaders finish too.
        if (!queued || finishQueued)
            request.loader->Finish(PictureFor(request.imageFileName).Get());
        requests.push_back(request);
        return Ro3::Ptr<Ro3::Object>(request.loader.Get());
    }
    Ro3::Ptr<Ro3::Object> CreateDynamicLoader(Ro3::DynamicImageDefinition* definition) override
    {
        ++dynamicRequests;
        Ro3::Ptr<StubLoader> loader(new StubLoader());
        if (dynamicFromDefinition)
            loader->Finish(definition->GetImage().Get());
        else if (finishDynamic)
            loader->Finish(nullptr);
        lastDynamic = loader;
        return Ro3::Ptr<Ro3::Object>(loader.Get());
    }
    bool IsLoaderFinished(Ro3::Object* loader) override { return static_cast<StubLoader*>(loader)->finished; }
    Ro3::Ptr<Ro3::Image> GetLoaderImage(Ro3::Object* loader) override
    {
        StubLoader* stub = static_cast<StubLoader*>(loader);
        return stub->finished ? stub->image : Ro3::Ptr<Ro3::Image>();
    }
    void Wait(int32_t milliseconds) override
    {
        ++waits;
        waitedMilliseconds += milliseconds;
    }
    bool GetTextureReplacements(TiXmlElement*& element) override
    {
        element = document ? document->FirstChildElement("texturereplacements") : nullptr;
        return hasApplication;
    }
    Ro3::String GetProperty(const Ro3::String& name) override
    {
        auto found = properties.find(name.GetText());
        return found != properties.end() ? Ro3::String(found->second.c_str()) : Ro3::String();
    }

    void SetReplacements(const char* xml)
    {
        document = std::make_unique<TiXmlDocument>();
        document->Parse(xml);
        hasApplication = true;
    }
    // The picture of a file: the one the test gave, else none (the load fails).
    Ro3::Ptr<Ro3::Image> PictureFor(const std::string& name) const
    {
        auto found = pictures.find(name);
        return found != pictures.end() ? found->second : Ro3::Ptr<Ro3::Image>();
    }
    int CountRequests(const std::string& name) const
    {
        int count = 0;
        for (const StaticRequest& request : requests)
            count += request.imageFileName == name ? 1 : 0;
        return count;
    }

    std::map<std::string, Ro3::Ptr<Ro3::Image>> pictures;
    std::vector<StaticRequest> requests;
    bool finishQueued = false;
    bool refuseLoaders = false;
    bool dynamicFromDefinition = true;
    bool finishDynamic = true;
    int dynamicRequests = 0;
    Ro3::Ptr<StubLoader> lastDynamic;
    int waits = 0;
    int waitedMilliseconds = 0;
    bool hasApplication = false;
    std::unique_ptr<TiXmlDocument> document;
    std::map<std::string, std::string> properties;
};

// Storage that keeps the first level of what it was made from.
class CopyTextureData : public Ro3::LTextureData {
public:
    CopyTextureData(const Ro3::Image* image, int32_t width, int32_t height)
    {
        mWidth = width;
        mHeight = height;
        mDepth = 1;
        mIsCreated = true;
        ++live;
        if (image != nullptr && image->GetLevelData(0) != nullptr)
            bytes.assign(image->GetLevelData(0), image->GetLevelData(0) + image->GetLevelSize(0));
        if (image != nullptr)
            imageName = image->GetName().GetText();
    }
    ~CopyTextureData() override { --live; }
    bool LoadFromBuffer(const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, bool) override { return false; }

    std::vector<uint8_t> bytes;
    std::string imageName;
    inline static int live = 0;
};

class StorageRenderer : public Ro3::Renderer {
public:
    explicit StorageRenderer(Ro3::TextureManager* textures) : Renderer(FrameBufferDescription(), 64, 64)
    {
        SetManagers(textures, nullptr);
    }
    ~StorageRenderer() override { delete mTextureManager; }
    bool IsDeviceReady() override { return deviceReady; }
    bool CreateTexture(Ro3::LTexture* texture, Ro3::Image* image, bool) override
    {
        ++uploads;
        if (refuseUploads > 0 && image != nullptr && image->GetName() != Ro3::String("DummyImage")) {
            --refuseUploads;
            return false;
        }
        const int32_t width = image != nullptr ? image->GetWidth() : texture->GetWidth();
        const int32_t height = image != nullptr ? image->GetHeight() : texture->GetHeight();
        Ro3::Ptr<CopyTextureData> data(new CopyTextureData(image, width, height));
        texture->SetTextureData(data.Get());
        return true;
    }
    void PreDraw() override
    {
        ++brackets;
        Renderer::PreDraw();
    }

    bool deviceReady = true;
    int refuseUploads = 0;
    int uploads = 0;
    int brackets = 0;
};

inline std::vector<uint8_t> BytesOf(const Ro3::LTexture& texture)
{
    const CopyTextureData* data = static_cast<const CopyTextureData*>(texture.GetTextureData());
    return data != nullptr ? data->bytes : std::vector<uint8_t>();
}

// White, red / red, white.
inline std::vector<uint8_t> DummyBytes()
{
    return {255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
}

} // namespace Ro3Test
