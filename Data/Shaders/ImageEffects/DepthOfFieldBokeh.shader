// The bokeh sprites: one quad a texel of "_Source" (the bokeh information:
// colour, alpha the circle), drawn at the texel's corner of the point mesh
// and spread by the vertex's first texture coordinates to
// (2 uv - 1) "_ArScale".xy alpha around it; colour = "_MainTex" (the shape)
// times the texel's colour times "_Intensity", added (One One).
Shader "Hidden/DepthOfFieldBokeh" {
    Properties {
        _MainTex ("Shape", 2D) = "white" {}
        _Source ("Bokeh information", 2D) = "black" {}
        _ArScale ("Scale", Vector) = (1, 1, 0.5, 0.5)
        _Intensity ("Intensity", Float) = 0.15
    }
    SubShader {
        Pass {
            ZTest Always ZWrite Off Cull Off Blend One One
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
attribute vec4 _glesMultiTexCoord1;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec4 xlv_COLOR;
#define POS _glesVertex
#define UV0 _glesMultiTexCoord0
#define UV1 _glesMultiTexCoord1
#define LOD texture2DLod
uniform highp sampler2D _Source;
uniform highp vec4 _ArScale;
uniform highp float _Intensity;
void main ()
{
    highp vec4 info = LOD(_Source, UV1.xy, 0.0);
    highp vec2 size = _ArScale.xy * info.a;
    gl_Position = vec4(POS.xy + (UV0.xy * 2.0 - 1.0) * size, 0.0, 1.0);
    xlv_TEXCOORD0 = UV0.xy;
    xlv_COLOR = vec4(info.rgb * _Intensity, 1.0);
}
#endif
#ifdef FRAGMENT
precision highp float;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec4 xlv_COLOR;
#define OUT gl_FragData[0]
#define TEX texture2D
uniform highp sampler2D _MainTex;
void main ()
{
    OUT = TEX(_MainTex, xlv_TEXCOORD0) * xlv_COLOR;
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
out highp vec2 xlv_TEXCOORD0;
out highp vec4 xlv_COLOR;
#define POS in_POSITION0
#define UV0 in_TEXCOORD0
#define UV1 in_TEXCOORD1
#define LOD textureLod
uniform highp sampler2D _Source;
uniform highp vec4 _ArScale;
uniform highp float _Intensity;
void main ()
{
    highp vec4 info = LOD(_Source, UV1.xy, 0.0);
    highp vec2 size = _ArScale.xy * info.a;
    gl_Position = vec4(POS.xy + (UV0.xy * 2.0 - 1.0) * size, 0.0, 1.0);
    xlv_TEXCOORD0 = UV0.xy;
    xlv_COLOR = vec4(info.rgb * _Intensity, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
in highp vec2 xlv_TEXCOORD0;
in highp vec4 xlv_COLOR;
layout(location = 0) out highp vec4 SV_Target0;
#define OUT SV_Target0
#define TEX texture
uniform highp sampler2D _MainTex;
void main ()
{
    OUT = TEX(_MainTex, xlv_TEXCOORD0) * xlv_COLOR;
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
