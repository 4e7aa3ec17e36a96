#pragma once
// A pixel program set on the device. The programs themselves live in the
// shader runtime on the same OpenGL context, which binds their textures to
// the units it picks; while one is set the device binds none of its stages'
// textures and sets up no combiner.
#include "platform/d3d9/D3d9Object.h"

#include <cstdint>

namespace Ro3 {

class IDirect3DPixelShader9 : public D3d9Object {
public:
    explicit IDirect3DPixelShader9(uint32_t program) : mProgram(program) {}

    // The runtime's program this stands for; 0 for whichever pixel program
    // the runtime makes current.
    uint32_t GetProgram() const { return mProgram; }

private:
    uint32_t mProgram;
};

} // namespace Ro3
