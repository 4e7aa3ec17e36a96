#pragma once
// The older, object-file form of shaders that shader effects name: a kind
// (0 vertex, 1 pixel), a few words that are stored and copied but interpreted
// by nothing, a program text and constants. Scenes load and save them; no
// renderer draws with them.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/scene/SceneObject.h"
#include "render/shaders/ShaderConstant.h"

namespace Ro3 {

class Shader : public SceneObject {
    RO3_DECLARE_RTTI
public:
    enum Kind : int32_t { KIND_VERTEX = 0, KIND_PIXEL = 1 };

    ~Shader() override;

    int32_t GetShaderKind() const { return mKind; }
    // Words 1 to 5; 0 outside.
    int32_t GetWord(int32_t index) const { return index >= 1 && index <= 5 ? mWords[index - 1] : 0; }
    int32_t GetFurtherWord() const { return mFurtherWord; }
    // Built-in program text; null when the shader has none.
    const char* GetProgramText() const { return mProgramText; }

    int32_t GetConstantCount() const { return mConstants.GetQuantity(); }
    ShaderConstant* GetConstant(int32_t index) const;
    void AddConstant(ShaderConstant* constant);

    // Record: the scene object's, the kind, the constant count and a reference per constant.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

protected:
    explicit Shader(int32_t kind);

    int32_t mKind;
    int32_t mWords[5];
    int32_t mFurtherWord;
    const char* mProgramText;

private:
    Array<Ptr<ShaderConstant>> mConstants;
    Array<float> mFloats;
    int32_t mConstantsToLink;
};

class VertexShader : public Shader {
    RO3_DECLARE_RTTI
public:
    VertexShader();
    ~VertexShader() override;

    // Three lists of objects, stored and copied without meaning to the engine.
    static constexpr int32_t LIST_COUNT = 3;
    int32_t GetLinkCount(int32_t list) const;
    Object* GetLink(int32_t list, int32_t index) const;
    void AddLink(int32_t list, Object* object);

    // Record: the shader's, then per list a count and a reference per entry.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Array<Ptr<Object>> mLists[LIST_COUNT];
    int32_t mListsToLink[LIST_COUNT];
};

class PixelShader : public Shader {
    RO3_DECLARE_RTTI
public:
    PixelShader();
    ~PixelShader() override;
};

// A vertex shader whose words and program come from the kind of renderer made
// last: the OpenGL program skins a vertex with up to four weighted bones and
// lights it with one directional light.
class SkinningShader : public VertexShader {
    RO3_DECLARE_RTTI
public:
    SkinningShader();
    ~SkinningShader() override;

    bool GetFlag() const { return mFlag; }
    Object* GetLinkedObject() const { return mLinked.Get(); }
    void SetLinkedObject(Object* object) { mLinked = object; }

    // Record: the vertex shader's, then one reference.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

    // The OpenGL skinning program's source.
    static const char* GetOpenGlProgram();

private:
    bool mFlag;
    Ptr<Object> mLinked;
};

} // namespace Ro3
