/*
 * Turns Direct3D 9 style draw calls into OpenGL ones. The setters only store counted references to
 * the declaration, streams and indices; OpenGL sees none of it until a draw. A draw validates its
 * arguments, applies textures, matrices and buffers, then has BindArrays walk the declaration and
 * point OpenGL at each usable element, either in a buffer object or in main memory. UnbindArrays
 * must follow each BindArrays, whether or not it succeeded, because flags and lists kept in the
 * device record what the draw switched on and has to be switched off again.
 */
#include "platform/d3d9/IDirect3DDevice9.h"

#include "platform/d3d9/D3d9GlEnums.h"
#include "platform/d3d9/IDirect3DIndexBuffer9.h"
#include "platform/d3d9/IDirect3DVertexBuffer9.h"
#include "platform/d3d9/IDirect3DVertexDeclaration9.h"
#include "platform/shaders/GlslShaderRuntime.h"

#include <SDL_opengl.h>

#include <limits>

namespace Ro3 {

namespace {

// Leaves mode untouched and returns false for a type outside the six listed, which both draws turn
// into D3DERR_INVALIDCALL.
bool ModeOf(D3DPRIMITIVETYPE type, GLenum& mode)
{
    switch (type) {
    case D3DPT_POINTLIST:
        mode = GL_POINTS;
        return true;
    case D3DPT_LINELIST:
        mode = GL_LINES;
        return true;
    case D3DPT_LINESTRIP:
        mode = GL_LINE_STRIP;
        return true;
    case D3DPT_TRIANGLELIST:
        mode = GL_TRIANGLES;
        return true;
    case D3DPT_TRIANGLESTRIP:
        mode = GL_TRIANGLE_STRIP;
        return true;
    case D3DPT_TRIANGLEFAN:
        mode = GL_TRIANGLE_FAN;
        return true;
    }
    return false;
}

} // namespace

HRESULT IDirect3DDevice9::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    // The new reference is taken before the old one is dropped. Setting the declaration that is
    // already current would otherwise let its last reference go while it is still needed.
    if (declaration != nullptr)
        declaration->AddRef();
    if (mDeclaration != nullptr)
        mDeclaration->Release();
    mDeclaration = declaration;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                                          uint32_t stride)
{
    // An offset equal to the buffer's length passes here, since the number of vertices is not
    // known yet; BindArrays checks the real extent at draw time. The refusal comes before any
    // reference count changes, so a failed call leaves the slot as it was.
    if (stream >= StreamCount || stream >= mCaps.MaxStreams || (buffer != nullptr && offset > buffer->GetLength()))
        return D3DERR_INVALIDCALL;
    if (buffer != nullptr)
        buffer->AddRef();
    Stream& slot = mStreams[stream];
    if (slot.buffer != nullptr)
        slot.buffer->Release();
    // A null buffer empties the slot but still stores offset and stride. A later draw whose
    // declaration names this stream then fails in BindArrays.
    slot.buffer = buffer;
    slot.offset = offset;
    slot.stride = stride;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    // Same order as for the declaration, so that setting the current buffer again keeps it alive.
    // Null is accepted and makes DrawIndexedPrimitive refuse until a buffer is set.
    if (buffer != nullptr)
        buffer->AddRef();
    if (mIndices != nullptr)
        mIndices->Release();
    mIndices = buffer;
    return D3D_OK;
}

uint64_t IDirect3DDevice9::VerticesOf(D3DPRIMITIVETYPE type, uint32_t primitiveCount)
{
    // Widened to 64 bits first, so that the multiplication by 3 cannot wrap; the draws compare the
    // result with the GLsizei limit afterwards. Ten primitives need 30 vertices as a triangle
    // list, 12 as a strip or fan, and 11 as a line strip.
    const uint64_t count = primitiveCount;
    switch (type) {
    case D3DPT_POINTLIST:
        return count;
    case D3DPT_LINELIST:
        return count * 2;
    case D3DPT_LINESTRIP:
        return count + 1;
    case D3DPT_TRIANGLELIST:
        return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return count + 2;
    }
    // A type not listed gives 0; the callers reject it through ModeOf rather than through this
    // value.
    return 0;
}

