#version 110
#include "tint.glsl"
uniform sampler2D diffuseSampler;
uniform vec4 tint;
varying vec2 texCoord;

void main()
{
    gl_FragColor = Tinted(texture2D(diffuseSampler, texCoord), tint);
}
