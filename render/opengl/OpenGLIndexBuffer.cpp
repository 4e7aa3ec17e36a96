/*
 * Keeps a mesh's 32-bit indices in an OpenGL element buffer and lends them to the CPU through
 * nested locks. The constructor creates and zero-fills the buffer and sets mValid when its last
 * step has passed. The first lock maps the storage, further locks widen the noted range, and the
 * last ReleaseLock reads that range for the largest index before unmapping. FitsVertexCount later
 * compares this maximum with a mesh's vertex count. Locking and releasing leave the element buffer
 * binding at 0 when they succeed, so code that draws must bind the buffer itself.
 */
#include "render/opengl/OpenGLIndexBuffer.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "render/opengl/OpenGLBufferObjects.h"
#include "render/opengl/OpenGLEntryPoints.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(OpenGLIndexBuffer, "Ro3.OpenGLIndexBuffer", IndexBuffer);
RO3_REGISTER_FACTORY(OpenGLIndexBuffer);

namespace {

std::atomic<int32_t> gIndexBufferObjects{0};

// The memory statistic of a hint, -1 for none.
int32_t MemoryKindOf(int32_t hint)
{
    // Hints 0 to 2 are their own statistic index. Hint 3 is a valid usage in UsageOf but gives -1
    // here, so such buffers are left out of the memory count.
    return hint >= 0 && hint <= 2 ? hint : -1;
}

bool Failed(const char* format) { return OpenGLBufferFailed(format); }

} // namespace

uint32_t OpenGLIndexBuffer::UsageOf(int32_t hint)
{
    static const uint32_t kUsage[] = {GL_DYNAMIC_READ, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, GL_STATIC_DRAW};
    // A hint outside 0 to 3 is treated like hint 3, as static data, instead of reading past the
    // table.
    return hint >= 0 && hint < 4 ? kUsage[hint] : GL_STATIC_DRAW;
}

uint32_t OpenGLIndexBuffer::AccessOf(int32_t hint)
{
    return hint == 0 ? GL_READ_WRITE : GL_WRITE_ONLY;
}

OpenGLIndexBuffer::OpenGLIndexBuffer() = default;

OpenGLIndexBuffer::OpenGLIndexBuffer(int32_t hint, int32_t capacity) : IndexBuffer(hint, capacity)
{
    // Stays false through each early return below, which is how a caller learns that construction
    // failed.
    mValid = false;
    GlEntryPoints& gl = Gl();
    if (gl.GenBuffers == nullptr || gl.BindBuffer == nullptr || gl.BufferData == nullptr || gl.MapBuffer == nullptr ||
        gl.UnmapBuffer == nullptr || capacity < 0) {
        LogErrorTo(gLogRenderer2, "OpenGLIndexBuffer: error on glGenBuffersARB: %d", 0);
        return;
    }
    // Reads off an error left by earlier calls, so that the check after glGenBuffers speaks about
    // that call.
    glGetError();
    GLuint name = 0;
    gl.GenBuffers(1, &name);
    mBufferName = static_cast<int32_t>(name);
    if (Failed("OpenGLIndexBuffer: error on glGenBuffersARB: %d"))
        return;
    static const OpenGLBufferMessages kMessages = {
        "OpenGLIndexBuffer: error on glBindBuffersARB: %d", "OpenGLIndexBuffer: error on glBufferDataARB: %d",
        "OpenGLIndexBuffer: error on glMapBufferARB: %d", "OpenGLIndexBuffer: error on glUnmapBufferARB: %d"};
    // Widened before the multiplication: 600,000,000 indices are 2,400,000,000 bytes, more than an
    // int32_t holds.
    const int64_t bytes = static_cast<int64_t>(capacity) * 4;
    if (!FillZeroedBuffer(GL_ELEMENT_ARRAY_BUFFER, name, bytes, UsageOf(hint), GL_WRITE_ONLY, kMessages))
        return;
    ++gIndexBufferObjects;
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (Failed("OpenGLIndexBuffer: error on glBindBufferARB(0): %d"))
        return;
    if (MemoryKindOf(hint) >= 0)
        IndexBuffer::AddMemory(MemoryKindOf(hint), bytes);
    mValid = true;
}

OpenGLIndexBuffer::~OpenGLIndexBuffer()
{
    // The constructor adds to the statistic just before it sets mValid, so testing mValid here
    // takes back what was really added and nothing for a half-built buffer.
    if (mValid && MemoryKindOf(mHint) >= 0)
        IndexBuffer::AddMemory(MemoryKindOf(mHint), -static_cast<int64_t>(mMaxQuantity) * 4);
    ReleaseHWResources();
}

OpenGLIndexBuffer* OpenGLIndexBuffer::Of(IndexBuffer* buffer)
{
    return buffer != nullptr && buffer->IsDerived(TYPE) ? static_cast<OpenGLIndexBuffer*>(buffer) : nullptr;
}

bool OpenGLIndexBuffer::Lock(int32_t start, int32_t count)
{
    // Written as a subtraction so that start + count can't overflow. With 100 indices and a count
    // of 30, start 70 passes and 71 is refused.
    if (start < 0 || count < 0 || start > mMaxQuantity - count)
        return false;
    return LockRange(start, count);
}

bool OpenGLIndexBuffer::Lock() { return LockRange(0, mMaxQuantity); }