// Points OpenGL at count vertices starting at vertex first, so that vertex 0 of the bound arrays
// is vertex first of the streams. It returns false when an element cannot be read or no position
// was bound, possibly after some arrays were already enabled, which is why the caller unbinds in
// either case.
bool IDirect3DDevice9::BindArrays(int64_t first, uint64_t count)
{
    // A count of zero has to stop here, because the last vertex is computed as first + count - 1.
    if (mDeclaration == nullptr || first < 0 || count == 0)
        return false;
    bool hasPosition = false;
    ColorArray colours[2];
    // Float positions and normals, for vertices the layer lights itself.
    const uint8_t* positions = nullptr;
    uint32_t positionStride = 0;
    int32_t positionComponents = 0;
    const uint8_t* normals = nullptr;
    uint32_t normalStride = 0;
    // Each stream's OpenGL buffer, brought up to date once for the draw.
    std::array<uint32_t, StreamCount> glNames{};
    // Kept apart from the names because 0 is a valid answer, meaning the stream has no buffer
    // object; without this flag such a stream would be asked again for each element.
    std::array<bool, StreamCount> glResolved{};
    for (const D3DVERTEXELEMENT9& element : mDeclaration->GetElements()) {
        const Stream& stream = mStreams[element.Stream];
        // An empty stream fails the whole draw, even when the element's usage would be skipped
        // further down.
        if (stream.buffer == nullptr)
            return false;
        // Every vertex the draw reads must lie inside the buffer.
        const uint64_t size = IDirect3DVertexDeclaration9::SizeOfType(element.Type);
        const uint64_t last = static_cast<uint64_t>(first) + count - 1;
        // The end of this element in the last vertex. With offset 0, stride 24, first 2, count 3
        // and a 12-byte element at offset 12, last is 4 and end is 4 * 24 + 12 + 12 = 120, so a
        // buffer of 120 bytes is just enough. The element's first byte is then at 2 * 24 + 12 =
        // 60.
        const uint64_t end = stream.offset + last * stream.stride + element.Offset + size;
        if (end > stream.buffer->GetLength())
            return false;
        const uint64_t byteOffset = stream.offset + static_cast<uint64_t>(first) * stream.stride + element.Offset;
        const uint8_t* at = stream.buffer->GetBytes() + byteOffset;
        if (!glResolved[element.Stream]) {
            glResolved[element.Stream] = true;
            glNames[element.Stream] = stream.buffer->BindGlBuffer(GlArrayBuffer);
            // BindGlBuffer was called directly, not through BindArrayBuffer, so the remembered
            // binding has to be brought in line or a later BindArrayBuffer could skip a bind that
            // is needed.
            if (glNames[element.Stream] != 0)
                mBoundArrayBuffer = glNames[element.Stream];
        }
        // OpenGL reads the element from the stream's buffer object where it
        // has one, else from the bytes in main memory; the layer's own
        // reading (colours, lighting) always goes to the bytes.
        const uint32_t glName = glNames[element.Stream];
        // While a buffer object is bound, OpenGL takes the pointer argument as a byte offset into
        // it. The matching buffer, or 0 for main memory, must therefore be bound just before each
        // pointer call.
        const void* glAt = glName != 0 ? reinterpret_cast<const void*>(static_cast<uintptr_t>(byteOffset))
                                       : static_cast<const void*>(at);
        const GLsizei stride = static_cast<GLsizei>(stream.stride);
        GLenum type = GL_FLOAT;
        GLint components = 0;
        switch (element.Type) {
        case D3DDECLTYPE_FLOAT1:
        case D3DDECLTYPE_FLOAT2:
        case D3DDECLTYPE_FLOAT3:
        case D3DDECLTYPE_FLOAT4:
            // Relies on the four float types having consecutive values: FLOAT3 is two above
            // FLOAT1, giving 3 components.
            components = element.Type - D3DDECLTYPE_FLOAT1 + 1;
            break;
        case D3DDECLTYPE_SHORT2:
        case D3DDECLTYPE_SHORT4:
            type = GL_SHORT;
            components = element.Type == D3DDECLTYPE_SHORT2 ? 2 : 4;
            break;
        // Other types keep 0 components, which makes a position fail the draw and a texture
        // coordinate set be skipped.
        default:
            break;
        }
        // A vertex program reads the second colour, blend weights and
        // indices, tangents and binormals as generic attributes.
        if (mVertexShader != nullptr && BindAttribute(element, at, glName, glAt, stream.stride, count, mSecondColors))
            continue;
        // Beyond index 0, just the texture coordinate sets and the second colour go on; a second
        // position or normal, for example, is ignored.
        if (element.UsageIndex != 0 && element.Usage != D3DDECLUSAGE_TEXCOORD &&
            !(element.Usage == D3DDECLUSAGE_COLOR && element.UsageIndex == 1))
            continue;
        switch (element.Usage) {
        case D3DDECLUSAGE_POSITION:
            if (components < 2)
                return false;
            mGl.EnableClientState(GL_VERTEX_ARRAY);
            BindArrayBuffer(glName);
            mGl.VertexPointer(components, type, stride, glAt);
            hasPosition = true;
            // Positions stored as shorts leave this pointer null, and LightInSoftware then
            // declines the draw.
            if (type == GL_FLOAT) {
                positions = at;
                positionStride = stream.stride;
                positionComponents = components;
            }
            break;
        case D3DDECLUSAGE_NORMAL:
            if (element.Type == D3DDECLTYPE_FLOAT3) {
                mGl.EnableClientState(GL_NORMAL_ARRAY);
                BindArrayBuffer(glName);
                mGl.NormalPointer(GL_FLOAT, stride, glAt);
                normals = at;
                normalStride = stream.stride;
            }
            break;
        case D3DDECLUSAGE_COLOR: {
            // The first colour (index 0) and the second (index 1, the
            // specular colour) are bound once the material sources say
            // which one OpenGL tracks.
            ColorArray& target = element.UsageIndex == 0 ? colours[0] : colours[1];
            if (element.Type == D3DDECLTYPE_D3DCOLOR) {
                // A packed colour lies B, G, R, A in memory; OpenGL takes
                // R, G, B, A.
                std::vector<uint8_t>& reordered = element.UsageIndex == 0 ? mColors : mSecondColors;
                // The copy holds four bytes a vertex and starts at vertex first, so its stride is
                // 0 and its buffer name 0. It lives in a member because OpenGL reads it only when
                // the draw is issued, after this function has returned.
                reordered.resize(count * 4);
                for (uint64_t i = 0; i < count; ++i) {
                    const uint8_t* source = at + i * stream.stride;
                    uint8_t* destination = reordered.data() + i * 4;
                    // Bytes 33 22 11 FF in memory become 11 22 33 FF.
                    destination[0] = source[2];
                    destination[1] = source[1];
                    destination[2] = source[0];
                    destination[3] = source[3];
                }
                target = {true, GL_UNSIGNED_BYTE, 0, reordered.data(), 0};
            } else if (element.Type == D3DDECLTYPE_FLOAT4) {
                target = {true, GL_FLOAT, stride, glAt, glName};
            }
            break;
        }
        case D3DDECLUSAGE_TEXCOORD:
            // A vertex program reads each set under its own index.
            if (mVertexShader != nullptr) {
                // The bit set in mTexCoordArrays is what lets UnbindArrays find the unit again.
                if (components > 0 && element.UsageIndex < mStages.size()) {
                    mGl.ClientActiveTexture(GL_TEXTURE0 + element.UsageIndex);
                    mGl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
                    mTexCoordArrays |= 1u << element.UsageIndex;
                    BindArrayBuffer(glName);
                    mGl.TexCoordPointer(components, type, stride, glAt);
                    mGl.ClientActiveTexture(GL_TEXTURE0);
                }
                break;
            }
            // Each stage reads the set its coordinate index names.
            for (uint32_t stage = 0; stage < mStages.size(); ++stage)
                if (components > 0 && mStages[stage][D3DTSS_TEXCOORDINDEX] == element.UsageIndex) {
                    // The search goes on after a match, so stages 0 and 1 that both name set 0
                    // each get the same array. A stage with a coordinate generation flag in the
                    // high bits of its index equals no set and gets none.
                    mGl.ClientActiveTexture(GL_TEXTURE0 + stage);
                    mGl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
                    mTexCoordArrays |= 1u << stage;
                    BindArrayBuffer(glName);
                    mGl.TexCoordPointer(components, type, stride, glAt);
                    mGl.ClientActiveTexture(GL_TEXTURE0);
                }
            break;
        default:
            // Blend weights, indices, tangents: for vertex programs only.
            break;
        }
    }
    // Done after the loop because the elements may come in any order and the choice needs both
    // colours.
    const ColorArray* tracked = ApplyMaterialSources(colours[0], colours[1]);
    if (LightInSoftware(colours[0], colours[1], positions, positionStride, positionComponents, normals, normalStride,
                        count)) {
        // The colours in mLitColors are already lit, so OpenGL must neither light them again nor
        // track them as material, which ApplyMaterialSources may just have switched on.
        // LightInSoftware succeeds only with the lighting state on, so UnbindArrays can enable
        // GL_LIGHTING again without asking.
        mGl.Disable(GL_COLOR_MATERIAL);
        mGl.Disable(GL_LIGHTING);
        mSoftwareLit = true;
        mGl.EnableClientState(GL_COLOR_ARRAY);
        // Both lit arrays are in main memory; with a buffer object still bound their addresses
        // would be taken as offsets.
        BindArrayBuffer(0);
        mGl.ColorPointer(4, GL_FLOAT, 0, mLitColors.data());
        if (mGl.SecondaryColorPointer != nullptr) {
            mGl.EnableClientState(GlSecondaryColorArray);
            mGl.SecondaryColorPointer(3, GL_FLOAT, 0, mLitSpecular.data());
            mGl.Enable(GlColorSum);
            mColorSum = true;
        }
        return hasPosition;
    }
    if (tracked != nullptr) {
        mGl.EnableClientState(GL_COLOR_ARRAY);
        BindArrayBuffer(tracked->buffer);
        mGl.ColorPointer(4, tracked->type, tracked->stride, tracked->pointer);
    } else {
        // Without a colour element the diffuse colour is opaque white.
        mGl.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    // Unlit, the second colour is the specular colour added after the
    // texture stages while specular is on.
    if (mStates[D3DRS_LIGHTING] == 0 && colours[1].present && mStates[D3DRS_SPECULARENABLE] != 0 &&
        mGl.SecondaryColorPointer != nullptr) {
        // Three of the four channels are read: a packed array needs its
        // stride of four bytes spelled out.
        const GLsizei stride = colours[1].stride != 0 ? colours[1].stride : 4;
        mGl.EnableClientState(GlSecondaryColorArray);
        BindArrayBuffer(colours[1].buffer);
        mGl.SecondaryColorPointer(3, colours[1].type, stride, colours[1].pointer);
        mGl.Enable(GlColorSum);
        mColorSum = true;
    }
    return hasPosition;
}

// Feeds one element to a generic attribute of the vertex program. False means nothing was enabled
// and the caller goes on to the fixed-function arrays; the first colour takes that way, as it has
// no name here.
bool IDirect3DDevice9::BindAttribute(const D3DVERTEXELEMENT9& element, const uint8_t* at, uint32_t glName,
                                     const void* glAt, uint32_t stride, uint64_t count,
                                     std::vector<uint8_t>& reordered)
{
    const char* name = nullptr;
    switch (element.Usage) {
    case D3DDECLUSAGE_COLOR:
        name = element.UsageIndex == 1 ? "secondaryColor" : nullptr;
        break;
    case D3DDECLUSAGE_BLENDWEIGHT:
        name = "blendWeight";
        break;
    case D3DDECLUSAGE_BLENDINDICES:
        name = "blendIndices";
        break;
    case D3DDECLUSAGE_TANGENT:
        name = "tangent";
        break;
    case D3DDECLUSAGE_BINORMAL:
        name = "binormal";
        break;
    default:
        break;
    }
    const int32_t slot = name != nullptr ? GlslShaderRuntime::FindAttributeSlot(name) : -1;
    if (slot < 0 || !mGl.HasVertexAttributes())
        return false;
    const auto index = static_cast<GLuint>(slot);
    const GLsizei glStride = static_cast<GLsizei>(stride);
    // A packed colour is read from the reordered copy in main memory, the other types from
    // wherever the stream lives.
    BindArrayBuffer(element.Type == D3DDECLTYPE_D3DCOLOR ? 0 : glName);
    switch (element.Type) {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_FLOAT3:
    case D3DDECLTYPE_FLOAT4:
        mGl.VertexAttribPointer(index, element.Type - D3DDECLTYPE_FLOAT1 + 1, GL_FLOAT, GL_FALSE, glStride, glAt);
        break;
    case D3DDECLTYPE_D3DCOLOR:
        // B, G, R, A in memory, read as R, G, B, A from 0 to 1.
        reordered.resize(count * 4);
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* source = at + i * stride;
            uint8_t* destination = reordered.data() + i * 4;
            destination[0] = source[2];
            destination[1] = source[1];
            destination[2] = source[0];
            destination[3] = source[3];
        }
        // Normalised, so a byte of 255 arrives as 1.0.
        mGl.VertexAttribPointer(index, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, reordered.data());
        break;
    case D3DDECLTYPE_UBYTE4:
        // Not normalised: a byte of 3 arrives as 3.0, which keeps blend indices usable as whole
        // numbers.
        mGl.VertexAttribPointer(index, 4, GL_UNSIGNED_BYTE, GL_FALSE, glStride, glAt);
        break;
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT4:
        mGl.VertexAttribPointer(index, element.Type == D3DDECLTYPE_SHORT2 ? 2 : 4, GL_SHORT, GL_FALSE, glStride,
                                glAt);
        break;
    default:
        return false;
    }
    mGl.EnableVertexAttribArray(index);
    // Remembered so that UnbindArrays disables exactly the slots this draw enabled.
    mAttributeSlots.push_back(index);
    return true;
}

