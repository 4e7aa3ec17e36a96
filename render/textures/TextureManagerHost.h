#pragma once
// What the texture manager needs of the running application and platform
// system: loaders for the pictures of image definitions, the pause of a
// blocking load, and the texture replacements of the application's
// configuration with the properties that filter them. The application
// framework implements it; tests give their own to hold loaders back or let
// them finish when they choose. Loaders are counted objects the manager only
// keeps and polls through the host.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"

#include <cstdint>

class TiXmlElement;

namespace Ro3 {

class DynamicImageDefinition;
class Image;
class ImageDefinition;

class TextureManagerHost {
public:
    virtual ~TextureManagerHost() = default;

    // The loader of a static definition's picture, leaving mipmapsToOmit
    // levels out and keeping no edge above maxSize (0: no limit); compressed
    // pictures stay compressed when compression is set. Queued on the worker
    // thread when queued is set, else loaded before the call returns. Null
    // when no loader can be made.
    virtual Ptr<Object> CreateStaticLoader(ImageDefinition* definition, int32_t mipmapsToOmit, int32_t maxSize,
                                           bool compression, bool queued) = 0;
    // The loader of a dynamic definition's image: on the worker thread when
    // the definition loads in the background, else at once. Null when none
    // can be made.
    virtual Ptr<Object> CreateDynamicLoader(DynamicImageDefinition* definition) = 0;
    // Whether a loader this host made has finished (with or without an image).
    virtual bool IsLoaderFinished(Object* loader) = 0;
    // The image of a finished loader; null while it runs and when it failed.
    virtual Ptr<Image> GetLoaderImage(Object* loader) = 0;
    // The pause of a blocking load between two looks at its loader.
    virtual void Wait(int32_t milliseconds) = 0;

    // False without the platform system or the application: then there are
    // no replacements at all. Otherwise element is the configuration's
    // "texturereplacements" element, or null when it has none.
    virtual bool GetTextureReplacements(TiXmlElement*& element) = 0;
    // The application's property of that name; empty when it has none.
    virtual String GetProperty(const String& name) = 0;
};

} // namespace Ro3