bool OpenGLIndexBuffer::LockRange(int32_t start, int32_t count)
{
    // Counted before the steps that can fail, so a lock that gets this far needs its ReleaseLock
    // even when it returns false.
    ++mLockCount;
    if (mBufferName <= 0)
        return false;
    // The buffer is already mapped, so a nested lock just widens the range to check: 10 to 20 and
    // then 40 to 50 gives 10 to 50. It doesn't orphan the storage, even when it asks for the whole
    // buffer.
    if (mLockCount > 1) {
        mLockStart = std::min(mLockStart, start);
        mLockEnd = std::max(mLockEnd, start + count);
        return true;
    }
    GlEntryPoints& gl = Gl();
    glGetError();
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(mBufferName));
    if (Failed("OpenGLIndexBuffer::Lock: error on glBindBufferARB: %d"))
        return false;
    // Only a lock of the whole buffer may drop the old contents: a partial
    // lock writes some indices and must keep the rest.
    const bool whole = start == 0 && count >= mMaxQuantity;
    // New storage without data lets the driver hand out fresh memory instead of waiting for draws
    // that still use the old. Hint 0, the one with a read usage, keeps its contents.
    if (whole && mHint != 0) {
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<int64_t>(mMaxQuantity) * 4, nullptr, UsageOf(mHint));
        if (Failed("OpenGLIndexBuffer::Lock: error on glBufferDataARB: %d"))
            return false;
    }
    // The whole range is read again at release, so the maximum can start over. After a partial
    // lock it can only grow, because the untouched indices may still hold the old maximum.
    if (whole)
        mMaxIndex = 0;
    // Mapped for reading too: the indices written are checked at release.
    mMappedPointer = static_cast<uint8_t*>(gl.MapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_READ_WRITE));
    if (glGetError() != GL_NO_ERROR || mMappedPointer == nullptr) {
        LogErrorTo(gLogRenderer2, "OpenGLIndexBuffer::Lock: error on glMapBufferARB: %d", 1);
        mMappedPointer = nullptr;
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        return false;
    }
    // A mapping belongs to the buffer and not to the binding, so the pointer stays usable after
    // this.
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (Failed("OpenGLIndexBuffer::Lock: error on glBindBufferARB(0): %d")) {
        LogErrorTo(gLogRenderer2, "OpenGLIndexBuffer: error, could not lock");
        return false;
    }
    mLockStart = start;
    mLockEnd = start + count;
    return true;
}

void OpenGLIndexBuffer::ReleaseLock()
{
    if (mLockCount < 1)
        return;
    if (--mLockCount > 0)
        return;
    if (mBufferName <= 0 || mMappedPointer == nullptr)
        return;
    // Must run before UnmapBuffer, which ends the life of the pointer. The range is cut to the
    // buffer's bounds.
    const uint32_t* indices = reinterpret_cast<const uint32_t*>(mMappedPointer);
    for (int32_t i = std::max(mLockStart, 0); i < std::min(mLockEnd, mMaxQuantity); ++i)
        mMaxIndex = std::max(mMaxIndex, indices[i]);
    GlEntryPoints& gl = Gl();
    glGetError();
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(mBufferName));
    Failed("OpenGLIndexBuffer::ReleaseLock: error on glBindBufferARB: %d");
    gl.UnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
    Failed("OpenGLIndexBuffer::ReleaseLock: error on glUnmapBufferARB: %d");
    mMappedPointer = nullptr;
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    Failed("OpenGLIndexBuffer::ReleaseLock: error on glBindBufferARB(0): %d");
}

uint8_t* OpenGLIndexBuffer::GetPointer(int32_t start)
{
    // A start equal to mMaxQuantity is allowed and gives the end address, which must not be read.
    // Offsets count from the start of the buffer, not of the locked range: start 10 is 40 bytes
    // in.
    if (mLockCount < 1 || mMappedPointer == nullptr || start < 0 || start > mMaxQuantity)
        return nullptr;
    return mMappedPointer + static_cast<size_t>(start) * 4;
}

bool OpenGLIndexBuffer::ReleaseHWResources()
{
    if (mBufferName > 0) {
        const GLuint name = static_cast<GLuint>(mBufferName);
        if (Gl().DeleteBuffers != nullptr)
            Gl().DeleteBuffers(1, &name);
        // Makes a second call skip the deletion, as happens when the destructor follows an
        // explicit release.
        mBufferName = -1;
        Failed("OpenGLIndexBuffer::ReleaseHWResources: error on glDeleteBuffersARB: %d");
        const int32_t left = --gIndexBufferObjects;
        LogInfoTo(gLogRenderer2, "OpenGLIndexBuffer::ReleaseHWResources: VBO usage %d, '%s'", left,
                  GetName().GetText());
    }
    mMappedPointer = nullptr;
    return true;
}

bool OpenGLIndexBuffer::FitsVertexCount(int32_t vertexCount, const char* meshName)
{
    // A largest index of 99 fits 100 vertices, 100 does not. The comparison is in 64 bits because
    // mMaxIndex is unsigned and vertexCount signed.
    if (static_cast<int64_t>(mMaxIndex) < vertexCount)
        return true;
    LogNotDrawnOnce("OpenGLRenderer2::DrawElements2: indices of '%s' reach past its vertices, not drawn", meshName);
    return false;
}

void OpenGLIndexBuffer::LogNotDrawnOnce(const char* format, const char* meshName)
{
    // One flag serves every text, so the first message logged for this buffer silences later ones
    // with another format too.
    if (mNotDrawnLogged)
        return;
    mNotDrawnLogged = true;
    LogErrorTo(gLogRenderer2, format, meshName);
}

int32_t OpenGLIndexBuffer::GetMemoryUsed() const { return IndexBuffer::GetMemoryUsed() + 32; }

} // namespace Ro3
