#pragma once
// What the shader manager needs of the running application and platform
// system: the files of the file access (archives included) and the shader
// replacements of the application's configuration with the properties that
// filter them. The application framework implements it; tests give their own
// with files held in memory.
#include "core/text/String.h"

#include <cstdint>

class TiXmlElement;

namespace Ro3 {

class ShaderManagerHost {
public:
    virtual ~ShaderManagerHost() = default;

    // The size in bytes of the file the file access would read under that
    // name, so a caller can refuse it before reading; -1 when nothing holds it.
    virtual int64_t GetFileSize(const String& name) = 0;
    // The whole file as text of the same length; false when it cannot be read.
    virtual bool LoadFile(const String& name, String& content) = 0;

    // False without the platform system or the application: then there are
    // no replacements at all. Otherwise element is the configuration's
    // "shaderreplacements" element, or null when it has none.
    virtual bool GetShaderReplacements(TiXmlElement*& element) = 0;
    // The application's property of that name; empty when it has none.
    virtual String GetProperty(const String& name) = 0;
};

} // namespace Ro3
