// The Direct3D 9 renderer's hardware buffers, drawing and texture creation.
#include "render/dx9/Dx9Renderer.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/IDirect3DIndexBuffer9.h"
#include "platform/d3d9/IDirect3DQuery9.h"
#include "render/LockableEffect.h"
#include "render/dx9/Dx9CgContext.h"
#include "render/shaders/CgEffect.h"
#include "render/shaders/CgParameter.h"
#include "render/shaders/CgProgram.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/shaders/ShaderProgramDef.h"
#include "scene/Camera.h"
#include "render/dx9/Dx9IndexBuffer.h"
#include "render/dx9/Dx9TexData2d.h"
#include "render/dx9/Dx9TexDataCube.h"
#include "render/dx9/Dx9VertexBuffer.h"
#include "render/images/Image.h"
#include "render/textures/LTexture.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/LockableGeometry.h"
#include "scene/geometry/VertexInterface.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace Ro3 {

namespace {

// Accepts null and gives an empty name for it, so log calls can pass a geometry without checking
// it first.
const char* Dx9DrawNameOf(const Object* object) { return object != nullptr ? object->GetName().GetText() : ""; }

// Freezes the interface within 50 tries 1 ms apart.
template <class Interface> bool Dx9Freeze(Interface* target, const char* waitText, const char* failText)
{
    // Each failed try logs waitText and then sleeps, so a target that stays locked costs at least
    // 50 ms on the calling thread before failText is logged. A true result leaves the target
    // frozen, and the caller owes it one Unfreeze; after false there is nothing to undo.
    for (int32_t attempt = 0; attempt < 50; ++attempt) {
        if (target->Freeze())
            return true;
        LogErrorTo(gLogRenderer2, "%s", waitText);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    LogErrorTo(gLogRenderer2, "%s", failText);
    return false;
}

// The definition as an effect definition whose effect can draw, or null.
ShaderEffectDef* Dx9UsableEffectDef(ShaderDef* definition)
{
    // IsDerived has to pass before the static_cast below, which does no check of its own.
    if (definition == nullptr || !definition->IsDerived(ShaderEffectDef::TYPE))
        return nullptr;
    auto* effectDefinition = static_cast<ShaderEffectDef*>(definition);
    const CgEffect* effect = effectDefinition->GetEffect();
    // A null effect, an invalid one or one with technique 0 turns the definition down, and
    // DrawShaderEffect then falls back to its next choice or leaves the draw to the fixed path.
    return effect != nullptr && effect->IsValid() && effect->GetTechnique() != 0 ? effectDefinition : nullptr;
}

// The semantic indices SetAutoParameter answers itself once the base class has declined a
// parameter. They are compared with CgParameter::GetSemanticIndex, so the two numberings have to
// stay in step.
constexpr int32_t kDx9SemanticWorldView = 3;
constexpr int32_t kDx9SemanticWorldViewProjection = 5;
constexpr int32_t kDx9SemanticViewInverse = 6;

// A row-vector matrix of the device as a row-major matrix for column vectors.
Matrix4f Dx9ColumnForm(const D3DMATRIX& matrix)
{
    Matrix4f result;
    // Swapping the indices is the whole conversion: the device's translation in m[3][0], m[3][1]
    // and m[3][2] arrives in result(0, 3), result(1, 3) and result(2, 3).
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            result(row, column) = matrix.m[column][row];
    return result;
}

// Plain row-by-column product for column vectors, so b is applied to a vertex first and a after
// it. The result is built in a separate matrix, which leaves both arguments intact while they are
// being read.
Matrix4f Dx9Product(const Matrix4f& a, const Matrix4f& b)
{
    Matrix4f product;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a(row, k) * b(k, column);
            product(row, column) = sum;
        }
    return product;
}

} // namespace

// ---- Binding

