// The grayscale effect, one pass: with Y = dot(rgb, (0.299, 0.587, 0.114)) of
// "_MainTex", the colour is "_RampTex" at (Y + "_RampOffset", 0.5); alpha is
// the source's.
Shader "Hidden/Game/Effects/Grayscale" {
    Properties {
        _MainTex ("Source", 2D) = "white" {}
        _RampTex ("Ramp", 2D) = "grey" {}
        _RampOffset ("Ramp offset", Float) = 0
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
uniform highp float _RampOffset;
varying highp vec2 uv;
void main ()
{
    highp vec4 c = texture2D(_MainTex, uv);
    highp float y = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragData[0] = vec4(texture2D(_RampTex, vec2(y + _RampOffset, 0.5)).rgb, c.a);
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
uniform highp float _RampOffset;
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec4 c = texture(_MainTex, uv);
    highp float y = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    SV_Target0 = vec4(texture(_RampTex, vec2(y + _RampOffset, 0.5)).rgb, c.a);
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
