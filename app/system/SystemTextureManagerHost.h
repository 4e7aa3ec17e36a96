#pragma once
// The platform system's side of what the texture manager needs: the image
// loaders of the framework on the system's file access and task manager, and
// the texture replacements of the application's configuration filtered by
// the application's properties. It keeps no state of its own: every answer
// reads the process-wide system, so one host serves every manager.
#include "render/textures/TextureManagerHost.h"

namespace Ro3 {

class SystemTextureManagerHost : public TextureManagerHost {
public:
    Ptr<Object> CreateStaticLoader(ImageDefinition* definition, int32_t mipmapsToOmit, int32_t maxSize,
                                   bool compression, bool queued) override;
    Ptr<Object> CreateDynamicLoader(DynamicImageDefinition* definition) override;
    bool IsLoaderFinished(Object* loader) override;
    Ptr<Image> GetLoaderImage(Object* loader) override;
    void Wait(int32_t milliseconds) override;
    bool GetTextureReplacements(TiXmlElement*& element) override;
    String GetProperty(const String& name) override;

    // The one host the platform systems hand to their texture managers.
    static SystemTextureManagerHost& Get();
};

} // namespace Ro3
