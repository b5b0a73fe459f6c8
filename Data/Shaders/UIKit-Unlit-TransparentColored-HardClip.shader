// The base shader clipped hard to the panel's rectangle: the clip coordinate
// c = p * scale + offset (the main texture's scale and offset, which the
// draw call sets from the clip rectangle) runs from -1 to 1 across it, and
// what lies outside on either axis is discarded.
Shader "UIKit/Unlit Transparent Colored (HardClip)" {
    Properties { _MainTex ("Base (RGB), Alpha (A)", 2D) = "white" {} }
    SubShader {
        Tags { "Queue" = "Transparent" "RenderType" = "Transparent" }
        Pass {
            Cull Off
            ZWrite Off
            Blend SrcAlpha OneMinusSrcAlpha
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _MainTex_ST;
varying lowp vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec2 xlv_TEXCOORD1;
void main ()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_COLOR = _glesColor;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
    xlv_TEXCOORD1 = _glesVertex.xy * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
varying lowp vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec2 xlv_TEXCOORD1;
void main ()
{
    lowp vec4 col = texture2D(_MainTex, xlv_TEXCOORD0) * xlv_COLOR;
    if (abs(xlv_TEXCOORD1.x) > 1.0 || abs(xlv_TEXCOORD1.y) > 1.0) discard;
    gl_FragData[0] = col;
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _MainTex_ST;
out lowp vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
out highp vec2 vs_TEXCOORD1;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0.xy;
    vs_TEXCOORD1 = in_POSITION0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform lowp sampler2D _MainTex;
in lowp vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
in highp vec2 vs_TEXCOORD1;
layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    lowp vec4 col = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;
    if (abs(vs_TEXCOORD1.x) > 1.0 || abs(vs_TEXCOORD1.y) > 1.0) discard;
    SV_Target0 = col;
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
