// One face of a blend of two cube maps: "_TexA" and "_TexB" read in the
// pixel's direction at level "_Level", mixed by "_value" (0 all A, 1 all B).
// No depth test or writes, both faces.
Shader "Hidden/CubeBlend" {
    Properties {
        _TexA ("Cube A", Cube) = "" {}
        _TexB ("Cube B", Cube) = "" {}
        _value ("Blend", Float) = 0.5
        _Level ("Level", Float) = 0
    }
    SubShader {
        Pass {
            ZTest Always ZWrite Off Cull Off
            Program "vp" {
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec3 vs_TEXCOORD0;
void main ()
{
    vs_TEXCOORD0 = in_TEXCOORD0.xyz;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp samplerCube _TexA;
uniform highp samplerCube _TexB;
uniform highp float _value;
uniform highp float _Level;
in highp vec3 vs_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec4 a = textureLod(_TexA, vs_TEXCOORD0, _Level);
    highp vec4 b = textureLod(_TexB, vs_TEXCOORD0, _Level);
    SV_Target0 = mix(a, b, _value);
}
#endif
"
                }
            }
            Program "fp" {
                SubProgram "gles3 " { }
            }
        }
    }
    Fallback Off
}
