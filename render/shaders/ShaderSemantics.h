#pragma once
// The semantics the renderer fills by itself before a draw. A parameter's
// semantic index is the position of its semantic (or, for programs, its name)
// in this table; texts compare exactly.
#include <cstdint>

namespace Ro3 {

constexpr int32_t kShaderSemanticCount = 52;

// The index of the text in the table, or -1.
int32_t FindShaderSemantic(const char* text);
// The text at index, or null outside the table.
const char* GetShaderSemanticName(int32_t index);

} // namespace Ro3
