#pragma once
// The shader manager: reads shader sources, effect files and parameter files
// through its host, shares one program or effect among all definitions that
// name the same file, gives each definition its parameter set, and applies the
// shader replacements of the application's configuration to definitions as
// they load. Files above MAX_FILE_BYTES are refused before they are read.
#include "core/containers/Array.h"
#include "core/text/String.h"
#include "render/shaders/ShaderManager.h"

#include <cstdint>

namespace Ro3 {

class CgContext;
class CgEffect;
class CgProgram;
class ShaderManagerHost;

class ShaderManagerImpl : public ShaderManager {
public:
    // What the configuration replaces for the definitions of one identifier:
    // the effect file (empty: kept) and the parameter text (empty: kept).
    struct ShaderReplacement {
        // Reads the parameter file through the host when one is named; a file
        // that cannot be read leaves the text empty, logged.
        ShaderReplacement(ShaderManagerHost* host, const String& id, const String& shaderFile,
                          const String& paramFile);
        ShaderReplacement() = default;

        String Id;
        String ShaderFile;
        String ParamText;
    };

    static constexpr int64_t MAX_FILE_BYTES = 1024 * 1024;

    // The host is borrowed and must outlive the manager; null gives a manager
    // that reads no files and knows no replacements.
    explicit ShaderManagerImpl(ShaderManagerHost* host);
    // Lets go of every definition still listed, as ReleaseAll does.
    ~ShaderManagerImpl() override;

    bool LoadShaderDef(ShaderDef* definition) override;
    void UnloadShaderDef(ShaderDef* definition) override;
    void Update() override {}
    bool IsSupported(ShaderDef*) override { return true; }
    bool IsAvailable() override { return true; }
    void ReleaseAll() override;
    String LoadShader(const String& fileName) override;
    void InitReplacements() override;

    const Array<ShaderReplacement>& GetReplacements() const { return mReplacements; }
    // How many managers exist, so the owners' hand-over can be checked.
    static int32_t GetLiveCount();

private:
    // The first replacement whose identifier equals the definition's ignoring
    // case changes its parameter text and, for an effect definition, its file.
    void ApplyReplacement(ShaderDef* definition);
    // Gives the definition its parameter set when it has none.
    void MakeParamSet(ShaderDef* definition);
    // The program of a listed program definition naming the same file for
    // the stage (1 vertex, 0 pixel), else a new one read, made and loaded;
    // null when the file cannot be read or compiled.
    CgProgram* SharedProgram(CgContext* context, const String& fileName, int32_t stage);
    // The same for effects: named after the file; null on failure.
    CgEffect* SharedEffect(CgContext* context, const String& fileName);

    ShaderManagerHost* mHost;
    Array<ShaderReplacement> mReplacements;
};

// Reads a whole file through the host when it exists and is not above the
// limit; a file above it is refused with a line naming the operation.
bool ReadShaderFile(ShaderManagerHost* host, const String& fileName, const char* operation, String& content,
                    bool& exists);

} // namespace Ro3
