#pragma once
// The texture manager's host for the programs that draw the generated demo
// content without the game: pictures load from the content folder at once,
// and composed pictures (the skier's dress) are made on the calling thread,
// so a texture is ready the first time it is asked for.
#include "app/images/CreateImageLoader.h"
#include "app/images/DynamicImageLoader.h"
#include "core/files/FileIO.h"
#include "render/textures/TextureManagerHost.h"

namespace Ro3 {

class DemoTextureHost : public TextureManagerHost {
public:
    explicit DemoTextureHost(FileIO* files) : mFiles(files) {}
    Ptr<Object> CreateStaticLoader(ImageDefinition* definition, int32_t mipmapsToOmit, int32_t maxSize,
                                   bool compression, bool) override
    {
        return CreateImageLoader(mFiles, definition, mipmapsToOmit, maxSize, compression, nullptr, true);
    }
    Ptr<Object> CreateDynamicLoader(DynamicImageDefinition* definition) override
    {
        return CreateDynamicImageLoader(definition, nullptr);
    }
    bool IsLoaderFinished(Object* loader) override
    {
        if (loader != nullptr && loader->IsDerived(ImageLoader::TYPE))
            return static_cast<ImageLoader*>(loader)->IsLoaded();
        if (loader != nullptr && loader->IsDerived(DynamicImageLoader::TYPE))
            return static_cast<DynamicImageLoader*>(loader)->IsFinished();
        return false;
    }
    Ptr<Image> GetLoaderImage(Object* loader) override
    {
        if (loader != nullptr && loader->IsDerived(ImageLoader::TYPE))
            return static_cast<ImageLoader*>(loader)->GetImage();
        if (loader != nullptr && loader->IsDerived(DynamicImageLoader::TYPE))
            return static_cast<DynamicImageLoader*>(loader)->GetImage();
        return nullptr;
    }
    void Wait(int32_t) override {}
    bool GetTextureReplacements(TiXmlElement*& element) override
    {
        element = nullptr;
        return false;
    }
    String GetProperty(const String&) override { return String(); }

private:
    FileIO* mFiles;
};

} // namespace Ro3
