// Colour correction by a ramp, one pass: each channel x of "_MainTex" becomes
// the same channel of "_RampTex" at (x, 0.5); alpha is the source's.
Shader "Hidden/Game/Effects/ColorCorrectionRamp" {
    Properties {
        _MainTex ("Source", 2D) = "white" {}
        _RampTex ("Ramp", 2D) = "grey" {}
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
uniform highp vec4 _MainTex_ST;
varying highp vec2 uv;
void main ()
{
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _RampTex;
varying highp vec2 uv;
void main ()
{
    highp vec4 c = texture2D(_MainTex, uv);
    gl_FragData[0] = vec4(texture2D(_RampTex, vec2(c.r, 0.5)).r, texture2D(_RampTex, vec2(c.g, 0.5)).g,
        texture2D(_RampTex, vec2(c.b, 0.5)).b, c.a);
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
uniform highp vec4 _MainTex_ST;
out highp vec2 uv;
void main ()
{
    uv = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp sampler2D _MainTex;
uniform highp sampler2D _RampTex;
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec4 c = texture(_MainTex, uv);
    SV_Target0 = vec4(texture(_RampTex, vec2(c.r, 0.5)).r, texture(_RampTex, vec2(c.g, 0.5)).g,
        texture(_RampTex, vec2(c.b, 0.5)).b, c.a);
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
