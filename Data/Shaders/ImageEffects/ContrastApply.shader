// The contrast stretch's result: with (lo, hi) = "_AdaptTex".rg, each channel
// x of "_MainTex" becomes (x - lo) / max(hi - lo, 0.001); alpha is the source's.
Shader "Hidden/Game/Effects/ContrastApply" {
    Properties {
        _MainTex ("Source", 2D) = "white" {}
        _AdaptTex ("Adapted range", 2D) = "black" {}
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
uniform sampler2D _AdaptTex;
varying highp vec2 uv;
void main ()
{
    highp vec4 c = texture2D(_MainTex, uv);
    highp vec2 r = texture2D(_AdaptTex, vec2(0.5, 0.5)).rg;
    gl_FragData[0] = vec4((c.rgb - vec3(r.x)) / max(r.y - r.x, 0.001), c.a);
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
uniform highp sampler2D _AdaptTex;
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec4 c = texture(_MainTex, uv);
    highp vec2 r = texture(_AdaptTex, vec2(0.5, 0.5)).rg;
    SV_Target0 = vec4((c.rgb - vec3(r.x)) / max(r.y - r.x, 0.001), c.a);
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
