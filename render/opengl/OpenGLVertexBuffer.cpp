/*
 * Keeps each vertex element in an OpenGL buffer object of its own and hands out mapped pointers to
 * it. The constructor walks the declaration, fills the tables that turn a usage and usage index
 * into an element number, and makes one zeroed buffer per element. Callers then lock an element,
 * ask for its pointer and stride, and release the lock; the lock count decides which of these
 * calls really map and unmap. The tallies, memory statistics and occlusion-query switch are shared
 * by the whole process, so the destructor takes back the memory the constructor added.
 */
#include "render/opengl/OpenGLVertexBuffer.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "render/opengl/OpenGLBufferObjects.h"
#include "render/opengl/OpenGLEntryPoints.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <chrono>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(OpenGLVertexBuffer, "Ro3.OpenGLVertexBuffer", VertexBuffer);
// Lets the stream code make an empty buffer through the default constructor, which leaves it
// invalid and without elements.
RO3_REGISTER_FACTORY(OpenGLVertexBuffer);

namespace {

// Two separate tallies for the log: a vertex buffer with three elements adds three here and one to
// gVertexBuffers.
std::atomic<int32_t> gVertexBufferObjects{0};
std::atomic<int32_t> gVertexBuffers{0};
// Shared with the other renderer's buffers: once a query never answers, none is asked again.
std::atomic<bool> gOcclusionQueriesWork{true};

// The memory statistic of a vertex hint, -1 for none.
int32_t VertexMemoryKindOf(int32_t hint)
{
    switch (hint) {
    case VertexDeclaration::HINT_DYNAMIC_READ_WRITE:
        return VertexBuffer::MEMORY_MAIN;
    case VertexDeclaration::HINT_DYNAMIC_WRITE:
    case VertexDeclaration::HINT_STREAMING:
        return VertexBuffer::MEMORY_AGP;
    case VertexDeclaration::HINT_STATIC:
        return VertexBuffer::MEMORY_GRAPHICS;
    // Other hints stay out of the memory statistics, so callers test for a negative kind before
    // they add. UsageOf differs here: it gives such hints static storage.
    default:
        return -1;
    }
}

bool VertexBufferFailed(const char* format) { return OpenGLBufferFailed(format); }

} // namespace

uint32_t OpenGLVertexBuffer::UsageOf(int32_t hint)
{
    switch (hint) {
    case VertexDeclaration::HINT_DYNAMIC_READ_WRITE:
        return GL_DYNAMIC_READ;
    case VertexDeclaration::HINT_DYNAMIC_WRITE:
        return GL_DYNAMIC_DRAW;
    case VertexDeclaration::HINT_STREAMING:
        return GL_STREAM_DRAW;
    default:
        // OpenGL refuses a usage of 0, which would leave a mesh with a
        // default element without storage: the default hint is static.
        return GL_STATIC_DRAW;
    }
}

// Only the read-write hint maps for reading as well. With write-only access, reading through the
// mapped pointer is undefined in OpenGL.
uint32_t OpenGLVertexBuffer::AccessOf(int32_t hint)
{
    return hint == VertexDeclaration::HINT_DYNAMIC_READ_WRITE ? GL_READ_WRITE : GL_WRITE_ONLY;
}

OpenGLVertexBuffer::OpenGLVertexBuffer()
{
    ClearElements();
}

