// Colour edges, one pass: with c the texel of "_MainTex", r the one to its
// right and u the one above (by "_MainTex_TexelSize"), d = |c - r|^2 + |c - u|^2
// over rgb; the pixel is black (alpha kept) when d >= "_Threshold" (the
// effect sends the threshold squared), else c.
Shader "Hidden/Game/Effects/EdgeDetectColor" {
    Properties {
        _MainTex ("Source", 2D) = "white" {}
        _Threshold ("Threshold", Float) = 0.04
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
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _Threshold;
varying highp vec2 uv;
void main ()
{
    highp vec4 c = texture2D(_MainTex, uv);
    highp vec3 r = texture2D(_MainTex, uv + vec2(_MainTex_TexelSize.x, 0.0)).rgb - c.rgb;
    highp vec3 u = texture2D(_MainTex, uv + vec2(0.0, _MainTex_TexelSize.y)).rgb - c.rgb;
    highp float d = dot(r, r) + dot(u, u);
    gl_FragData[0] = d >= _Threshold ? vec4(0.0, 0.0, 0.0, c.a) : c;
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
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _Threshold;
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec4 c = texture(_MainTex, uv);
    highp vec3 r = texture(_MainTex, uv + vec2(_MainTex_TexelSize.x, 0.0)).rgb - c.rgb;
    highp vec3 u = texture(_MainTex, uv + vec2(0.0, _MainTex_TexelSize.y)).rgb - c.rgb;
    highp float d = dot(r, r) + dot(u, u);
    SV_Target0 = d >= _Threshold ? vec4(0.0, 0.0, 0.0, c.a) : c;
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
