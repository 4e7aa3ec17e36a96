/*
 * Keeps shader objects as records that can be loaded, linked, registered and saved. Loading has
 * two phases: Load reads counts and ids and queues the ids in the StreamLink, then Link takes them
 * out again and fills the pointer lists. Each class calls its base first in Load, Link and Save,
 * which keeps the record layout and the queue order the same on all sides. SkinningShader also
 * picks its words and program text from a table by renderer kind when it is constructed.
 */
#include "render/shaders/Shader.h"

#include "core/objects/Stream.h"
#include "render/Renderer.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Shader, "Ro3.Shader", SceneObject);
RO3_IMPLEMENT_RTTI(VertexShader, "Ro3.VertexShader", Shader);
// The three derived classes get factories and Shader does not: its constructor is protected, so it
// exists only as the base of another object.
RO3_REGISTER_FACTORY(VertexShader);
RO3_IMPLEMENT_RTTI(PixelShader, "Ro3.PixelShader", Shader);
RO3_REGISTER_FACTORY(PixelShader);
RO3_IMPLEMENT_RTTI(SkinningShader, "Ro3.SkinningShader", VertexShader);
RO3_REGISTER_FACTORY(SkinningShader);

namespace {

// Every reference is a four-byte id.
constexpr int32_t kReferenceBytes = 4;

// A vertex carries up to four bones in its blend weights, each component the
// bone's index plus a tenth of its weight.
const char* const kOpenGlSkinningProgram = R"(#version 110
uniform mat4 mvp;
uniform mat4 m;
uniform vec4 bones[210];
uniform vec3 ldir;
uniform vec4 mdiff;
uniform vec4 ldiff;
uniform vec4 to_eye;
uniform float mshin;
uniform vec4 mspec;
uniform vec4 lspec;
attribute vec4 blendWeight;

void main()
{
    vec3 position = vec3(0.0);
    vec3 normal = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        float packed = blendWeight[i];
        float bone = floor(packed);
        float weight = (packed - bone) * 10.0;
        if (weight > 0.0) {
            int row = int(bone) * 3;
            vec4 r0 = bones[row];
            vec4 r1 = bones[row + 1];
            vec4 r2 = bones[row + 2];
            position += weight * vec3(dot(r0, gl_Vertex), dot(r1, gl_Vertex), dot(r2, gl_Vertex));
            normal += weight * vec3(dot(r0.xyz, gl_Normal), dot(r1.xyz, gl_Normal), dot(r2.xyz, gl_Normal));
        }
    }
    gl_Position = mvp * vec4(position, 1.0);
    vec3 n = normalize((m * vec4(normal, 0.0)).xyz);
    vec3 toLight = -normalize(ldir);
    float diffuse = max(dot(n, toLight), 0.0);
    vec3 halfway = normalize(toLight + normalize(to_eye.xyz));
    float specular = diffuse > 0.0 ? pow(max(dot(n, halfway), 0.0), mshin) : 0.0;
    vec4 colour = min(diffuse * ldiff * mdiff + specular * lspec * mspec, vec4(1.0));
    gl_FrontColor = vec4(colour.rgb, mdiff.a);
    gl_FogFragCoord = 1.0;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_TexCoord[1] = gl_MultiTexCoord1;
    gl_TexCoord[2] = gl_MultiTexCoord2;
}
)";

// One row of the table below. The program points to static text, so a shader that copies the
// pointer never frees it.
struct SkinningWords {
    const char* program;
    int32_t words[5];
    int32_t further;
};

// Indexed by renderer kind: OpenGL, Direct3D 9, null.
const SkinningWords kSkinningWords[3] = {
    {kOpenGlSkinningProgram, {3, 255, 57, 1, 10}, 4},
    {nullptr, {9, 255, 83, 1, 10}, 4},
    {nullptr, {0, 0, 0, 0, 0}, 0},
};

// Queues the ids in the order read and reports through toLink how many were queued. It is cleared
// first, so a count that cannot be read leaves 0 and the matching LinkReferences takes nothing
// from the queue.
void LoadReferences(Stream& stream, StreamLink& link, int32_t& toLink, const char* what)
{
    toLink = 0;
    int32_t count = 0;
    if (!stream.ReadCount(count, kReferenceBytes, what))
        return;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        stream.Read4(id);
        link.Add(id);
    }
    toLink = count;
}