// Becomes valid only at the very end. Each early return leaves mValid and mCounted false, and the
// destructor still deletes the buffer names generated up to that point.
OpenGLVertexBuffer::OpenGLVertexBuffer(int32_t capacity, VertexDeclaration* declaration)
    : VertexBuffer(declaration, capacity)
{
    ClearElements();
    GlEntryPoints& gl = Gl();
    // Mapping is required as well as storage, since Lock has no other way to reach the vertices.
    // Without these entry points no OpenGL call is made.
    if (declaration == nullptr || capacity < 0 || gl.GenBuffers == nullptr || gl.BindBuffer == nullptr ||
        gl.BufferData == nullptr || gl.MapBuffer == nullptr || gl.UnmapBuffer == nullptr)
        return;
    const int32_t elements = declaration->GetElementQuantity();
    if (elements > MAX_ELEMENTS) {
        LogErrorTo(gLogRenderer2, "OpenGLVertexBuffer: error on glGenBuffersARB: %d", elements);
        return;
    }
    static const OpenGLBufferMessages kMessages = {
        "OpenGLVertexBuffer: error on glBindBufferARB: %d", "OpenGLVertexBuffer: error on glBufferDataARB: %d",
        "OpenGLVertexBuffer: error on glMapBuffersARB: %d", "OpenGLVertexBuffer: error on glUnmapBuffersARB: %d"};
    // Takes away an error left by earlier OpenGL calls, which would otherwise be blamed on the
    // first step below.
    glGetError();
    for (int32_t i = 0; i < elements; ++i) {
        int32_t usage = 0, type = 0, usageIndex = 0, hint = 0;
        declaration->GetElement(i, usage, type, usageIndex, hint);
        // Both numbers index the 16 by 16 tables, so a value outside 0 to 15 ends construction
        // before anything is written.
        if (usage < 0 || usage >= 16 || usageIndex < 0 || usageIndex >= 16)
            return;
        const int32_t size = VertexDeclaration::GetTypeSize(type);
        // The two tables are addressed by usage and usage index, while the arrays below go by
        // element number; mElementOf links them. As nothing is interleaved, the stride equals the
        // size of the element type.
        mElementOf[usage][usageIndex] = i;
        mElementStride[usage][usageIndex] = size;
        mElementSize[i] = size;
        mElementHint[i] = hint;
        gl.GenBuffers(1, &mBufferName[i]);
        // Raised right after the name is generated, so that ReleaseHWResources also reaches this
        // buffer when a later step fails.
        mElementCount = i + 1;
        if (VertexBufferFailed("OpenGLVertexBuffer: error on glGenBuffersARB: %d"))
            return;
        // Multiplied in 64 bits: 12 bytes times 200,000,000 vertices is 2,400,000,000, more than
        // an int32_t holds.
        const int64_t bytes = static_cast<int64_t>(size) * capacity;
        if (!FillZeroedBuffer(GL_ARRAY_BUFFER, mBufferName[i], bytes, UsageOf(hint), GL_READ_WRITE, kMessages))
            return;
        ++gVertexBufferObjects;
    }
    mElementCount = elements;
    mQueryName = 0;
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    if (VertexBufferFailed("OpenGLVertexBuffer: error on releasing via glBindBufferARB: %d"))
        return;
    // Memory is added only after all elements have their storage. mCounted records this, so a
    // half-made buffer never subtracts what it did not add.
    for (int32_t i = 0; i < elements; ++i)
        if (VertexMemoryKindOf(mElementHint[i]) >= 0)
            VertexBuffer::AddMemory(VertexMemoryKindOf(mElementHint[i]),
                                    static_cast<int64_t>(mElementSize[i]) * capacity);
    mValid = true;
    mCounted = true;
    const int32_t buffers = ++gVertexBuffers;
    LogInfoTo(gLogRenderer2, "Ro3VB usage %d, VBO usage %d", buffers, gVertexBufferObjects.load());
}

// Fills the tables with -1, which ElementOf passes on as "no such element". The element count,
// query name and mCounted are not touched here; they start from their initializers in the class.
void OpenGLVertexBuffer::ClearElements()
{
    for (auto& row : mElementOf)
        for (int32_t& entry : row)
            entry = -1;
    for (auto& row : mElementStride)
        for (int32_t& entry : row)
            entry = -1;
    for (int32_t i = 0; i < MAX_ELEMENTS; ++i) {
        mElementSize[i] = 0;
        mElementHint[i] = -1;
        mMappedPointer[i] = nullptr;
        mLockCount[i] = 0;
        mBufferName[i] = 0;
    }
    mValid = false;
}

OpenGLVertexBuffer::~OpenGLVertexBuffer()
{
    // Uses the same sizes, hints and capacity as the constructor, so the statistics return to
    // their earlier values. ReleaseHWResources leaves those arrays alone, and mCounted stays set
    // even if the buffers were released before.
    if (mCounted) {
        for (int32_t i = 0; i < mElementCount; ++i)
            if (VertexMemoryKindOf(mElementHint[i]) >= 0)
                VertexBuffer::AddMemory(VertexMemoryKindOf(mElementHint[i]),
                                        -static_cast<int64_t>(mElementSize[i]) * mMaxQuantity);
        --gVertexBuffers;
    }
    ReleaseHWResources();
}

// A checked downcast: null comes back for a null buffer and for one of another class.
OpenGLVertexBuffer* OpenGLVertexBuffer::Of(VertexBuffer* buffer)
{
    return buffer != nullptr && buffer->IsDerived(TYPE) ? static_cast<OpenGLVertexBuffer*>(buffer) : nullptr;
}

// Turns a usage pair into an element number. The public calls rely on its -1 both for numbers out
// of range and for pairs the declaration lacks.
int32_t OpenGLVertexBuffer::ElementOf(int32_t usage, int32_t usageIndex) const
{
    if (usage < 0 || usage >= 16 || usageIndex < 0 || usageIndex >= 16)
        return -1;
    return mElementOf[usage][usageIndex];
}

