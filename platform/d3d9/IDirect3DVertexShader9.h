#pragma once
// A vertex program set on the device. The programs themselves live in the
// shader runtime on the same OpenGL context, which makes them current; while
// one is set the device leaves its fixed-function vertex state to it and
// hands each coordinate set to the program under its own index.
#include "platform/d3d9/D3d9Object.h"

#include <cstdint>

namespace Ro3 {

class IDirect3DVertexShader9 : public D3d9Object {
public:
    explicit IDirect3DVertexShader9(uint32_t program) : mProgram(program) {}

    // The runtime's program this stands for; 0 for whichever vertex program
    // the runtime makes current.
    uint32_t GetProgram() const { return mProgram; }

private:
    uint32_t mProgram;
};

} // namespace Ro3
