// The glow's four-tap pass: s = the sum of "_MainTex" at the four coordinate
// sets; the result is (s.rgb x "_Color".rgb, s.a) x "_Color".a (an alpha of
// 0.25 is the plain mean, more brightens the glow).
Shader "Hidden/Game/Effects/GlowBlur" {
    Properties {
        _MainTex ("Source", 2D) = "white" {}
        _Color ("Colour", Color) = (1,1,1,0.25)
    }
    SubShader {
        Pass {
            ZTest Always ZWrite Off Cull Off
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
attribute vec4 _glesMultiTexCoord1;
attribute vec4 _glesMultiTexCoord2;
attribute vec4 _glesMultiTexCoord3;
uniform highp mat4 glstate_matrix_mvp;
varying highp vec2 uv0;
varying highp vec2 uv1;
varying highp vec2 uv2;
varying highp vec2 uv3;
void main ()
{
    uv0 = _glesMultiTexCoord0.xy;
    uv1 = _glesMultiTexCoord1.xy;
    uv2 = _glesMultiTexCoord2.xy;
    uv3 = _glesMultiTexCoord3.xy;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform highp vec4 _Color;
varying highp vec2 uv0;
varying highp vec2 uv1;
varying highp vec2 uv2;
varying highp vec2 uv3;
void main ()
{
    highp vec4 c = texture2D(_MainTex, uv0) + texture2D(_MainTex, uv1) + texture2D(_MainTex, uv2) +
        texture2D(_MainTex, uv3);
    gl_FragData[0] = vec4(c.rgb * _Color.rgb, c.a) * _Color.a;
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
in highp vec4 in_TEXCOORD1;
in highp vec4 in_TEXCOORD2;
in highp vec4 in_TEXCOORD3;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 uv0;
out highp vec2 uv1;
out highp vec2 uv2;
out highp vec2 uv3;
void main ()
{
    uv0 = in_TEXCOORD0.xy;
    uv1 = in_TEXCOORD1.xy;
    uv2 = in_TEXCOORD2.xy;
    uv3 = in_TEXCOORD3.xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp sampler2D _MainTex;
uniform highp vec4 _Color;
in highp vec2 uv0;
in highp vec2 uv1;
in highp vec2 uv2;
in highp vec2 uv3;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec4 c = texture(_MainTex, uv0) + texture(_MainTex, uv1) + texture(_MainTex, uv2) +
        texture(_MainTex, uv3);
    SV_Target0 = vec4(c.rgb * _Color.rgb, c.a) * _Color.a;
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