// Takes exactly toLink entries from the queue; one more or less would shift the references of
// whatever links next. The old content goes first, so with toLink at 0 the list ends up empty,
// including entries added by hand.
template <class T> void LinkReferences(Stream& stream, StreamLink& link, int32_t toLink, Array<Ptr<T>>& list)
{
    list.SetQuantity(0);
    for (int32_t i = 0; i < toLink; ++i) {
        Ptr<T> linked;
        link.LinkNext(stream, linked);
        list.Append(linked);
    }
}

template <class T> void SaveReferences(Stream& stream, const Array<Ptr<T>>& list)
{
    stream.Write4(list.GetQuantity());
    for (const Ptr<T>& entry : list)
        stream.WritePointer(entry.Get());
}

} // namespace

Shader::Shader(int32_t kind)
    : mKind(kind), mWords{0, 0, 0, 0, 0}, mFurtherWord(0), mProgramText(nullptr), mFloats(1, 1), mConstantsToLink(0)
{
}

Shader::~Shader() = default;

ShaderConstant* Shader::GetConstant(int32_t index) const
{
    return index >= 0 && index < mConstants.GetQuantity() ? mConstants[index].Get() : nullptr;
}

void Shader::AddConstant(ShaderConstant* constant)
{
    mConstants.Append(Ptr<ShaderConstant>(constant));
}

void Shader::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    // Cleared before the early return, so that Link does not ask for constants from an earlier
    // load when this record was not read.
    mConstantsToLink = 0;
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // The stored kind replaces the one the constructor set.
    stream.Read4(mKind);
    LoadReferences(stream, link, mConstantsToLink, "Shader constant");
}

void Shader::Link(Stream& stream, StreamLink& link)
{
    SceneObject::Link(stream, link);
    LinkReferences(stream, link, mConstantsToLink, mConstants);
    mConstantsToLink = 0;
}

bool Shader::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!SceneObject::Register(stream, owner, referenceText))
        return false;
    // Reached only when the base accepted the object; otherwise its constants are not passed on
    // either.
    for (const Ptr<ShaderConstant>& constant : mConstants)
        stream.RegisterReference(constant.Get(), this, referenceText);
    return true;
}

// Must write what Load reads, in the same order. The words and the program text are not part of
// the record; a SkinningShader gets them from its constructor instead.
void Shader::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.Write4(mKind);
    SaveReferences(stream, mConstants);
}

int32_t Shader::GetMemoryUsed() const
{
    // The difference of the sizes adds only the members this class brings, because the base call
    // has already counted its own part. Pointers are counted, not the constants they lead to.
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(Shader) - sizeof(SceneObject)) +
           static_cast<int32_t>(sizeof(Ptr<ShaderConstant>)) * mConstants.GetQuantity();
}

int32_t Shader::GetDiskUsed(const Stream& stream) const
{
    // The 8 is four bytes for the kind and four for the constant count. With 3 constants the
    // shader adds 8 + 12 = 20 bytes to the scene object's size. A change to Save has to be
    // repeated here.
    return SceneObject::GetDiskUsed(stream) + 8 + kReferenceBytes * mConstants.GetQuantity();
}

VertexShader::VertexShader() : Shader(KIND_VERTEX), mListsToLink{0, 0, 0}
{
}

VertexShader::~VertexShader() = default;

int32_t VertexShader::GetLinkCount(int32_t list) const
{
    return list >= 0 && list < LIST_COUNT ? mLists[list].GetQuantity() : 0;
}

Object* VertexShader::GetLink(int32_t list, int32_t index) const
{
    if (list < 0 || list >= LIST_COUNT || index < 0 || index >= mLists[list].GetQuantity())
        return nullptr;
    return mLists[list][index].Get();
}

void VertexShader::AddLink(int32_t list, Object* object)
{
    if (list >= 0 && list < LIST_COUNT)
        mLists[list].Append(Ptr<Object>(object));
}

void VertexShader::Load(Stream& stream, StreamLink& link)
{
    Shader::Load(stream, link);
    for (int32_t& toLink : mListsToLink)
        toLink = 0;
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // A failure stops the loop, and the lists not reached keep the 0 set above, so Link leaves
    // them empty.
    for (int32_t list = 0; list < LIST_COUNT && !stream.HasLoadFailed(); ++list)
        LoadReferences(stream, link, mListsToLink[list], "VertexShader link");
}