void Dx9Renderer::Bind(LockableGeometry* geometry)
{
    // With no usable device nothing is created, and the interfaces keep whatever buffers they
    // have.
    if (geometry == nullptr || mDevice == nullptr || mDeviceLost)
        return;
    LockableEffect* effect = geometry->GetActiveEffect();
    // The effect may carry vertex data of its own. It goes into the same hardware buffer as the
    // geometry's, which is why the declaration is made from both interfaces and both are given the
    // one buffer.
    VertexInterface* own = effect != nullptr ? effect->GetVertexData() : nullptr;
    VertexInterface* vertices = geometry->GetVertices();
    if (vertices != nullptr && vertices->GetHardwareBuffer() == nullptr) {
        Ptr<VertexDeclaration> declaration = BufferDeclarationOf(vertices, own);
        VertexBuffer* memory = vertices->GetMemoryBuffer();
        // A buffer found here is attached without being filled, sized or named again; that was
        // done when it was created in the branch below.
        if (VertexBuffer* shared = FindSharedVertexBuffer(vertices, declaration.Get())) {
            vertices->SetHardwareBuffer(shared, false);
            LogInfoTo(gLogRenderer2, "Dx9Renderer2::Bind: Setting shared hardware VB");
            if (own != nullptr) {
                own->SetHardwareBuffer(shared, false);
                LogInfoTo(gLogRenderer2, "Dx9Renderer2::Bind: Setting shared hardware VB effect");
            }
        } else {
            // Sized by the maximum quantity, not the current one, so the vertex count can later
            // grow up to that maximum within the same buffer.
            Ptr<Dx9VertexBuffer> buffer(new Dx9VertexBuffer(declaration.Get(), vertices->GetMaxVertexQuantity(),
                                                            mDevice, static_cast<int32_t>(mCaps.MaxPrimitiveCount)));
            if (!buffer->IsValid()) {
                LogErrorTo(gLogRenderer2, "Dx9Renderer2::Bind: Creation of VB failed");
                // Leaving here also skips the index buffer and the effect. DrawElements2 looks at
                // both hardware buffers after binding and gives the draw up when one is missing.
                return;
            }
            // The count in use comes from the memory buffer when there is one, otherwise from the
            // interface. DrawElements2 later reads it back from the hardware buffer as its vertex
            // count, where 0 means no draw.
            buffer->SetQuantity(memory != nullptr ? memory->GetQuantity() : vertices->GetVertexQuantity());
            // The table is keyed by the memory buffer, so an interface without one cannot be
            // entered, shared or not.
            if (vertices->IsShared() && memory != nullptr)
                GetSharedVertexBuffers().Insert(memory, buffer.Get());
            vertices->SetHardwareBuffer(buffer, false);
            // The buffer is attached before this call, which is handed no buffer and has to reach
            // it through the interface.
            vertices->SynchronizeBuffers(true, false);
            buffer->SetName(geometry->GetName() + "-DxVB");
            // The effect's data is synchronised after the geometry's, into the same buffer. The
            // effect and its interface are entered in the renderer's lists of bound objects here,
            // in the branch that created the buffer.
            if (own != nullptr) {
                own->SetHardwareBuffer(buffer, false);
                own->SynchronizeBuffers(true, false);
                AddBoundEffect(effect);
                AddBoundVertexInterface(own);
            }
            // The occlusion query follows the memory buffer's setting; without a memory buffer it
            // is switched off.
            buffer->EnableOcclusionQuery(memory != nullptr && memory->IsOcclusionQueryEnabled());
            AddBoundVertexInterface(vertices);
        }
    }
    IndexInterface* indices = geometry->GetIndices();
    // Checked apart from the vertices, so a geometry that lost just one of its buffers gets just
    // that one made again.
    if (indices != nullptr && indices->GetHardwareBuffer() == nullptr) {
        IndexBuffer* memory = indices->GetMemoryBuffer();
        if (IndexBuffer* shared = FindSharedIndexBuffer(indices)) {
            indices->SetHardwareBuffer(shared, false);
            LogInfoTo(gLogRenderer2, "Dx9Renderer2::Bind: Setting shared hardware IB");
        } else {
            // The usage hint is taken from the memory buffer, with 0 standing in when there is
            // none.
            Ptr<Dx9IndexBuffer> buffer(new Dx9IndexBuffer(memory != nullptr ? memory->GetHint() : 0,
                                                          indices->GetMaxIndexQuantity(), mDevice));
            if (!buffer->IsValid()) {
                LogErrorTo(gLogRenderer2, "Dx9Renderer2::Bind: Creation of IB failed.");
                // The vertex buffer attached above stays in place, so the next draw finds one
                // buffer without the other and logs the geometry as inconsistent before trying
                // again.
                return;
            }
            // Same order as for vertices: set the count, enter the shared table, attach, then
            // synchronise through the interface.
            buffer->SetQuantity(memory != nullptr ? memory->GetQuantity() : indices->GetIndexQuantity());
            if (indices->IsShared() && memory != nullptr)
                GetSharedIndexBuffers().Insert(memory, buffer.Get());
            indices->SetHardwareBuffer(buffer, false);
            indices->SynchronizeBuffers(true);
            buffer->SetName(geometry->GetName() + "-DxIB");
            AddBoundIndexInterface(indices);
        }
    }
    // Reached even when both buffers were already there, so the effect is bound on each call that
    // gets this far.
    if (effect != nullptr)
        effect->Bind(this);
}

