// Ghost flares: the sum of four mirrored taps, tap k at 0.5 + (uv - 0.5) s_k
// with s = (-0.85, -1.45, -2.55, -4.15), times "_FlareColorA" ... "_FlareColorD".
Shader "Hidden/BloomGhosts" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _FlareColorA ("Ghost A", Color) = (1, 1, 1, 1)
        _FlareColorB ("Ghost B", Color) = (1, 1, 1, 1)
        _FlareColorC ("Ghost C", Color) = (1, 1, 1, 1)
        _FlareColorD ("Ghost D", Color) = (1, 1, 1, 1)
    }
    SubShader {
        Pass {
            ZTest Always ZWrite Off Cull Off
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying highp vec2 xlv_TEXCOORD0;
void main ()
{
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision highp float;
#define tex2D texture2D
uniform highp sampler2D _MainTex;
uniform highp vec4 _FlareColorA;
uniform highp vec4 _FlareColorB;
uniform highp vec4 _FlareColorC;
uniform highp vec4 _FlareColorD;
varying highp vec2 xlv_TEXCOORD0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 d = uv - 0.5;
    result = tex2D(_MainTex, 0.5 + d * -0.85) * _FlareColorA + tex2D(_MainTex, 0.5 + d * -1.45) * _FlareColorB +
        tex2D(_MainTex, 0.5 + d * -2.55) * _FlareColorC + tex2D(_MainTex, 0.5 + d * -4.15) * _FlareColorD;
    gl_FragData[0] = result;
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 xlv_TEXCOORD0;
void main ()
{
    xlv_TEXCOORD0 = in_TEXCOORD0.xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
#define tex2D texture
uniform highp sampler2D _MainTex;
uniform highp vec4 _FlareColorA;
uniform highp vec4 _FlareColorB;
uniform highp vec4 _FlareColorC;
uniform highp vec4 _FlareColorD;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 d = uv - 0.5;
    result = tex2D(_MainTex, 0.5 + d * -0.85) * _FlareColorA + tex2D(_MainTex, 0.5 + d * -1.45) * _FlareColorB +
        tex2D(_MainTex, 0.5 + d * -2.55) * _FlareColorC + tex2D(_MainTex, 0.5 + d * -4.15) * _FlareColorD;
    SV_Target0 = result;
}
#endif
"
                }
            }
            Program "fp" {
                SubProgram "gles " { }
                SubProgram "gles3 " { }
            }
        }
    }
    Fallback Off
}
