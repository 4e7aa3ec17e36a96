#pragma once
// A shader definition that names a vertex and a pixel program file. Its record
// holds only the two file names, so definitions loaded from files have empty
// identifiers; two such definitions are equal only when they name the same
// files.
#include "render/shaders/CgProgram.h"
#include "render/shaders/ShaderDef.h"

namespace Ro3 {

class ShaderProgramDef : public ShaderDef {
    RO3_DECLARE_RTTI
public:
    ShaderProgramDef();
    ShaderProgramDef(const String& vertexFileName, const String& pixelFileName, const String& parameterFileName,
                     bool flag, const String& identifier);
    ~ShaderProgramDef() override;

    // Equal identifiers decide; when both are empty the two file names must match.
    bool IsEqual(const ShaderDef* other) const override;
    ShaderDef* Clone() const override;

    const String& GetVertexFileName() const { return mVertexFileName; }
    const String& GetPixelFileName() const { return mPixelFileName; }
    // The programs the shader manager made (or shares) for the two files.
    CgProgram* GetVertexProgram() const { return mVertexProgram.Get(); }
    void SetVertexProgram(CgProgram* program);
    CgProgram* GetPixelProgram() const { return mPixelProgram.Get(); }
    void SetPixelProgram(CgProgram* program);

    // Record: the object's (not the definition's fields), then the vertex and
    // the pixel program file names.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    String mVertexFileName;
    String mPixelFileName;
    Ptr<CgProgram> mVertexProgram;
    Ptr<CgProgram> mPixelProgram;
};

} // namespace Ro3
