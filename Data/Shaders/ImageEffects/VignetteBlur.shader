// The vignette's separable blur: seven taps along "_Offsets".xy with weights 0.4
// at the centre, 0.15, 0.1 and 0.05 at 1, 2 and 3 steps either side.
Shader "Hidden/VignetteBlur" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _Offsets ("Step", Vector) = (0, 0, 0, 0)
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
uniform highp vec4 _Offsets;
varying highp vec2 xlv_TEXCOORD0;
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    result = Taps(uv);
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
uniform highp vec4 _Offsets;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    result = Taps(uv);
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