// ---- Drawing

void Dx9Renderer::DrawClosingSegment(uint32_t last, uint32_t first, uint32_t vertexCount)
{
    // A loop is a strip with one more segment, from the last index back to
    // the first; Direct3D has no loop of its own.
    const bool wide = mCaps.MaxVertexIndex > 0x10000;
    // The two-index buffer is created on first use and kept in mLoopIndices for later loops. It
    // takes 8 bytes for two 32-bit indices or 4 bytes for two 16-bit ones, and the same test picks
    // the format here and the way the pair is written below.
    if (mLoopIndices == nullptr &&
        Failed(StoreResult(mDevice->CreateIndexBuffer(wide ? 8 : 4, D3DUSAGE_WRITEONLY, wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                          D3DPOOL_MANAGED, &mLoopIndices))))
        mLoopIndices = nullptr;
    // Without the small buffer the loop simply stays open; the strip has already been drawn.
    if (mLoopIndices == nullptr)
        return;
    void* data = nullptr;
    // A size of 0 locks the whole buffer, which is just the one pair.
    if (Failed(mLoopIndices->Lock(0, 0, &data, 0)))
        return;
    if (wide) {
        const uint32_t pair[2] = {last, first};
        std::memcpy(data, pair, sizeof(pair));
    } else {
        const uint16_t pair[2] = {static_cast<uint16_t>(last), static_cast<uint16_t>(first)};
        std::memcpy(data, pair, sizeof(pair));
    }
    // The buffer has to be unlocked before the device draws from it.
    mLoopIndices->Unlock();
    // This replaces the geometry's index buffer on the device. DrawElements2 sets the indices
    // afresh for each draw, so nothing has to be put back. The vertex streams stay as they were,
    // so the pair refers to the same vertices as the strip.
    mDevice->SetIndices(mLoopIndices);
    if (Failed(StoreResult(mDevice->DrawIndexedPrimitive(D3DPT_LINELIST, 0, 0, vertexCount, 0, 1))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::DrawElements2: DrawIndexedPrimitive failed: %d",
                   static_cast<int>(GetLastResult()));
}

// A geometry is bound before its effect's textures are set up
// (BindUnreadyGeometry), while there is a device to bind it on.
void Dx9Renderer::OnBeforeDraw()
{
    if (mDevice != nullptr && !mDeviceLost)
        BindUnreadyGeometry();
}

// Logs and does nothing else: an error first if the geometry has one buffer without the other,
// then the note that buffers are about to be made. The texts are the ones DrawElements2 writes
// when it meets the same case itself.
void Dx9Renderer::ReportUnboundGeometry(LockableGeometry* geometry, bool inconsistent)
{
    if (inconsistent)
        LogErrorTo(gLogRenderer2, "Dx9Renderer2: warning: inconsistent buffers '%s'", Dx9DrawNameOf(geometry));
    LogInfoTo(gLogRenderer2, "Dx9Renderer2: creating hw buffers for %s", Dx9DrawNameOf(geometry));
}

// Draws the current geometry in fixed stages: make missing buffers, freeze both interfaces, set
// declaration, streams and indices, draw through an effect, a program pair or the fixed pipeline,
// then detach the streams and unfreeze. Failed device calls before the draw are logged but do not
// stop it.
void Dx9Renderer::DrawElements2()
{
    LockableGeometry* geometry = GetCurrentGeometry();
    if (geometry == nullptr || mDevice == nullptr)
        return;
    VertexInterface* vertices = geometry->GetVertices();
    IndexInterface* indices = geometry->GetIndices();
    if (vertices == nullptr || indices == nullptr)
        return;
    // While the device is lost the vertex interface gives up its hardware buffer and nothing is
    // drawn; the index interface is left alone.
    if (mDeviceLost) {
        vertices->ReleaseHardwareBuffer();
        return;
    }
    const bool hasVertexBuffer = vertices->GetHardwareBuffer() != nullptr;
    const bool hasIndexBuffer = indices->GetHardwareBuffer() != nullptr;
    // Buffers are made on demand. Having exactly one of the two is reported as an error, but
    // handled by the same bind as having neither.
    if (!hasVertexBuffer || !hasIndexBuffer) {
        if (hasVertexBuffer != hasIndexBuffer)
            LogErrorTo(gLogRenderer2, "Dx9Renderer2: warning: inconsistent buffers '%s'", Dx9DrawNameOf(geometry));
        LogInfoTo(gLogRenderer2, "Dx9Renderer2: creating hw buffers for %s", Dx9DrawNameOf(geometry));
        geometry->Bind(this, nullptr);
        // Binding hands back no status here, so success is judged by looking at both interfaces
        // again.
        if (vertices->GetHardwareBuffer() == nullptr || indices->GetHardwareBuffer() == nullptr) {
            LogInfoTo(gLogRenderer2, "Dx9Renderer2: warning: hw buffers could not be created for %s",
                      Dx9DrawNameOf(geometry));
            return;
        }
    }
    // From here on both interfaces are to stay frozen until the draw is done, and each way out has
    // to unfreeze what it froze: the vertices alone if the indices cannot be had, both afterwards.
    if (!Dx9Freeze(vertices, "Dx9Renderer2::DrawElements2: WARNING, VB still locked from somewhere else.",
                   "Dx9Renderer2::DrawElements2: ERROR, VB lock timeout"))
        return;
    if (!Dx9Freeze(indices, "Dx9Renderer2::DrawElements2: WARNING, IB still locked from somewhere else.",
                   "Dx9Renderer2::DrawElements2: ERROR, IB lock timeout")) {
        vertices->Unfreeze();
        return;
    }
    Dx9VertexBuffer* vertexBuffer = Dx9VertexBuffer::Of(vertices->GetHardwareBuffer());
    Dx9IndexBuffer* indexBuffer = Dx9IndexBuffer::Of(indices->GetHardwareBuffer());
    // A buffer that Of does not recognise counts as empty. The count test below then leaves before
    // vertexBuffer is dereferenced, so the order of its conditions matters.
    const int32_t vertexCount = vertexBuffer != nullptr ? vertexBuffer->GetQuantity() : 0;
    const int32_t indexCount = indexBuffer != nullptr ? indexBuffer->GetQuantity() : 0;
    // Also refuses a buffer whose maximum vertex quantity is above the device's MaxPrimitiveCount,
    // even if fewer vertices are in use.
    if (vertexCount == 0 || indexCount == 0 || vertexBuffer->GetDeclarationObject() == nullptr ||
        static_cast<uint32_t>(vertexBuffer->GetMaxQuantity()) > mCaps.MaxPrimitiveCount) {
        indices->Unfreeze();
        vertices->Unfreeze();
        return;
    }
    if (Failed(StoreResult(mDevice->SetVertexDeclaration(vertexBuffer->GetDeclarationObject()))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::DrawElements2: SetVertexDeclaration failed: %d",
                   static_cast<int>(GetLastResult()));
    // Kept in a variable because the same streams are detached again after the draw.
    const int32_t streams = vertexBuffer->GetStreamCount();
    for (int32_t stream = 0; stream < streams; ++stream)
        if (Failed(StoreResult(mDevice->SetStreamSource(static_cast<uint32_t>(stream), vertexBuffer->GetStreamBuffer(stream), 0,
                                            static_cast<uint32_t>(vertexBuffer->GetStreamStride(stream))))))
            LogErrorTo(gLogRenderer, "Dx9Renderer::DrawElements2: SetStreamSource failed: %d",
                       static_cast<int>(GetLastResult()));
    if (Failed(StoreResult(mDevice->SetIndices(indexBuffer->GetBuffer()))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::DrawElements2: SetIndices failed: %d",
                   static_cast<int>(GetLastResult()));
    // The query brackets the draw calls, so the device counts the samples of this geometry alone.
    // If the begin fails, the pointer is cleared so that no end is issued for a query that never
    // started.
    IDirect3DQuery9* query = vertexBuffer->IsOcclusionQueryEnabled() ? vertexBuffer->GetQuery() : nullptr;
    if (query != nullptr && Failed(StoreResult(query->Issue(D3DISSUE_BEGIN)))) {
        LogErrorTo(gLogRenderer, "Dx9Renderer::DrawElements2: query begin failed: %d",
                   static_cast<int>(GetLastResult()));
        query = nullptr;
    }
    // True means an effect has taken over the draw. False covers the rest: no Cg context, no
    // usable effect definition or no current effect.
    if (!DrawShaderEffect(static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(indexCount))) {
        // A program pair wraps the fixed draw: its vertices are read as the
        // geometry's primitives.
        LockableEffect* effect = GetCurrentEffect();
        ShaderDef* definition = effect != nullptr ? effect->GetShaderDef() : nullptr;
        auto* programs = definition != nullptr && definition->IsDerived(ShaderProgramDef::TYPE)
                             ? static_cast<ShaderProgramDef*>(definition)
                             : nullptr;
        CgProgram* vertexProgram = programs != nullptr ? programs->GetVertexProgram() : nullptr;
        CgProgram* pixelProgram = programs != nullptr ? programs->GetPixelProgram() : nullptr;
        // The cast gives null for a missing context or one of another kind, and the draw then runs
        // without programs.
        auto* shaders = dynamic_cast<Dx9CgContext*>(GetCgContext());
        // Both programs have to be present and compiled; with one alone, the fixed pipeline draws
        // instead.
        bool pair = shaders != nullptr && vertexProgram != nullptr && pixelProgram != nullptr &&
                    vertexProgram->IsCompiled() && pixelProgram->IsCompiled();
        // A vertex program that cannot read this buffer's layout is dropped together with its
        // pixel program, and the geometry is still drawn by the fixed pipeline.
        if (pair && !shaders->IsDeclCompatible(vertexProgram, vertexBuffer)) {
            LogErrorTo(gLogRenderer2, "Dx9Renderer::DrawElements2: declaration not compatible with vertex program");
            LogError("program: %s", vertexProgram->GetName().GetText());
            pair = false;
        }
        if (pair) {
            // The stages hold no texture while the programs draw: the runtime
            // binds the samplers' textures, under data locks that a unit's
            // renderer lock would refuse.
            ResetTextureUnits();
            shaders->EnableProgram(vertexProgram, effect);
            shaders->EnableProgram(pixelProgram, effect);
        }
        const bool drawn = DrawFixed(geometry, indexBuffer, static_cast<uint32_t>(vertexCount),
                                     static_cast<uint32_t>(indexCount));
        // Comes before drawn is looked at, so the programs are switched off even when DrawFixed
        // refused the primitive type. The units are reset again to let go of what the programs'
        // samplers took.
        if (pair) {
            shaders->DisableProgram(vertexProgram, effect);
            shaders->DisableProgram(pixelProgram, effect);
            ResetTextureUnits();
        }
        if (!drawn) {
            indices->Unfreeze();
            vertices->Unfreeze();
            return;
        }
    }
    if (query != nullptr && Failed(StoreResult(query->Issue(D3DISSUE_END))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::DrawElements2: query end failed: %d",
                   static_cast<int>(GetLastResult()));
    // The device lets go of the vertex buffers, so a later draw with fewer streams does not find
    // these still attached.
    for (int32_t stream = 0; stream < streams; ++stream)
        mDevice->SetStreamSource(static_cast<uint32_t>(stream), nullptr, 0, 0);
    indices->Unfreeze();
    vertices->Unfreeze();
    vertexBuffer->ClearDiscards();
}

// Gives false just for a primitive type it does not know. A failed device call is logged and still
// counts as drawn.
bool Dx9Renderer::DrawFixed(LockableGeometry* geometry, Dx9IndexBuffer* indexBuffer, uint32_t vertexCount,
                            uint32_t count)
{
    // Every index is drawn: points one a vertex, segments two a line, strips
    // and loops one fewer line than indices, and a loop is closed.
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    uint32_t primitives = 0;
    switch (geometry->GetPrimitiveType()) {
    case LockableGeometry::PRIMITIVE_POINTS:
        type = D3DPT_POINTLIST;
        primitives = count;
        break;
    case LockableGeometry::PRIMITIVE_LINES:
        type = D3DPT_LINELIST;
        // Integer division drops an incomplete line: 5 indices give 2 lines.
        primitives = count / 2;
        break;
    case LockableGeometry::PRIMITIVE_LINE_STRIP:
    case LockableGeometry::PRIMITIVE_LINE_LOOP:
        type = D3DPT_LINESTRIP;
        // DrawElements2 has already turned a count of 0 away, so this cannot wrap below zero. A
        // single index gives 0 lines and the draw below is skipped.
        primitives = count - 1;
        break;
    case LockableGeometry::PRIMITIVE_TRIANGLES:
        type = D3DPT_TRIANGLELIST;
        // Leftover indices are dropped: 8 indices give 2 triangles.
        primitives = count / 3;
        break;
    default:
        LogErrorTo(gLogRenderer2, "Dx9Renderer::DrawElements2: Invalid geometry type");
        return false;
    }
    if (primitives > 0 && Failed(StoreResult(mDevice->DrawIndexedPrimitive(type, 0, 0, vertexCount, 0,
                                                               primitives))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::DrawElements2: DrawIndexedPrimitive failed: %d",
                   static_cast<int>(GetLastResult()));
    // A loop over indices 0, 1, 2, 3 is drawn as a strip of 3 lines, and the closing segment is
    // the pair 3, 0. With 2 indices the strip's one line already joins both points, so nothing is
    // added.
    if (geometry->GetPrimitiveType() == LockableGeometry::PRIMITIVE_LINE_LOOP && count >= 3) {
        uint32_t last = 0;
        uint32_t first = 0;
        IDirect3DIndexBuffer9* buffer = indexBuffer->GetBuffer();
        // The two ends are read back from the hardware buffer, because a loop may start and end at
        // arbitrary vertices. If either read fails, the loop stays open.
        if (buffer != nullptr && buffer->ReadIndex(count - 1, last) && buffer->ReadIndex(0, first))
            DrawClosingSegment(last, first, vertexCount);
    }
    return true;
}

// Draws the geometry once for each pass of a Cg effect. It gives false before touching device
// state when there is nothing to draw with, so DrawElements2 can go on with programs or the fixed
// pipeline.
bool Dx9Renderer::DrawShaderEffect(uint32_t vertexCount, uint32_t indexCount)
{
    LockableEffect* effect = GetCurrentEffect();
    // The scene's override is asked first and the effect's own definition is used if the override
    // is missing or unusable. A current effect is needed in both cases, since it is what
    // EnableEffect and DisableEffect are given.
    ShaderEffectDef* effectDefinition = Dx9UsableEffectDef(GetSceneShaderOverride());
    if (effectDefinition == nullptr && effect != nullptr)
        effectDefinition = Dx9UsableEffectDef(effect->GetShaderDef());
    CgContext* shaders = GetCgContext();
    if (shaders == nullptr || effectDefinition == nullptr || effect == nullptr)
        return false;
    CgEffect* cgEffect = effectDefinition->GetEffect();
    // The units the fixed path filled let go of their textures; the effect
    // binds its own on the units of their places in the effect's list.
    ResetTextureUnits();
    shaders->EnableEffect(cgEffect, effect);
    // An effect always draws triangles, whatever the geometry holds.
    while (shaders->NextPass(cgEffect))
        if (indexCount >= 3 &&
            Failed(StoreResult(mDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount, 0, indexCount / 3))))
            LogErrorTo(gLogRenderer, "Dx9Renderer::DrawElements2: DrawIndexedPrimitive failed: %d",
                       static_cast<int>(GetLastResult()));
    // Ends the effect after its last pass; the reset that follows frees the units' renderer locks
    // on the textures the effect used.
    shaders->DisableEffect(cgEffect, effect);
    ResetTextureUnits();
    return true;
}

// The base class answers first. What it leaves is handled here for three matrix semantics, and
// false tells the caller that the parameter was not set.
bool Dx9Renderer::SetAutoParameter(CgParameter* parameter)
{
    if (Renderer::SetAutoParameter(parameter))
        return true;
    if (parameter == nullptr)
        return false;
    const int32_t semantic = parameter->GetSemanticIndex();
    if (semantic != kDx9SemanticWorldView && semantic != kDx9SemanticWorldViewProjection &&
        semantic != kDx9SemanticViewInverse)
        return false;
    Camera* camera = GetCamera();
    if (camera == nullptr)
        return false;
    // The camera's axes are the columns of its world matrix. Transposed, they become rows, and
    // multiplying by a world vector gives its coordinates along those axes.
    const Matrix3f viewRotation = camera->GetWorld().GetMatrix().Transpose();
    // Needs no geometry, so it is answered before the geometry is looked at. The rows are the
    // camera's axes with the third one negated, and no translation is put in.
    if (semantic == kDx9SemanticViewInverse) {
        Matrix4f matrix;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                matrix(row, column) = (row == 2 ? -1.0f : 1.0f) * viewRotation(row, column);
        matrix(3, 3) = 1.0f;
        return parameter->SetMatrix4(matrix);
    }
    LockableGeometry* geometry = GetCurrentGeometry();
    if (geometry == nullptr)
        return false;
    const Transform& world = geometry->GetWorld();
    // The scaled matrix is used, so the geometry's scale is part of the world matrix and of both
    // products made from it.
    const Matrix3f rotation = world.GetScaledMatrix();
    Matrix4f worldMatrix;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            worldMatrix(row, column) = rotation(row, column);
    worldMatrix(0, 3) = world.GetTranslate().x;
    worldMatrix(1, 3) = world.GetTranslate().y;
    worldMatrix(2, 3) = world.GetTranslate().z;
    worldMatrix(3, 3) = 1.0f;
    if (semantic == kDx9SemanticWorldView) {
        const Matrix3f upper = viewRotation * rotation;
        // The camera's position is taken off before rotating. With the camera at x = 10 and the
        // geometry at x = 12, the vector (2, 0, 0) is what gets rotated, so the offset is measured
        // from the camera.
        const Vector3f offset = viewRotation * (world.GetTranslate() - camera->GetWorldLocation());
        Matrix4f worldView;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                worldView(row, column) = upper(row, column);
        worldView(0, 3) = offset.x;
        worldView(1, 3) = offset.y;
        worldView(2, 3) = offset.z;
        worldView(3, 3) = 1.0f;
        return parameter->SetMatrix4(worldView);
    }
    // The program writes the clip space of the OpenGL context the layer
    // draws on, past the device: the projection gets the device's own
    // z' = 2z - w, and a texture target's rows turned over as the device
    // turns them, so programs and fixed draws meet in one picture.
    Matrix4f toContext;
    toContext(0, 0) = 1.0f;
    toContext(1, 1) = GetFrameTargetData() != nullptr ? -1.0f : 1.0f;
    // Maps device depth 0..1 to -1..1: at w = 1, depth 0 becomes -1, 0.5 becomes 0 and 1 stays 1.
    toContext(2, 2) = 2.0f;
    toContext(2, 3) = -1.0f;
    toContext(3, 3) = 1.0f;
    // The correction stands on the left, so it works on the result of the projection. The next
    // product then applies world first, view second and projection last.
    const Matrix4f projection = Dx9Product(toContext, Dx9ColumnForm(mProjectionMatrix));
    return parameter->SetMatrix4(
        Dx9Product(projection, Dx9Product(Dx9ColumnForm(mViewMatrix), worldMatrix)));
}

// ---- Textures

bool Dx9Renderer::CreateTexture(LTexture* texture, Image* image, bool skipLevels)
{
    if (texture == nullptr) {
        LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: texture is NULL");
        return false;
    }
    // The image may change the texture's type, so this has to happen before the switch chooses
    // between flat and cube data.
    if (image != nullptr)
        texture->SetTypeFromImage(image);
    Ptr<LTextureData> data;
    switch (texture->GetTextureType()) {
    case LTexture::TT_2D:
        data = Dx9TexData2d::Create(image, texture, skipLevels ? 1 : 0, this);
        break;
    case LTexture::TT_CUBE:
        data = Dx9TexDataCube::Create(image, texture, skipLevels ? 1 : 0, this);
        break;
    // Refused quietly: nothing is logged and the texture's present data stays as it is, unlike the
    // failure path at the end.
    case LTexture::TT_RESERVED:
        return false;
    // Another type leaves data null and ends in the failure path below.
    default:
        break;
    }
    // An object alone is not enough: its device texture has to have been created too, or the data
    // is dropped with the local pointer.
    if (data && data->IsCreated()) {
        texture->SetTextureData(data.Get());
        return true;
    }
    LogErrorTo(gLogRenderer2, "Dx9Renderer::CreateTexture: texture '%s' creation failed, breaking",
               texture->GetName().GetText());
    // Clears data left from an earlier creation, so after a failure the texture reads as having
    // none and SwitchTexture will try to load it again.
    texture->SetTextureData(nullptr);
    return false;
}

void Dx9Renderer::ReleaseTexture(void*, LTextureData*)
{
    // The layer's texture belongs to its texture data and goes with it.
}

} // namespace Ro3
