// The twirl, one pass: with o = uv - "_CenterRadius".xy, the rotated offset
// q = ("_RotationMatrix" x (o, 0, 0)).xy and t = min(1, |o / "_CenterRadius".zw|),
// the colour is "_MainTex" at mix(q, o, t) + "_CenterRadius".xy: turned fully
// at the centre, not at all from the radius on. ("_Angle" is sent too and
// read by the vortex.)
Shader "Hidden/Game/Effects/Twirl" {
    Properties {
        _MainTex ("Source", 2D) = "white" {}
        _CenterRadius ("Centre and radius", Vector) = (0.5, 0.5, 0.3, 0.3)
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
uniform highp vec4 _CenterRadius;
uniform highp mat4 _RotationMatrix;
varying highp vec2 uv;
void main ()
{
    highp vec2 o = uv - _CenterRadius.xy;
    highp vec2 q = (_RotationMatrix * vec4(o, 0.0, 0.0)).xy;
    highp float t = min(1.0, length(o / _CenterRadius.zw));
    gl_FragData[0] = texture2D(_MainTex, mix(q, o, t) + _CenterRadius.xy);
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
uniform highp vec4 _CenterRadius;
uniform highp mat4 _RotationMatrix;
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec2 o = uv - _CenterRadius.xy;
    highp vec2 q = (_RotationMatrix * vec4(o, 0.0, 0.0)).xy;
    highp float t = min(1.0, length(o / _CenterRadius.zw));
    SV_Target0 = texture(_MainTex, mix(q, o, t) + _CenterRadius.xy);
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
