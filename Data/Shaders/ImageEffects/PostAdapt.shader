// The post-processor's luminance adaptation, one pass into a 1 x 1 target:
// with p = "_MainTex".r (the previous adapted value) and l =
// dot("_CurrentLumTex".rgb, (0.299, 0.587, 0.114)) (this frame's measure), the
// result is p + (l - p) x "_Rate" in every channel.
Shader "Hidden/Game/Effects/PostAdapt" {
    Properties {
        _MainTex ("Source", 2D) = "white" {}
        _CurrentLumTex ("Measured luminance", 2D) = "black" {}
        _Rate ("Rate", Float) = 0.05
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
uniform sampler2D _CurrentLumTex;
uniform highp float _Rate;
varying highp vec2 uv;
void main ()
{
    highp float p = texture2D(_MainTex, vec2(0.5, 0.5)).r;
    highp float l = dot(texture2D(_CurrentLumTex, vec2(0.5, 0.5)).rgb, vec3(0.299, 0.587, 0.114));
    gl_FragData[0] = vec4(vec3(p + (l - p) * _Rate), 1.0);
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
uniform highp sampler2D _CurrentLumTex;
uniform highp float _Rate;
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp float p = texture(_MainTex, vec2(0.5, 0.5)).r;
    highp float l = dot(texture(_CurrentLumTex, vec2(0.5, 0.5)).rgb, vec3(0.299, 0.587, 0.114));
    SV_Target0 = vec4(vec3(p + (l - p) * _Rate), 1.0);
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
