// The vortex, one pass: with o = uv - "_CenterRadius".xy and
// a = max(0, 1 - |o / "_CenterRadius".zw|)^2 x "_Angle" (radians), the colour is
// "_MainTex" at (cos a o.x - sin a o.y, sin a o.x + cos a o.y) + "_CenterRadius".xy.
Shader "Hidden/Game/Effects/Vortex" {
    Properties {
        _MainTex ("Source", 2D) = "white" {}
        _CenterRadius ("Centre and radius", Vector) = (0.5, 0.5, 0.4, 0.4)
        _Angle ("Angle", Float) = 0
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
uniform highp float _Angle;
varying highp vec2 uv;
void main ()
{
    highp vec2 o = uv - _CenterRadius.xy;
    highp float a = max(0.0, 1.0 - length(o / _CenterRadius.zw));
    a = a * a * _Angle;
    highp float s = sin(a);
    highp float k = cos(a);
    gl_FragData[0] = texture2D(_MainTex, vec2(k * o.x - s * o.y, s * o.x + k * o.y) + _CenterRadius.xy);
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
uniform highp float _Angle;
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec2 o = uv - _CenterRadius.xy;
    highp float a = max(0.0, 1.0 - length(o / _CenterRadius.zw));
    a = a * a * _Angle;
    highp float s = sin(a);
    highp float k = cos(a);
    SV_Target0 = texture(_MainTex, vec2(k * o.x - s * o.y, s * o.x + k * o.y) + _CenterRadius.xy);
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
