#pragma once
// The platform system's side of what the shader manager needs: files through
// the system's file access (archives included) and the shader replacements of
// the application's configuration filtered by the application's properties.
// Like the texture manager's host it keeps no state: every answer reads the
// process-wide system.
#include "render/shaders/ShaderManagerHost.h"

namespace Ro3 {

class ShaderManagerImpl;

class SystemShaderManagerHost : public ShaderManagerHost {
public:
    int64_t GetFileSize(const String& name) override;
    bool LoadFile(const String& name, String& content) override;
    bool GetShaderReplacements(TiXmlElement*& element) override;
    String GetProperty(const String& name) override;

    static SystemShaderManagerHost& Get();
};

// The shader manager a platform system hands to its renderer, its
// replacements read already.
ShaderManagerImpl* CreateSystemShaderManager();

} // namespace Ro3
