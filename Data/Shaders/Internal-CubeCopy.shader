// One face of a cube map copied from a level of another: each pixel reads
// "_MainTex" in the direction its face quad gives it, at level "_Level"
// (a fraction blends two levels when the filtering is trilinear). No depth
// test or writes, both faces.
Shader "Hidden/CubeCopy" {
    Properties { _MainTex ("Cube", Cube) = "" {} _Level ("Level", Float) = 0 }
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
uniform highp samplerCube _MainTex;
uniform highp float _Level;
in highp vec3 vs_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    SV_Target0 = textureLod(_MainTex, vs_TEXCOORD0, _Level);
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
