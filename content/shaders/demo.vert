#version 110
uniform mat4 worldViewProjection;
varying vec2 texCoord;

void main()
{
    texCoord = gl_MultiTexCoord0.xy;
    gl_Position = worldViewProjection * gl_Vertex;
}