uint32_t OpenGLVertexBuffer::GetElementBuffer(int32_t element) const
{
    return element >= 0 && element < mElementCount ? mBufferName[element] : 0;
}

int32_t OpenGLVertexBuffer::GetLockCount(int32_t usage, int32_t usageIndex) const
{
    const int32_t element = ElementOf(usage, usageIndex);
    return element >= 0 ? mLockCount[element] : 0;
}

bool OpenGLVertexBuffer::Lock(int32_t usage, int32_t usageIndex, int32_t start, int32_t count)
{
    // The range is only checked; the whole element is mapped either way. Subtracting avoids the
    // overflow that start + count could have: with capacity 100, start 90 and count 10 pass, while
    // count 11 fails because 90 is above 89.
    if (start < 0 || count < 0 || start > mMaxQuantity - count)
        return false;
    return Lock(usage, usageIndex);
}

bool OpenGLVertexBuffer::Lock(int32_t usage, int32_t usageIndex)
{
    const int32_t element = ElementOf(usage, usageIndex);
    if (element < 0)
        return false;
    // Counted before the buffer is looked at, so a nested lock can be told from the first one.
    ++mLockCount[element];
    if (mBufferName[element] == 0) {
        LogError("OglVertexBuffer: Lock failed, VBO does not exist");
        return false;
    }
    // A nested lock shares the mapping of the first, because OpenGL refuses to map a buffer that
    // is already mapped.
    if (mLockCount[element] > 1)
        return true;
    GlEntryPoints& gl = Gl();
    glGetError();
    gl.BindBuffer(GL_ARRAY_BUFFER, mBufferName[element]);
    if (VertexBufferFailed("OpenGLVertexBuffer::Lock: error on glBindBufferARB: %d"))
        return false;
    mMappedPointer[element] = static_cast<uint8_t*>(gl.MapBuffer(GL_ARRAY_BUFFER, AccessOf(mElementHint[element])));
    VertexBufferFailed("OpenGLVertexBuffer::Lock: error on glMapBufferARB: %d");
    // The mapping belongs to the buffer object and outlives the binding, so the target can be
    // freed for other code.
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    VertexBufferFailed("OpenGLVertexBuffer::Lock: error on glBindBufferARB(0): %d");
    return mMappedPointer[element] != nullptr;
}

void OpenGLVertexBuffer::ReleaseLock(int32_t usage, int32_t usageIndex)
{
    const int32_t element = ElementOf(usage, usageIndex);
    if (element < 0 || mLockCount[element] <= 0)
        return;
    // Only the release that brings the count to zero unmaps: after two locks the first release
    // leaves 1 and returns. A buffer already deleted has nothing left to unmap.
    if (--mLockCount[element] > 0 || mBufferName[element] == 0)
        return;
    GlEntryPoints& gl = Gl();
    glGetError();
    gl.BindBuffer(GL_ARRAY_BUFFER, mBufferName[element]);
    if (VertexBufferFailed("OpenGLVertexBuffer::ReleaseLock: error on glBindBufferARB: %d"))
        return;
    // Unmapping must come before OpenGL draws from this buffer. The old pointer stays in
    // mMappedPointer, but GetPointer refuses it while the lock count is zero.
    gl.UnmapBuffer(GL_ARRAY_BUFFER);
    if (VertexBufferFailed("OpenGLVertexBuffer::ReleaseLock: error on glUnmapBufferARB: %d"))
        return;
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    VertexBufferFailed("OpenGLVertexBuffer::ReleaseLock: error on glBindBufferARB(0): %d");
}

uint8_t* OpenGLVertexBuffer::GetPointer(int32_t usage, int32_t usageIndex, int32_t start)
{
    // Gives a pointer only while the element is locked and mapped. A start equal to the capacity
    // is accepted and yields the address just past the last vertex.
    const int32_t element = ElementOf(usage, usageIndex);
    if (element < 0 || mMappedPointer[element] == nullptr || mLockCount[element] <= 0 || start < 0 ||
        start > mMaxQuantity)
        return nullptr;
    // With a stride of 12 bytes, start 10 lies 120 bytes into the mapping.
    return mMappedPointer[element] + static_cast<size_t>(start) * mElementStride[usage][usageIndex];
}

int32_t OpenGLVertexBuffer::GetStride(int32_t usage, int32_t usageIndex)
{
    const int32_t element = ElementOf(usage, usageIndex);
    return element >= 0 ? mElementStride[usage][usageIndex] : -1;
}

