#version 110
#include "tint.glsl"
uniform sampler2D diffuseSampler;
uniform vec4 MaterialDiffuse;
varying vec4 lighting;

void main()
{
    gl_FragColor = Tinted(texture2D(diffuseSampler, gl_TexCoord[0].xy), MaterialDiffuse * lighting);
}
