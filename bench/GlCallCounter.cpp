// Counts the OpenGL calls of a program that links it: every OpenGL 1.1
// function the renderer calls by name is defined here as a stub that counts
// the call and jumps on to the library's own function, and every entry point
// fetched through SDL_GL_GetProcAddress is handed out as such a stub. The
// stubs only count and jump, so they fit any signature; glGetError is counted
// on its own as well. x86-64 only, as the benchmark machine is.
#include "GlCallCounter.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

// The functions the renderer calls by name (nm -u of its library); one
// called by name but missing here is simply not counted.
#define RO3_GL_NAMED                                                                                                \
    glAlphaFunc, glBindTexture, glBlendFunc, glClear, glClearColor, glColor4f, glColorMask, glColorPointer,         \
        glCullFace, glDeleteTextures, glDepthFunc, glDepthMask, glDisable, glDisableClientState, glDrawElements,    \
        glEnable, glEnableClientState, glFinish, glFlush, glFogf, glFogfv, glFogi, glFrontFace, glFrustum,          \
        glGenTextures, glGetBooleanv, glGetFloatv, glGetIntegerv, glHint, glLightModelfv, glLightModeli, glLightf,  \
        glLightfv, glLoadIdentity, glLoadMatrixf, glMaterialf, glMaterialfv, glMatrixMode, glMultMatrixf,          \
        glNormalPointer, glOrtho, glPixelStorei, glPolygonMode, glPolygonOffset, glPopMatrix, glPushMatrix,        \
        glReadBuffer, glReadPixels, glScalef, glScissor, glShadeModel, glStencilFunc, glStencilMask, glStencilOp,  \
        glTexCoordPointer, glTexEnvf, glTexEnvfv, glTexEnvi, glTexGenfv, glTexGeni, glTexImage2D, glTexParameterf, \
        glTexParameterfv, glTexParameteri, glTexSubImage2D, glTranslatef, glVertexPointer, glViewport
#define RO3_TEXT(...) #__VA_ARGS__
#define RO3_EXPAND_TEXT(...) RO3_TEXT(__VA_ARGS__)

namespace {
constexpr int kNamedCount = 96;
constexpr int kFetchedCount = 256;
} // namespace

extern "C" {
uint64_t ro3GlCalls = 0;
uint64_t ro3GlErrorCalls = 0;
// The library's functions behind the stubs.
void* ro3GlNamed[kNamedCount] = {};
void* ro3GlFetched[kFetchedCount] = {};
void* ro3GlNamedError = nullptr;
void* ro3GlFetchedError = nullptr;
// The first fetched stub; stub i starts 16 × i bytes after it.
void ro3_gl_fetched_stubs();
void ro3_gl_fetched_error();
}

// Each stub: count, then jump through its table entry (14 bytes, padded to 16).
asm(R"(
    .text
    .set ro3_named_index, 0
    .irp name, )" RO3_EXPAND_TEXT(RO3_GL_NAMED) R"(
    .globl \name
    .type \name, @function
\name:
    lock incq ro3GlCalls(%rip)
    jmp *ro3GlNamed+8*ro3_named_index(%rip)
    .set ro3_named_index, ro3_named_index+1
    .endr
    .globl glGetError
    .type glGetError, @function
glGetError:
    lock incq ro3GlCalls(%rip)
    lock incq ro3GlErrorCalls(%rip)
    jmp *ro3GlNamedError(%rip)
    .globl ro3_gl_fetched_error
ro3_gl_fetched_error:
    lock incq ro3GlCalls(%rip)
    lock incq ro3GlErrorCalls(%rip)
    jmp *ro3GlFetchedError(%rip)
    .balign 16
    .globl ro3_gl_fetched_stubs
ro3_gl_fetched_stubs:
    .set ro3_fetched_index, 0
    .rept 256
    .balign 16
    lock incq ro3GlCalls(%rip)
    jmp *ro3GlFetched+8*ro3_fetched_index(%rip)
    .set ro3_fetched_index, ro3_fetched_index+1
    .endr
)");

namespace {

const char* const kNamed[] = {RO3_EXPAND_TEXT(RO3_GL_NAMED)};

std::mutex gLock;
std::unordered_map<std::string, void*> gHandedOut;
int gNextFetched = 0;

// The library's own function. With every named call taken by a stub here,
// the linker may leave the library out of the program's needs: it is then
// opened by name.
void* Real(const char* name)
{
    void* function = dlsym(RTLD_NEXT, name);
    if (function != nullptr)
        return function;
    static void* const library = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    return library != nullptr ? dlsym(library, name) : nullptr;
}

// Binds the named stubs before any of them runs.
struct NamedBinding {
    NamedBinding()
    {
        // The names come as one text: split it at the commas.
        std::string names = kNamed[0];
        int index = 0;
        size_t at = 0;
        while (at < names.size() && index < kNamedCount) {
            size_t end = names.find(',', at);
            if (end == std::string::npos)
                end = names.size();
            std::string name = names.substr(at, end - at);
            name.erase(0, name.find_first_not_of(" \\\n"));
            name.erase(name.find_last_not_of(" \\\n") + 1);
            ro3GlNamed[index++] = Real(name.c_str());
            at = end + 1;
        }
        ro3GlNamedError = Real("glGetError");
    }
};
const NamedBinding gNamedBinding;

} // namespace

extern "C" void* SDL_GL_GetProcAddress(const char* proc)
{
    using Fetch = void* (*)(const char*);
    static const Fetch real = reinterpret_cast<Fetch>(dlsym(RTLD_NEXT, "SDL_GL_GetProcAddress"));
    void* function = real != nullptr ? real(proc) : nullptr;
    if (function == nullptr || proc == nullptr)
        return function;
    std::lock_guard<std::mutex> guard(gLock);
    auto found = gHandedOut.find(proc);
    if (found != gHandedOut.end())
        return found->second;
    void* stub = function;
    if (std::strcmp(proc, "glGetError") == 0) {
        ro3GlFetchedError = function;
        stub = reinterpret_cast<void*>(&ro3_gl_fetched_error);
    } else if (gNextFetched < kFetchedCount) {
        ro3GlFetched[gNextFetched] = function;
        stub = reinterpret_cast<char*>(&ro3_gl_fetched_stubs) + 16 * gNextFetched;
        ++gNextFetched;
    }
    gHandedOut[proc] = stub;
    return stub;
}

namespace Ro3Bench {

uint64_t GlCalls() { return __atomic_load_n(&ro3GlCalls, __ATOMIC_RELAXED); }
uint64_t GlErrorCalls() { return __atomic_load_n(&ro3GlErrorCalls, __ATOMIC_RELAXED); }

} // namespace Ro3Bench