void VertexShader::Link(Stream& stream, StreamLink& link)
{
    Shader::Link(stream, link);
    // The lists must be taken in the order Load queued them, after the constants that Shader::Link
    // takes.
    for (int32_t list = 0; list < LIST_COUNT; ++list) {
        LinkReferences(stream, link, mListsToLink[list], mLists[list]);
        mListsToLink[list] = 0;
    }
}

bool VertexShader::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!Shader::Register(stream, owner, referenceText))
        return false;
    for (const Array<Ptr<Object>>& list : mLists)
        for (const Ptr<Object>& entry : list)
            stream.RegisterReference(entry.Get(), this, referenceText);
    return true;
}

void VertexShader::Save(Stream& stream)
{
    Shader::Save(stream);
    for (const Array<Ptr<Object>>& list : mLists)
        SaveReferences(stream, list);
}

int32_t VertexShader::GetMemoryUsed() const
{
    int32_t used = Shader::GetMemoryUsed() + static_cast<int32_t>(sizeof(VertexShader) - sizeof(Shader));
    for (const Array<Ptr<Object>>& list : mLists)
        used += static_cast<int32_t>(sizeof(Ptr<Object>)) * list.GetQuantity();
    return used;
}

int32_t VertexShader::GetDiskUsed(const Stream& stream) const
{
    // Each of the three lists stores its count even when empty, which makes 12 bytes before any
    // reference.
    int32_t used = Shader::GetDiskUsed(stream) + 4 * LIST_COUNT;
    for (const Array<Ptr<Object>>& list : mLists)
        used += kReferenceBytes * list.GetQuantity();
    return used;
}

PixelShader::PixelShader() : Shader(KIND_PIXEL)
{
}

PixelShader::~PixelShader() = default;

// The renderer kind is read once, here. A shader made before the renderer changes keeps the words
// and program of the earlier kind.
SkinningShader::SkinningShader() : mFlag(false)
{
    const int32_t kind = Renderer::GetKind();
    // Before any renderer exists the words stay those of no renderer.
    const SkinningWords& words = kSkinningWords[kind >= 0 && kind < 3 ? kind : Renderer::KIND_NULL];
    mProgramText = words.program;
    for (int32_t i = 0; i < 5; ++i)
        mWords[i] = words.words[i];
    mFurtherWord = words.further;
}

SkinningShader::~SkinningShader() = default;

// The text declares 210 bone rows and uses three per bone, so indices 0 to 69 fit. A blend
// component of 7.05 means bone 7 with weight 0.05 * 10 = 0.5, read from rows 21 to 23. A full
// weight of 1 is stored as 0.1, which keeps the fraction from running into the index.
const char* SkinningShader::GetOpenGlProgram()
{
    return kOpenGlSkinningProgram;
}

void SkinningShader::Load(Stream& stream, StreamLink& link)
{
    VertexShader::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    mLinked = nullptr;
    uint32_t id = 0;
    stream.Read4(id);
    // Queued after the ids of the base classes, and so linked after them.
    link.Add(id);
}

void SkinningShader::Link(Stream& stream, StreamLink& link)
{
    VertexShader::Link(stream, link);
    link.LinkNext(stream, mLinked);
}

bool SkinningShader::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!VertexShader::Register(stream, owner, referenceText))
        return false;
    stream.RegisterReference(mLinked.Get(), this, referenceText);
    return true;
}

void SkinningShader::Save(Stream& stream)
{
    VertexShader::Save(stream);
    // The reference is written even when no object is linked, so the record's length does not
    // depend on it and GetDiskUsed can add a fixed four bytes.
    stream.WritePointer(mLinked.Get());
}

int32_t SkinningShader::GetMemoryUsed() const
{
    return VertexShader::GetMemoryUsed() + static_cast<int32_t>(sizeof(SkinningShader) - sizeof(VertexShader));
}

int32_t SkinningShader::GetDiskUsed(const Stream& stream) const
{
    return VertexShader::GetDiskUsed(stream) + kReferenceBytes;
}

} // namespace Ro3
