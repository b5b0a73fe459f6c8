// The contrast stretch's halving: over the four "_MainTex" texels under the
// target pixel (at uv +- half a source texel, "_MainTex_TexelSize"), red is the
// least red and green the greatest green.
Shader "Hidden/Game/Effects/ContrastReduce" {
    Properties {
        _MainTex ("Source", 2D) = "white" {}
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
varying highp vec2 uv;
void main ()
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    highp vec4 a = texture2D(_MainTex, uv + vec2(-h.x, -h.y));
    highp vec4 b = texture2D(_MainTex, uv + vec2(h.x, -h.y));
    highp vec4 c = texture2D(_MainTex, uv + vec2(-h.x, h.y));
    highp vec4 d = texture2D(_MainTex, uv + vec2(h.x, h.y));
    gl_FragData[0] = vec4(min(min(a.r, b.r), min(c.r, d.r)), max(max(a.g, b.g), max(c.g, d.g)), 0.0, 1.0);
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
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    highp vec4 a = texture(_MainTex, uv + vec2(-h.x, -h.y));
    highp vec4 b = texture(_MainTex, uv + vec2(h.x, -h.y));
    highp vec4 c = texture(_MainTex, uv + vec2(-h.x, h.y));
    highp vec4 d = texture(_MainTex, uv + vec2(h.x, h.y));
    SV_Target0 = vec4(min(min(a.r, b.r), min(c.r, d.r)), max(max(a.g, b.g), max(c.g, d.g)), 0.0, 1.0);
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
