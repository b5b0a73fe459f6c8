// Crease shading: hi = "_HrDepthTex".r, lo = "_LrDepthTex".r (the blurred
// depth); rgb = c.rgb (1 - clamp((hi - lo) "_Intensity" 100, 0, 1)): darker
// where a pixel lies behind its surroundings.
Shader "Hidden/CreaseApply" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _HrDepthTex ("Depth", 2D) = "black" {}
        _LrDepthTex ("Blurred depth", 2D) = "black" {}
        _Intensity ("Intensity", Float) = 0.5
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
uniform highp sampler2D _HrDepthTex;
uniform highp sampler2D _LrDepthTex;
uniform highp float _Intensity;
varying highp vec2 xlv_TEXCOORD0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float crease = clamp((tex2D(_HrDepthTex, uv).r - tex2D(_LrDepthTex, uv).r) * _Intensity * 100.0, 0.0, 1.0);
    result = vec4(c.rgb * (1.0 - crease), c.a);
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
uniform highp sampler2D _HrDepthTex;
uniform highp sampler2D _LrDepthTex;
uniform highp float _Intensity;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float crease = clamp((tex2D(_HrDepthTex, uv).r - tex2D(_LrDepthTex, uv).r) * _Intensity * 100.0, 0.0, 1.0);
    result = vec4(c.rgb * (1.0 - crease), c.a);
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
