// The post-processor's downsample, one pass: "_MainTex" sampled bilinearly at
// the target pixel's centre (the average of the 2 x 2 texels under a halved
// target), times "_Scale".
Shader "Hidden/Game/Effects/PostShrink" {
    Properties {
        _MainTex ("Source", 2D) = "white" {}
        _Scale ("Scale", Float) = 1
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
uniform highp float _Scale;
varying highp vec2 uv;
void main ()
{
    gl_FragData[0] = texture2D(_MainTex, uv) * _Scale;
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
uniform highp float _Scale;
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    SV_Target0 = texture(_MainTex, uv) * _Scale;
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
