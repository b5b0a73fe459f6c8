// Film noise in RGB: with g = "_GrainTex" at uv x "_GrainOffsetScale".zw +
// "_GrainOffsetScale".xy minus 0.5 and s = "_ScratchTex" likewise by
// "_ScratchOffsetScale", the colour is "_MainTex".rgb + g x "_Intensity".x +
// s x "_Intensity".y; alpha is the source's. A grey (0.5) pattern adds nothing.
Shader "Hidden/Game/Effects/NoiseRGB" {
    Properties {
        _MainTex ("Source", 2D) = "white" {}
        _GrainTex ("Grain", 2D) = "grey" {}
        _ScratchTex ("Scratches", 2D) = "grey" {}
        _GrainOffsetScale ("Grain offset and scale", Vector) = (0,0,1,1)
        _ScratchOffsetScale ("Scratch offset and scale", Vector) = (0,0,1,1)
        _Intensity ("Grain and scratch", Vector) = (0.1,0.05,0,0)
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
uniform sampler2D _GrainTex;
uniform sampler2D _ScratchTex;
uniform highp vec4 _GrainOffsetScale;
uniform highp vec4 _ScratchOffsetScale;
uniform highp vec4 _Intensity;
varying highp vec2 uv;
void main ()
{
    highp vec4 c = texture2D(_MainTex, uv);
    highp vec3 g = texture2D(_GrainTex, uv * _GrainOffsetScale.zw + _GrainOffsetScale.xy).rgb - 0.5;
    highp vec3 s = texture2D(_ScratchTex, uv * _ScratchOffsetScale.zw + _ScratchOffsetScale.xy).rgb - 0.5;
    gl_FragData[0] = vec4(c.rgb + g * _Intensity.x + s * _Intensity.y, c.a);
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
uniform highp sampler2D _GrainTex;
uniform highp sampler2D _ScratchTex;
uniform highp vec4 _GrainOffsetScale;
uniform highp vec4 _ScratchOffsetScale;
uniform highp vec4 _Intensity;
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec4 c = texture(_MainTex, uv);
    highp vec3 g = texture(_GrainTex, uv * _GrainOffsetScale.zw + _GrainOffsetScale.xy).rgb - 0.5;
    highp vec3 s = texture(_ScratchTex, uv * _ScratchOffsetScale.zw + _ScratchOffsetScale.xy).rgb - 0.5;
    SV_Target0 = vec4(c.rgb + g * _Intensity.x + s * _Intensity.y, c.a);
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
