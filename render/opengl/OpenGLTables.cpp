/*
 * Holds the constant arrays that translate small engine indices into OpenGL enums, scales and
 * texture formats. Map checks the table number, passes the index through CheckedIndex, and reads
 * the array at the position it gets back. The anisotropy and texture format tables yield positions
 * rather than OpenGL values, and AnisotropyFactor and Format use those to read a second array. The
 * only state that changes is one atomic flag per table, recording that a bad index was already
 * reported.
 */
#include "render/opengl/OpenGLTables.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>

namespace Ro3 {

namespace {

// Describes one array. kTables is indexed directly by OpenGLTables::Table, so its rows must stay
// in the order of that enum. defaultIndex is a position in values, not an OpenGL value, and must
// be below size because CheckedIndex returns it untested.
struct TableInfo {
    const char* name;
    const uint32_t* values;
    int32_t size;
    int32_t defaultIndex;
};

const uint32_t kApply[] = {GL_REPLACE, GL_DECAL, GL_MODULATE, GL_BLEND, GL_ADD, GL_COMBINE};
const uint32_t kHint[] = {GL_FASTEST, GL_NICEST};
const uint32_t kCombineFunction[] = {GL_REPLACE,  GL_MODULATE,    GL_ADD,         GL_ADD_SIGNED,
                                     GL_SUBTRACT, GL_INTERPOLATE, GL_DOT3_RGB,    GL_DOT3_RGBA};
const uint32_t kCombineSource[] = {GL_TEXTURE, GL_PRIMARY_COLOR, GL_CONSTANT, GL_PREVIOUS};
const uint32_t kCombineOperand[] = {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
const uint32_t kCombineScale[] = {1, 2, 4};
// Not interchangeable with kDestinationBlend: index 2 is GL_DST_COLOR here but GL_SRC_COLOR there.
// The extra GL_SRC_ALPHA_SATURATE at index 8 also moves the constant factors one place later than
// in the other table.
const uint32_t kSourceBlend[] = {GL_ZERO,
                                 GL_ONE,
                                 GL_DST_COLOR,
                                 GL_ONE_MINUS_DST_COLOR,
                                 GL_SRC_ALPHA,
                                 GL_ONE_MINUS_SRC_ALPHA,
                                 GL_DST_ALPHA,
                                 GL_ONE_MINUS_DST_ALPHA,
                                 GL_SRC_ALPHA_SATURATE,
                                 GL_CONSTANT_COLOR,
                                 GL_ONE_MINUS_CONSTANT_COLOR,
                                 GL_CONSTANT_ALPHA,
                                 GL_ONE_MINUS_CONSTANT_ALPHA};
const uint32_t kDestinationBlend[] = {GL_ZERO,
                                      GL_ONE,
                                      GL_SRC_COLOR,
                                      GL_ONE_MINUS_SRC_COLOR,
                                      GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_ALPHA,
                                      GL_DST_ALPHA,
                                      GL_ONE_MINUS_DST_ALPHA,
                                      GL_CONSTANT_COLOR,
                                      GL_ONE_MINUS_CONSTANT_COLOR,
                                      GL_CONSTANT_ALPHA,
                                      GL_ONE_MINUS_CONSTANT_ALPHA};
const uint32_t kCompare[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const uint32_t kStencil[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT};
const uint32_t kFrontFace[] = {GL_CCW, GL_CW};
const uint32_t kCullFace[] = {GL_FRONT, GL_BACK};
const uint32_t kFogMode[] = {GL_LINEAR, GL_EXP, GL_EXP2};
const uint32_t kFogHint[] = {GL_FASTEST, GL_NICEST};
const uint32_t kShade[] = {GL_FLAT, GL_SMOOTH};
const uint32_t kPrimitive[] = {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_LINE_LOOP, GL_TRIANGLES};
const uint32_t kWrap[] = {GL_CLAMP, GL_REPEAT, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_EDGE};
const uint32_t kMagFilter[] = {GL_NEAREST, GL_LINEAR};
// Indices 5 and 6 both give trilinear filtering. The amount of anisotropy is a separate texture
// parameter, so it cannot be expressed here.
const uint32_t kMinFilter[] = {GL_NEAREST,
                               GL_LINEAR,
                               GL_NEAREST_MIPMAP_NEAREST,
                               GL_NEAREST_MIPMAP_LINEAR,
                               GL_LINEAR_MIPMAP_NEAREST,
                               GL_LINEAR_MIPMAP_LINEAR,
                               GL_LINEAR_MIPMAP_LINEAR};
// Positions in the kFactors array of AnisotropyFactor, so no value here may exceed 2.
const uint32_t kAnisotropy[] = {0, 1, 2};

// The format arguments of glTexImage2D: internalFormat says how the texture is stored, while
// pixelFormat and pixelType describe the bytes handed in.
struct FormatRow {
    int32_t internalFormat;
    uint32_t pixelFormat;
    uint32_t pixelType;
};
const FormatRow kFormats[] = {
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA, GL_UNSIGNED_BYTE},
    // Halves go in as halves into float storage: read as shorts into an
    // unsized format their bits would be taken for integers.
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {4, GL_RGBA, GL_FLOAT},
    {GL_LUMINANCE_ALPHA16F_ARB, GL_LUMINANCE_ALPHA, GL_HALF_FLOAT},
    {2, GL_LUMINANCE_ALPHA, GL_FLOAT},
    {1, GL_RED, GL_FLOAT},
};
// Each entry equals its own position, so Map returns a checked row number for kFormats. A row
// added there needs an entry here too, or its index falls back to row 1.
const uint32_t kFormatIndices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// Takes the array by reference so that N, and with it the range check, follows the array when
// entries are added or removed.
template <size_t N>
constexpr TableInfo Info(const char* name, const uint32_t (&values)[N], int32_t defaultIndex)
{
    return {name, values, static_cast<int32_t>(N), defaultIndex};
}

// Defaults: what draws something sensible rather than nothing.
const TableInfo kTables[OpenGLTables::TABLE_COUNT] = {
    Info("apply mode", kApply, 2),
    Info("correction hint", kHint, 1),
    Info("combine function", kCombineFunction, 1),
    Info("combine source", kCombineSource, 0),
    Info("combine operand", kCombineOperand, 0),
    Info("combine scale", kCombineScale, 0),
    Info("source blend", kSourceBlend, 1),
    Info("destination blend", kDestinationBlend, 0),
    Info("compare function", kCompare, 3),
    Info("stencil operation", kStencil, 0),
    Info("front face", kFrontFace, 0),
    Info("cull face", kCullFace, 1),
    Info("fog mode", kFogMode, 0),
    Info("fog hint", kFogHint, 0),
    Info("shade model", kShade, 1),
    Info("primitive type", kPrimitive, 4),
    Info("wrap mode", kWrap, 1),
    Info("magnification filter", kMagFilter, 1),
    Info("minification filter", kMinFilter, 1),
    Info("anisotropy level", kAnisotropy, 1),
    Info("texture format", kFormatIndices, 1),
};

// Static storage starts these flags as false. They are atomic so that threads may look up values
// at the same time.
std::atomic<bool> gLogged[OpenGLTables::TABLE_COUNT];

// Returns index unchanged if it lies in the table, otherwise the table's default position. The
// table number itself is not tested, so callers must have checked it.
int32_t CheckedIndex(int32_t table, int32_t index)
{
    const TableInfo& info = kTables[table];
    if (index >= 0 && index < info.size)
        return index;
    // exchange sets the flag and returns its old value in one step, so if two threads meet a bad
    // index together, only one of them logs it.
    if (!gLogged[table].exchange(true))
        LogErrorTo(gLogRenderer, "OpenGLRenderer: %s %d is outside its table, using the default", info.name, index);
    return info.defaultIndex;
}

} // namespace

// An unknown table gives 0, which callers cannot tell from a real entry, since GL_ZERO and
// GL_POINTS are 0 as well.
uint32_t OpenGLTables::Map(int32_t table, int32_t index)
{
    if (table < 0 || table >= TABLE_COUNT)
        return 0;
    return kTables[table].values[CheckedIndex(table, index)];
}

int32_t OpenGLTables::GetSize(int32_t table)
{
    return table >= 0 && table < TABLE_COUNT ? kTables[table].size : 0;
}

// Gives the value stored at the default position, not the position: for the compare table,
// position 3 gives GL_LEQUAL. For the texture format table the value is itself a row number, 1.
uint32_t OpenGLTables::GetDefault(int32_t table)
{
    return table >= 0 && table < TABLE_COUNT ? kTables[table].values[kTables[table].defaultIndex] : 0;
}

const char* OpenGLTables::GetName(int32_t table)
{
    return table >= 0 && table < TABLE_COUNT ? kTables[table].name : "";
}

// A level outside the table becomes position 1, so level 7 gives 0.5. The lookup through Map is
// what keeps the read of kFactors within its three entries.
float OpenGLTables::AnisotropyFactor(int32_t level)
{
    static const float kFactors[] = {0.2f, 0.5f, 1.0f};
    return kFactors[Map(ANISOTROPY, level)];
}

// An unknown image format becomes row 1, which is plain RGBA with 8 bits per channel.
OpenGLTables::TextureFormat OpenGLTables::Format(int32_t imageFormat)
{
    const FormatRow& row = kFormats[Map(TEXTURE_FORMAT, imageFormat)];
    return {row.internalFormat, row.pixelFormat, row.pixelType};
}

bool OpenGLTables::HasLogged(int32_t table)
{
    return table >= 0 && table < TABLE_COUNT && gLogged[table].load();
}

// Clears the flags one at a time, so a lookup on another thread may set one again before the loop
// ends.
void OpenGLTables::ResetLogged()
{
    for (std::atomic<bool>& logged : gLogged)
        logged = false;
}

} // namespace Ro3