// Skips the OpenGL call when the name is already bound. This holds only while each array buffer
// bind made elsewhere is also recorded in mBoundArrayBuffer.
void IDirect3DDevice9::BindArrayBuffer(uint32_t name)
{
    if (name == mBoundArrayBuffer)
        return;
    mGl.BindBuffer(GlArrayBuffer, name);
    mBoundArrayBuffer = name;
}

// Undoes what a draw enabled, going by the recorded flags, slots and units, so it also works after
// BindArrays stopped half way. The vertex, normal and colour arrays have no flag and are simply
// disabled each time.
void IDirect3DDevice9::UnbindArrays()
{
    // Whoever draws next from client memory (the shader runtime, a context
    // shared with another renderer) finds no buffer object bound.
    if (mBoundArrayBuffer != 0)
        BindArrayBuffer(0);
    if (mBoundIndexBuffer) {
        mGl.BindBuffer(GlElementArrayBuffer, 0);
        mBoundIndexBuffer = false;
    }
    if (mSoftwareLit) {
        mGl.Enable(GL_LIGHTING);
        mSoftwareLit = false;
    }
    if (mColorSum) {
        mGl.DisableClientState(GlSecondaryColorArray);
        mGl.Disable(GlColorSum);
        mColorSum = false;
    }
    for (uint32_t slot : mAttributeSlots)
        mGl.DisableVertexAttribArray(slot);
    mAttributeSlots.clear();
    mGl.DisableClientState(GL_VERTEX_ARRAY);
    mGl.DisableClientState(GL_NORMAL_ARRAY);
    mGl.DisableClientState(GL_COLOR_ARRAY);
    // Only the units the draw gave coordinates to.
    if (mTexCoordArrays != 0) {
        for (GLenum unit = 0; unit < 8; ++unit)
            if ((mTexCoordArrays & (1u << unit)) != 0) {
                mGl.ClientActiveTexture(GL_TEXTURE0 + unit);
                mGl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
        mGl.ClientActiveTexture(GL_TEXTURE0);
        mTexCoordArrays = 0;
    }
}

void IDirect3DDevice9::ApplyDrawState()
{
    // Textures first: generated coordinates take their planes under an
    // identity modelview that the matrices then replace.
    // A pixel program samples the textures the shader runtime bound for it,
    // with the states of the samplers of their units.
    if (mPixelShader == nullptr) {
        // The pixel program alone decides this branch; a draw with just a vertex program still
        // gets its textures from the stages.
        ReleaseProgramSamplers();
        ApplyTextures();
    } else {
        ApplyProgramSamplers();
    }
    ApplyMatrices();
    ApplyDrawBuffers(mPixelShader != nullptr);
}

HRESULT IDirect3DDevice9::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount)
{
    GLenum mode = 0;
    const uint64_t count = VerticesOf(type, primitiveCount);
    // DrawArrays takes a signed count, so one above the GLsizei maximum is refused before the cast
    // further down.
    if (!ModeOf(type, mode) || primitiveCount == 0 || primitiveCount > mCaps.MaxPrimitiveCount ||
        count > static_cast<uint64_t>(std::numeric_limits<GLsizei>::max()))
        return D3DERR_INVALIDCALL;
    // Tested after validation: while the flag is set a bad call still fails, and a good one
    // reports success without touching OpenGL.
    if (mForcedLost)
        return D3D_OK;
    ApplyDrawState();
    const bool bound = BindArrays(startVertex, count);
    // Starts at 0 because BindArrays has already moved the arrays to startVertex; passing it again
    // would skip twice as far.
    if (bound)
        mGl.DrawArrays(mode, 0, static_cast<GLsizei>(count));
    UnbindArrays();
    return bound ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, uint32_t minIndex,
                                               uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount)
{
    GLenum mode = 0;
    const uint64_t count = VerticesOf(type, primitiveCount);
    if (!ModeOf(type, mode) || mIndices == nullptr || primitiveCount == 0 ||
        primitiveCount > mCaps.MaxPrimitiveCount || vertexCount == 0 ||
        count > static_cast<uint64_t>(std::numeric_limits<GLsizei>::max()))
        return D3DERR_INVALIDCALL;
    // Every index must fall in the range the caller named, which in turn
    // must lie inside the streams; an index past it is refused, not drawn.
    const uint64_t size = mIndices->GetIndexSize();
    // With startIndex 6, ten listed triangles and 2-byte indices, (6 + 30) * 2 = 72 bytes must be
    // present.
    if ((static_cast<uint64_t>(startIndex) + count) * size > mIndices->GetLength())
        return D3DERR_INVALIDCALL;
    const uint64_t rangeEnd = static_cast<uint64_t>(minIndex) + vertexCount;
    // Reads each index of the draw on the CPU, so the cost grows with the index count. It runs
    // before any state is applied, and a refusal therefore has nothing to undo.
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t index = 0;
        if (!mIndices->ReadIndex(static_cast<uint32_t>(startIndex + i), index) || index < minIndex ||
            index >= rangeEnd)
            return D3DERR_INVALIDCALL;
    }
    if (mForcedLost)
        return D3D_OK;
    ApplyDrawState();
    // The arrays start at the base vertex, so the indices are used as stored;
    // the range checked above is bound whole.
    const int64_t first = static_cast<int64_t>(baseVertexIndex);
    // Binds rangeEnd vertices from the base, not just vertexCount. With base 100, minIndex 4 and
    // vertexCount 8, vertices 100 to 111 are bound, and stored index 4 reads vertex 104. A
    // negative base is refused.
    const bool bound = first >= 0 && BindArrays(first, rangeEnd);
    if (bound) {
        const uint64_t indexOffset = static_cast<uint64_t>(startIndex) * size;
        const uint32_t indexName = mIndices->BindGlBuffer(GlElementArrayBuffer);
        // Tells UnbindArrays whether there is an index buffer binding to clear.
        mBoundIndexBuffer = indexName != 0;
        // As with the vertex arrays, this is an offset when a buffer object is bound and an
        // address otherwise; startIndex 6 with 2-byte indices gives 12 bytes.
        const void* indices = indexName != 0 ? reinterpret_cast<const void*>(static_cast<uintptr_t>(indexOffset))
                                             : static_cast<const void*>(mIndices->GetBytes() + indexOffset);
        mGl.DrawElements(mode, static_cast<GLsizei>(count), size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, indices);
    }
    UnbindArrays();
    return bound ? D3D_OK : D3DERR_INVALIDCALL;
}

} // namespace Ro3
