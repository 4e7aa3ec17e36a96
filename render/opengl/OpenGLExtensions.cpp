/*
 * Finds out which OpenGL versions and extensions the context offers, fills the shared entry-point
 * table and keeps a status and a found count per record. A load parses the version, lets the table
 * load its own shader entries, clears the renderer's slots and then walks the records in index
 * order, core before extensions. The results stay in file-level arrays that the getters read.
 * Status 0 means not loaded yet, 1 absent or incomplete, 2 complete. A current context is needed
 * for real addresses.
 */
#include "render/opengl/OpenGLExtensions.h"

#include "platform/gl/GlEntryPoints.h"
#include "platform/gl/GlInfo.h"

#include <SDL.h>

#include <vector>

namespace Ro3 {

namespace {

constexpr uint32_t kGlVersion = 0x1F02;

// One entry point of a record: its name and, when the renderer calls it, the
// table slot it fills (an extension's slot is filled only while the core
// record left it empty).
struct EntryPoint {
    const char* name;
    // Null for an entry that is only looked up and counted. The untyped pointer lets functions of
    // different signatures share one list.
    void** slot;
};

// Either a core record, tested by version, or an extension record, tested by name; a null
// extension selects the version test.
struct Record {
    int32_t major;      // core records: the version that brings it; 0 for extensions
    int32_t minor;
    const char* extension; // extension records: the name in the extension string
    std::vector<EntryPoint> entries;
    bool shaderTable;   // the shared table's own loader fetches its core entries
};

int32_t gStatus[OpenGLExtensions::GL_RECORD_COUNT] = {};
int32_t gFound[OpenGLExtensions::GL_RECORD_COUNT] = {};
// Filled from the caller's flags in LoadWGLExtensions, not by looking up entry points.
int32_t gWglStatus[OpenGLExtensions::WGL_RECORD_COUNT] = {};

// Views a typed function pointer as a void* slot. This relies on both having the same size and
// form, as they do on platforms that hand out function addresses as void*.
template <typename Function>
void** Slot(Function& function)
{
    return reinterpret_cast<void**>(&function);
}

// The slots point into t, so the list must not outlive that table. Records are placed by enum
// value, so the order of these statements does not matter, but each enum value needs one: a
// forgotten record would stay at version 0.0 with no entries and be reported as complete.
std::vector<Record> BuildRecords(GlEntryPoints& t)
{
    std::vector<Record> records(OpenGLExtensions::GL_RECORD_COUNT);
    // With no entries to find, 0 of 0 counts as complete as soon as the version is high enough.
    records[OpenGLExtensions::OPENGL_1_1] = {1, 1, nullptr, {}, false};
    records[OpenGLExtensions::OPENGL_1_2] = {
        1, 2, nullptr,
        {{"glBlendColor", nullptr}, {"glBlendEquation", nullptr}, {"glDrawRangeElements", nullptr},
         {"glTexImage3D", nullptr}, {"glTexSubImage3D", nullptr}, {"glCopyTexSubImage3D", nullptr}},
        false};
    records[OpenGLExtensions::OPENGL_1_3] = {
        1, 3, nullptr,
        {{"glActiveTexture", Slot(t.ActiveTexture)}, {"glClientActiveTexture", Slot(t.ClientActiveTexture)},
         {"glCompressedTexImage2D", Slot(t.CompressedTexImage2D)}, {"glMultiTexCoord4f", nullptr},
         {"glLoadTransposeMatrixf", nullptr}, {"glSampleCoverage", nullptr}},
        false};
    records[OpenGLExtensions::OPENGL_1_4] = {
        1, 4, nullptr,
        {{"glBlendFuncSeparate", nullptr}, {"glMultiDrawArrays", nullptr}, {"glPointParameterf", nullptr},
         {"glWindowPos2f", nullptr}, {"glFogCoordf", nullptr}, {"glSecondaryColor3f", nullptr}},
        false};
    // The query functions fill slots. The buffer functions are only counted, since their slots
    // belong to the shared table's own loader or to the ARB_vertex_buffer_object record.
    records[OpenGLExtensions::OPENGL_1_5] = {
        1, 5, nullptr,
        {{"glGenQueries", Slot(t.GenQueries)}, {"glDeleteQueries", Slot(t.DeleteQueries)},
         {"glBeginQuery", Slot(t.BeginQuery)}, {"glEndQuery", Slot(t.EndQuery)},
         {"glGetQueryObjectiv", Slot(t.GetQueryObjectiv)}, {"glGetQueryObjectuiv", Slot(t.GetQueryObjectuiv)},
         {"glBindBuffer", nullptr}, {"glBufferData", nullptr}, {"glGenBuffers", nullptr},
         {"glDeleteBuffers", nullptr}, {"glMapBuffer", nullptr}, {"glUnmapBuffer", nullptr}},
        false};
    // Has no entries of its own; the flag sends it to the shared table's result instead.
    records[OpenGLExtensions::OPENGL_2_0] = {2, 0, nullptr, {}, true};
    // Shares its slots with the 1.3 record, so these addresses are stored only where that record
    // or the table's loader found none.
    records[OpenGLExtensions::ARB_MULTITEXTURE] = {
        0, 0, "GL_ARB_multitexture",
        {{"glActiveTextureARB", Slot(t.ActiveTexture)}, {"glClientActiveTextureARB", Slot(t.ClientActiveTexture)}},
        false};
    records[OpenGLExtensions::ARB_TEXTURE_ENV_ADD] = {0, 0, "GL_ARB_texture_env_add", {}, false};
    records[OpenGLExtensions::ARB_VERTEX_PROGRAM] = {
        0, 0, "GL_ARB_vertex_program",
        {{"glVertexAttribPointerARB", Slot(t.VertexAttribPointer)},
         {"glEnableVertexAttribArrayARB", Slot(t.EnableVertexAttribArray)},
         {"glDisableVertexAttribArrayARB", Slot(t.DisableVertexAttribArray)}},
        false};
    records[OpenGLExtensions::ARB_VERTEX_BUFFER_OBJECT] = {
        0, 0, "GL_ARB_vertex_buffer_object",
        {{"glBindBufferARB", Slot(t.BindBuffer)}, {"glDeleteBuffersARB", Slot(t.DeleteBuffers)},
         {"glGenBuffersARB", Slot(t.GenBuffers)}, {"glBufferDataARB", Slot(t.BufferData)},
         {"glBufferSubDataARB", Slot(t.BufferSubData)}, {"glMapBufferARB", Slot(t.MapBuffer)},
         {"glUnmapBufferARB", Slot(t.UnmapBuffer)}},
        false};
    records[OpenGLExtensions::ARB_OCCLUSION_QUERY] = {
        0, 0, "GL_ARB_occlusion_query",
        {{"glGenQueriesARB", Slot(t.GenQueries)}, {"glDeleteQueriesARB", Slot(t.DeleteQueries)},
         {"glBeginQueryARB", Slot(t.BeginQuery)}, {"glEndQueryARB", Slot(t.EndQuery)},
         {"glGetQueryObjectivARB", Slot(t.GetQueryObjectiv)}, {"glGetQueryObjectuivARB", Slot(t.GetQueryObjectuiv)}},
        false};
    records[OpenGLExtensions::ARB_TEXTURE_NON_POWER_OF_TWO] = {0, 0, "GL_ARB_texture_non_power_of_two", {}, false};
    // No core record lists these slots, so this extension is the only record that fills them.
    records[OpenGLExtensions::EXT_FRAMEBUFFER_OBJECT] = {
        0, 0, "GL_EXT_framebuffer_object",
        {{"glIsRenderbufferEXT", Slot(t.IsRenderbuffer)},
         {"glBindRenderbufferEXT", Slot(t.BindRenderbuffer)},
         {"glDeleteRenderbuffersEXT", Slot(t.DeleteRenderbuffers)},
         {"glGenRenderbuffersEXT", Slot(t.GenRenderbuffers)},
         {"glRenderbufferStorageEXT", Slot(t.RenderbufferStorage)},
         {"glGetRenderbufferParameterivEXT", Slot(t.GetRenderbufferParameteriv)},
         {"glIsFramebufferEXT", Slot(t.IsFramebuffer)},
         {"glBindFramebufferEXT", Slot(t.BindFramebuffer)},
         {"glDeleteFramebuffersEXT", Slot(t.DeleteFramebuffers)},
         {"glGenFramebuffersEXT", Slot(t.GenFramebuffers)},
         {"glCheckFramebufferStatusEXT", Slot(t.CheckFramebufferStatus)},
         {"glFramebufferTexture1DEXT", Slot(t.FramebufferTexture1D)},
         {"glFramebufferTexture2DEXT", Slot(t.FramebufferTexture2D)},
         {"glFramebufferTexture3DEXT", Slot(t.FramebufferTexture3D)},
         {"glFramebufferRenderbufferEXT", Slot(t.FramebufferRenderbuffer)},
         {"glGetFramebufferAttachmentParameterivEXT", Slot(t.GetFramebufferAttachmentParameteriv)},
         {"glGenerateMipmapEXT", Slot(t.GenerateMipmap)}},
        false};
    return records;
}

// The renderer's own slots of the shared table (the shader runtime's own
// entries are its loader's).
void ClearRendererSlots(GlEntryPoints& t)
{
    // The table is shared and a slot is filled only while it is null, so addresses from an earlier
    // load would otherwise survive into a new context. A slot added to the records that the
    // table's own loader does not reset has to be cleared here too.
    t.ClientActiveTexture = nullptr;
    t.CompressedTexImage2D = nullptr;
    t.GenQueries = nullptr;
    t.DeleteQueries = nullptr;
    t.BeginQuery = nullptr;
    t.EndQuery = nullptr;
    t.GetQueryObjectiv = nullptr;
    t.GetQueryObjectuiv = nullptr;
    t.IsRenderbuffer = nullptr;
    t.BindRenderbuffer = nullptr;
    t.DeleteRenderbuffers = nullptr;
    t.GenRenderbuffers = nullptr;
    t.RenderbufferStorage = nullptr;
    t.GetRenderbufferParameteriv = nullptr;
    t.IsFramebuffer = nullptr;
    t.BindFramebuffer = nullptr;
    t.DeleteFramebuffers = nullptr;
    t.GenFramebuffers = nullptr;
    t.CheckFramebufferStatus = nullptr;
    t.FramebufferTexture1D = nullptr;
    t.FramebufferTexture2D = nullptr;
    t.FramebufferTexture3D = nullptr;
    t.FramebufferRenderbuffer = nullptr;
    t.GetFramebufferAttachmentParameteriv = nullptr;
    t.GenerateMipmap = nullptr;
}

} // namespace

void OpenGLExtensions::ParseVersion(const std::string& version, int32_t& major, int32_t& minor)
{
    // Zeroed first so that both outputs are defined whatever the parser makes of the text.
    major = 0;
    minor = 0;
    GlInfo::ParseVersion(version.c_str(), major, minor);
}

void OpenGLExtensions::LoadGLExtensions()
{
    // Without a context the same pass still runs, with an empty resolver: lookups give null and
    // the renderer's slots end up cleared.
    if (SDL_GL_GetCurrentContext() == nullptr) {
        LoadGLExtensions("", "", Resolver());
        return;
    }
    LoadGLExtensions(GlInfo::GetString(kGlVersion), GlInfo::GetExtensions(), Resolver(GlInfo::GetProcAddress));
}

void OpenGLExtensions::LoadGLExtensions(const std::string& version, const std::string& extensions,
                                        const Resolver& resolver)
{
    GlEntryPoints& table = GlEntryPoints::Shared();
    int32_t major = 0;
    int32_t minor = 0;
    ParseVersion(version, major, minor);
    // Answers null for an empty resolver instead of calling it.
    const auto resolve = [&resolver](const char* name) -> void* { return resolver ? resolver(name) : nullptr; };

    // The shared table's own entries (shader objects, attributes, buffers and
    // the active unit) come with 2.0; the rest of the renderer's slots start
    // empty and fill from the records below.
    const bool shaders = major >= 2;
    // Must run before the record loop, so that an extension's address goes only into a slot this
    // load left empty.
    const bool complete = table.Load(shaders, [&resolve](const char* name) { return resolve(name); });
    ClearRendererSlots(table);
    // One missing 2.0 entry leaves the shared table empty; the older records
    // below still fill what they can.

    std::vector<Record> records = BuildRecords(table);
    for (int32_t index = 0; index < GL_RECORD_COUNT; ++index) {
        Record& record = records[index];
        gFound[index] = 0;
        bool present;
        if (record.extension != nullptr)
            present = GlInfo::ListsExtension(extensions, record.extension);
        else
            present = major > record.major || (major == record.major && minor >= record.minor);
        if (!present) {
            gStatus[index] = 1;
            continue;
        }
        if (record.shaderTable) {
            // All or nothing: either the full number of the table's names is reported, or 0.
            gFound[index] = complete ? GetEntryPointCount(index) : 0;
            gStatus[index] = complete ? 2 : 1;
            continue;
        }
        int32_t found = 0;
        // Every name is resolved and counted, also when it has no slot or its slot is already
        // filled. With five of the six occlusion query functions found, the count is 5 and the
        // status 1, yet the addresses found stay in the table.
        for (const EntryPoint& entry : record.entries) {
            void* address = resolve(entry.name);
            if (address != nullptr)
                ++found;
            // Core records run first, so an extension's address only stands in
            // for a core one that is missing.
            if (entry.slot != nullptr && *entry.slot == nullptr)
                *entry.slot = address;
        }
        gFound[index] = found;
        gStatus[index] = found == static_cast<int32_t>(record.entries.size()) ? 2 : 1;
    }
}

void OpenGLExtensions::LoadWGLExtensions(bool multisample, bool swapControl)
{
    // The caller has already determined these two features, so the flags become 2 or 1 directly.
    // The pixel format record is set to 2 on each call.
    gWglStatus[WGL_ARB_MULTISAMPLE] = multisample ? 2 : 1;
    gWglStatus[WGL_ARB_PIXEL_FORMAT] = 2;
    gWglStatus[WGL_EXT_SWAP_CONTROL] = swapControl ? 2 : 1;
}

int32_t OpenGLExtensions::GetStatus(int32_t record)
{
    // A record out of range answers 0, the same as one that has not been loaded yet.
    return record >= 0 && record < GL_RECORD_COUNT ? gStatus[record] : 0;
}

int32_t OpenGLExtensions::GetFoundCount(int32_t record)
{
    return record >= 0 && record < GL_RECORD_COUNT ? gFound[record] : 0;
}

int32_t OpenGLExtensions::GetWglStatus(int32_t record)
{
    return record >= 0 && record < WGL_RECORD_COUNT ? gWglStatus[record] : 0;
}

int32_t OpenGLExtensions::GetEntryPointCount(int32_t record)
{
    if (record < 0 || record >= GL_RECORD_COUNT)
        return 0;
    // Building the records needs a table to point at; a local one keeps the shared table out of
    // it, and only the entry counts are read.
    GlEntryPoints scratch;
    const std::vector<Record> records = BuildRecords(scratch);
    if (records[record].shaderTable) {
        int32_t count = 0;
        // The name list ends with a null pointer, so it is counted by walking it.
        for (const char* const* name = GlEntryPoints::GetNames(); *name != nullptr; ++name)
            ++count;
        return count;
    }
    return static_cast<int32_t>(records[record].entries.size());
}

void OpenGLExtensions::Reset()
{
    // Returns the statuses and counts to the not-loaded state but leaves the addresses in the
    // shared table as they are.
    for (int32_t& status : gStatus)
        status = 0;
    for (int32_t& found : gFound)
        found = 0;
    for (int32_t& status : gWglStatus)
        status = 0;
}

} // namespace Ro3