// May be called more than once: names are set to 0 as they are deleted, and a later call skips
// them. Deleting a mapped buffer also unmaps it, so its pointer is dropped too.
bool OpenGLVertexBuffer::ReleaseHWResources()
{
    for (int32_t i = 0; i < mElementCount; ++i) {
        if (mBufferName[i] == 0)
            continue;
        if (Gl().DeleteBuffers != nullptr)
            Gl().DeleteBuffers(1, &mBufferName[i]);
        VertexBufferFailed("OpenGLVertexBuffer::ReleaseHWResources: error on glDeleteBuffersARB: %d");
        mBufferName[i] = 0;
        mMappedPointer[i] = nullptr;
        const int32_t left = --gVertexBufferObjects;
        LogInfoTo(gLogRenderer2, "OpenGLVertexBuffer::ReleaseHWResources: VBO usage %d '%s'", left,
                  GetName().GetText());
    }
    if (mQueryName != 0) {
        if (Gl().DeleteQueries != nullptr)
            Gl().DeleteQueries(1, &mQueryName);
        VertexBufferFailed("OpenGLVertexBuffer::ReleaseHWResources: error on glDeleteQueriesARB: %d");
        mQueryName = 0;
    }
    mOcclusionQueryEnabled = false;
    return true;
}

bool OpenGLVertexBuffer::EnableOcclusionQuery(bool enable)
{
    // An old query is deleted first in both cases, so enabling twice starts with a fresh query and
    // does not leak the first.
    if (mQueryName != 0) {
        if (Gl().DeleteQueries != nullptr)
            Gl().DeleteQueries(1, &mQueryName);
        VertexBufferFailed("OpenGLVertexBuffer::EnableOcclusionQuery: error on glDeleteQueriesARB: %d");
        mQueryName = 0;
    }
    if (enable && Gl().GenQueries != nullptr) {
        Gl().GenQueries(1, &mQueryName);
        VertexBufferFailed("OpenGLVertexBuffer::EnableOcclusionQuery: error on glGenQueriesARB: %d");
    }
    mOcclusionQueryEnabled = mQueryName != 0;
    // Turning queries off succeeds even where they are not supported; turning them on succeeds
    // only if a name was generated.
    return mOcclusionQueryEnabled || !enable;
}

bool OpenGLVertexBuffer::OcclusionQueryResult(bool wait, int32_t& count)
{
    // Stays -1 on the paths that return false, so it cannot be taken for a result of zero samples.
    count = -1;
    if (!gOcclusionQueriesWork)
        return false;
    if (!mOcclusionQueryEnabled || mQueryName == 0 || Gl().GetQueryObjectiv == nullptr ||
        Gl().GetQueryObjectuiv == nullptr) {
        LogErrorTo(gLogRenderer2, "OpenGLVertexBuffer::OcclusionQueryResult: query not enabled/supported");
        return false;
    }
    GLint available = 0;
    glGetError();
    if (wait) {
        // Sends the queued commands to the driver; otherwise the loop could wait for a query that
        // was never submitted.
        glFlush();
        const auto started = std::chrono::steady_clock::now();
        for (;;) {
            Gl().GetQueryObjectiv(mQueryName, GL_QUERY_RESULT_AVAILABLE, &available);
            VertexBufferFailed("OpenGLVertexBuffer::OcclusionQueryResult: error on glGetQueryObjectivARB: %d");
            if (available != 0)
                break;
            // Gives up after five seconds and switches queries off for the whole process, so that
            // later calls return at once and do not stall again.
            if (std::chrono::steady_clock::now() - started > std::chrono::seconds(5)) {
                LogErrorTo(gLogRenderer2, "OpenGLVertexBuffer::OcclusionQueryResult: query not supported");
                gOcclusionQueriesWork = false;
                return false;
            }
        }
    } else {
        Gl().GetQueryObjectiv(mQueryName, GL_QUERY_RESULT_AVAILABLE, &available);
        VertexBufferFailed("OpenGLVertexBuffer::OcclusionQueryResult: error on glGetQueryObjectivARB: %d");
        if (available == 0)
            return false;
    }
    GLuint samples = 0;
    // Asked only once the result is available, since this call would otherwise block until it is.
    Gl().GetQueryObjectuiv(mQueryName, GL_QUERY_RESULT, &samples);
    VertexBufferFailed("OpenGLVertexBuffer::OcclusionQueryResult: error on glGetQueryObjectuivARB: %d");
    count = static_cast<int32_t>(samples);
    return true;
}

int32_t OpenGLVertexBuffer::GetMemoryUsed() const { return VertexBuffer::GetMemoryUsed() + 2520; }

} // namespace Ro3
