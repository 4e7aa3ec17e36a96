#pragma once
// The OpenGL enumerations past version 1.1 that the device's files pass to the
// entry points of D3d9GlCalls; SDL_opengl.h does not declare them on every
// system, so the layer names them itself.
#include <SDL_opengl.h>

namespace Ro3 {

inline constexpr GLenum GlTextureMaxAnisotropy = 0x84FE;
inline constexpr GLenum GlFramebuffer = 0x8D40;
inline constexpr GLenum GlColorSum = 0x8458;
inline constexpr GLenum GlArrayBuffer = 0x8892;
inline constexpr GLenum GlElementArrayBuffer = 0x8893;
inline constexpr GLenum GlSecondaryColorArray = 0x845E;
inline constexpr GLenum GlRenderbuffer = 0x8D41;
inline constexpr GLenum GlColorAttachment0 = 0x8CE0;
inline constexpr GLenum GlDepthAttachment = 0x8D00;
inline constexpr GLenum GlStencilAttachment = 0x8D20;
inline constexpr GLenum GlFramebufferComplete = 0x8CD5;
inline constexpr GLenum GlDepth24Stencil8 = 0x88F0;
inline constexpr GLenum GlDepthComponent16 = 0x81A5;

} // namespace Ro3
