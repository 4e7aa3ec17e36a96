#pragma once
// The fixed tables that turn the engine's state and texture words into
// OpenGL values. Every lookup is range-checked: a word outside its table
// (from a damaged or hostile file) logs once per table and takes the
// table's default instead of reading past it.
#include <cstdint>

namespace Ro3 {

class OpenGLTables {
public:
    enum Table : int32_t {
        APPLY_MODE = 0,
        CORRECTION_HINT,
        COMBINE_FUNCTION,
        COMBINE_SOURCE,
        COMBINE_OPERAND,
        COMBINE_SCALE,
        SOURCE_BLEND,
        DESTINATION_BLEND,
        COMPARE,
        STENCIL_OPERATION,
        FRONT_FACE,
        CULL_FACE,
        FOG_MODE,
        FOG_HINT,
        SHADE_MODEL,
        PRIMITIVE,
        WRAP,
        MAG_FILTER,
        MIN_FILTER,
        ANISOTROPY,
        TEXTURE_FORMAT,
        TABLE_COUNT
    };

    // The OpenGL value of the word in the table (the scale table answers 1, 2
    // or 4; the anisotropy table is in Factor).
    static uint32_t Map(int32_t table, int32_t index);
    // The table's entry count and its default entry.
    static int32_t GetSize(int32_t table);
    static uint32_t GetDefault(int32_t table);
    static const char* GetName(int32_t table);
    // 0.2, 0.5, 1.0 for the three anisotropy levels.
    static float AnisotropyFactor(int32_t level);

    // Internal format, pixel format and pixel type of an image format.
    struct TextureFormat {
        int32_t internalFormat;
        uint32_t pixelFormat;
        uint32_t pixelType;
    };
    static TextureFormat Format(int32_t imageFormat);

    // For tests: whether the table already logged an index outside it.
    static bool HasLogged(int32_t table);
    static void ResetLogged();
};

} // namespace Ro3
