// The contrast stretch's adaptation into the next 1 x 1 texture: with p =
// "_MainTex" (the previous range, low in red, high in green), m = "_CurTex"
// (this frame's measured range) and "_AdaptParams" = (rate, lower limit, upper
// limit, 0), the target range is (min(m.r, lower), max(m.g, upper)) and the
// result p + (target - p) x rate.
Shader "Hidden/Game/Effects/ContrastAdapt" {
    Properties {
        _MainTex ("Source", 2D) = "white" {}
        _CurTex ("Measured range", 2D) = "black" {}
        _AdaptParams ("Rate and limits", Vector) = (0.02, 0.2, 0.6, 0)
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
uniform sampler2D _CurTex;
uniform highp vec4 _AdaptParams;
varying highp vec2 uv;
void main ()
{
    highp vec2 p = texture2D(_MainTex, vec2(0.5, 0.5)).rg;
    highp vec2 m = texture2D(_CurTex, vec2(0.5, 0.5)).rg;
    highp vec2 t = vec2(min(m.x, _AdaptParams.y), max(m.y, _AdaptParams.z));
    gl_FragData[0] = vec4(p + (t - p) * _AdaptParams.x, 0.0, 1.0);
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
uniform highp sampler2D _CurTex;
uniform highp vec4 _AdaptParams;
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec2 p = texture(_MainTex, vec2(0.5, 0.5)).rg;
    highp vec2 m = texture(_CurTex, vec2(0.5, 0.5)).rg;
    highp vec2 t = vec2(min(m.x, _AdaptParams.y), max(m.y, _AdaptParams.z));
    SV_Target0 = vec4(p + (t - p) * _AdaptParams.x, 0.0, 1.0);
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
