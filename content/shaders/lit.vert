#version 110
// Uniforms named like automatic semantics are filled by the renderer.
uniform mat4 WORLD;
uniform mat4 WORLDVIEWPROJECTION;
uniform vec4 LIGHTDIR0;
varying vec4 lighting;

void main()
{
    vec3 normal = normalize((WORLD * vec4(gl_Normal, 0.0)).xyz);
    lighting = vec4(vec3(max(dot(normal, -LIGHTDIR0.xyz), 0.0)), 1.0);
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = WORLDVIEWPROJECTION * gl_Vertex;
}
