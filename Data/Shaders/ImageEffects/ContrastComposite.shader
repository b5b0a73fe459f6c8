// Unsharp mask: b = "_MainTexBlurred"; d = c.rgb - b.rgb;
// rgb = c.rgb + d "_Intensity" where |d| > "_Threshhold" (per channel), else c.rgb.
Shader "Hidden/ContrastComposite" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _MainTexBlurred ("Blurred", 2D) = "black" {}
        _Intensity ("Intensity", Float) = 0.5
        _Threshhold ("Threshold", Float) = 0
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
uniform highp sampler2D _MainTexBlurred;
uniform highp float _Intensity;
uniform highp float _Threshhold;
varying highp vec2 xlv_TEXCOORD0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec3 d = c.rgb - tex2D(_MainTexBlurred, uv).rgb;
    result = vec4(c.rgb + d * _Intensity * step(vec3(_Threshhold), abs(d)), c.a);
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
uniform highp sampler2D _MainTexBlurred;
uniform highp float _Intensity;
uniform highp float _Threshhold;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec3 d = c.rgb - tex2D(_MainTexBlurred, uv).rgb;
    result = vec4(c.rgb + d * _Intensity * step(vec3(_Threshhold), abs(d)), c.a);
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
