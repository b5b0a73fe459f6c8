// Backgrounds, images, cursors and selections of the immediate-mode GUI:
// "_MainTex" times the vertex colour, its alpha times the GUI clip texture's
// at the clip matrix times the GUI-space position (zero outside the clip);
// alpha-blended, no depth test or writes, both faces.
Shader "Hidden/Internal-GUITextureClip" {
    Properties {
        _MainTex ("Texture", 2D) = "white" {}
    }
    SubShader {
        Tags { "Queue" = "Overlay" }
        Pass {
            ZTest Always ZWrite Off Cull Off Blend SrcAlpha OneMinusSrcAlpha
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _GUIClipTextureMatrix;
uniform highp mat4 glstate_matrix_modelview0;
varying lowp vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec2 xlv_TEXCOORD1;
void main ()
{
    xlv_COLOR = _glesColor;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
    xlv_TEXCOORD1 = (_GUIClipTextureMatrix * (glstate_matrix_modelview0 * _glesVertex)).xy;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
varying lowp vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec2 xlv_TEXCOORD1;
void main ()
{
    lowp vec4 col = xlv_COLOR * texture2D(_MainTex, xlv_TEXCOORD0);
    col.a *= texture2D(_GUIClipTexture, xlv_TEXCOORD1).a;
    gl_FragData[0] = col;
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _GUIClipTextureMatrix;
uniform highp mat4 glstate_matrix_modelview0;
out lowp vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
out highp vec2 vs_TEXCOORD1;
void main ()
{
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0.xy;
    vs_TEXCOORD1 = (_GUIClipTextureMatrix * (glstate_matrix_modelview0 * in_POSITION0)).xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _GUIClipTexture;
in lowp vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
in highp vec2 vs_TEXCOORD1;
layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    lowp vec4 col = vs_COLOR0 * texture(_MainTex, vs_TEXCOORD0);
    col.a *= texture(_GUIClipTexture, vs_TEXCOORD1).a;
    SV_Target0 = col;
}
#endif
"
                }
                SubProgram "metal " {
                    Bind "vertex" ATTR0
                    Bind "color" ATTR1
                    Bind "texcoord" ATTR2
                    ConstBuffer "$Globals" 192
                    Matrix 0 [glstate_matrix_mvp]
                    Matrix 64 [_GUIClipTextureMatrix]
                    Matrix 128 [glstate_matrix_modelview0]
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float4 _glesVertex [[attribute(0)]];
    float4 _glesColor [[attribute(1)]];
    float4 _glesMultiTexCoord0 [[attribute(2)]];
};
struct xlatMtlShaderOutput {
    float4 gl_Position [[position]];
    half4 xlv_COLOR;
    float2 xlv_TEXCOORD0;
    float2 xlv_TEXCOORD1;
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
    float4x4 _GUIClipTextureMatrix;
    float4x4 glstate_matrix_modelview0;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);
    _mtl_o.xlv_COLOR = half4(_mtl_i._glesColor);
    _mtl_o.xlv_TEXCOORD0 = _mtl_i._glesMultiTexCoord0.xy;
    _mtl_o.xlv_TEXCOORD1 = (_mtl_u._GUIClipTextureMatrix * (_mtl_u.glstate_matrix_modelview0 * _mtl_i._glesVertex)).xy;
    return _mtl_o;
}
"
                }
            }
            Program "fp" {
                SubProgram "gles " { }
                SubProgram "gles3 " { }
                SubProgram "metal " {
                    SetTexture 0 [_MainTex] 2D 0
                    SetTexture 1 [_GUIClipTexture] 2D 1
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    half4 xlv_COLOR;
    float2 xlv_TEXCOORD0;
    float2 xlv_TEXCOORD1;
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], texture2d<half> _MainTex [[texture(0)]], sampler _mtlsmp__MainTex [[sampler(0)]], texture2d<half> _GUIClipTexture [[texture(1)]], sampler _mtlsmp__GUIClipTexture [[sampler(1)]])
{
    xlatMtlShaderOutput _mtl_o;
    half4 col = (_mtl_i.xlv_COLOR * _MainTex.sample(_mtlsmp__MainTex, _mtl_i.xlv_TEXCOORD0));
    col.w = (col.w * _GUIClipTexture.sample(_mtlsmp__GUIClipTexture, _mtl_i.xlv_TEXCOORD1).w);
    _mtl_o._glesFragData_0 = col;
    return _mtl_o;
}
"
                }
            }
        }
    }
    Fallback Off
}
