// The post-processor's composite, one pass: h = "_CombinedTex" at uv, L =
// "_AdaptedLumTex" at its centre (red); exposure e = "_FinalA" / max(L +
// "_FinalB", 0.001) when "_FinalA" > 0, else 1; v = min(h x e, "_FinalC") (the
// white point; 100 leaves an LDR image alone); the result is
// ("_GradingMatrix" x (v, 1)).rgb, alpha 1: the matrix's columns 0 to 2 mix
// the channels, its column 3 adds the brightness. "_MainTex" is bound and not
// read: the combined image carries the picture.
Shader "Hidden/Game/Effects/PostFinish" {
    Properties {
        _MainTex ("Source", 2D) = "white" {}
        _CombinedTex ("Combined image", 2D) = "black" {}
        _AdaptedLumTex ("Adapted luminance", 2D) = "black" {}
        _FinalA ("Exposure key", Float) = 0
        _FinalB ("Exposure floor", Float) = 0
        _FinalC ("White point", Float) = 100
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
uniform sampler2D _CombinedTex;
uniform sampler2D _AdaptedLumTex;
uniform highp float _FinalA;
uniform highp float _FinalB;
uniform highp float _FinalC;
uniform highp mat4 _GradingMatrix;
varying highp vec2 uv;
void main ()
{
    highp vec3 h = texture2D(_CombinedTex, uv).rgb;
    highp float l = texture2D(_AdaptedLumTex, vec2(0.5, 0.5)).r;
    highp float e = _FinalA > 0.0 ? _FinalA / max(l + _FinalB, 0.001) : 1.0;
    highp vec3 v = min(h * e, vec3(_FinalC));
    gl_FragData[0] = vec4((_GradingMatrix * vec4(v, 1.0)).rgb, 1.0);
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
uniform highp sampler2D _CombinedTex;
uniform highp sampler2D _AdaptedLumTex;
uniform highp float _FinalA;
uniform highp float _FinalB;
uniform highp float _FinalC;
uniform highp mat4 _GradingMatrix;
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec3 h = texture(_CombinedTex, uv).rgb;
    highp float l = texture(_AdaptedLumTex, vec2(0.5, 0.5)).r;
    highp float e = _FinalA > 0.0 ? _FinalA / max(l + _FinalB, 0.001) : 1.0;
    highp vec3 v = min(h * e, vec3(_FinalC));
    SV_Target0 = vec4((_GradingMatrix * vec4(v, 1.0)).rgb, 1.0);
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
