// Text of dynamic and static fonts: the glyph texture's alpha gives the
// coverage, the vertex colour times "_Color" the colour; blended over what
// is behind it, in the transparent queue, writing no depth.
Shader "GUI/Text Shader" {
    Properties {
        _MainTex ("Font Texture", 2D) = "white" {}
        _Color ("Text Color", Color) = (1, 1, 1, 1)
    }
    SubShader {
        Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" }
        Pass {
            Cull Off
            ZWrite Off
            Blend SrcAlpha OneMinusSrcAlpha
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _MainTex_ST;
varying lowp vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;

void main ()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_COLOR = _glesColor;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform lowp vec4 _Color;
varying lowp vec4 xlv_COLOR;
varying highp vec2 xlv_TEXCOORD0;

void main ()
{
    lowp vec4 col = xlv_COLOR * _Color;
    col.a *= texture2D(_MainTex, xlv_TEXCOORD0).a;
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
uniform highp vec4 _MainTex_ST;
out lowp vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;

void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0.xy;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform lowp sampler2D _MainTex;
uniform lowp vec4 _Color;
in lowp vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;

layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    lowp vec4 col = vs_COLOR0 * _Color;
    col.a *= texture(_MainTex, vs_TEXCOORD0).a;
    SV_Target0 = col;
}
#endif
"
                }
                SubProgram "metal " {
                    Bind "vertex" ATTR0
                    Bind "color" ATTR1
                    Bind "texcoord" ATTR2
                    ConstBuffer "$Globals" 64
                    Matrix 0 [glstate_matrix_mvp]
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
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);
    _mtl_o.xlv_COLOR = half4(_mtl_i._glesColor);
    _mtl_o.xlv_TEXCOORD0 = _mtl_i._glesMultiTexCoord0.xy;
    return _mtl_o;
}
"
                }
            }
            Program "fp" {
                SubProgram "gles " { }
                SubProgram "gles3 " { }
                SubProgram "metal " {
                    ConstBuffer "$Globals" 16
                    Vector 0 [_Color]
                    SetTexture 0 [_MainTex] 2D 0
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    half4 xlv_COLOR;
    float2 xlv_TEXCOORD0;
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
struct xlatMtlShaderUniform {
    float4 _Color;
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]], texture2d<half> _MainTex [[texture(0)]], sampler _mtlsmp__MainTex [[sampler(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    half4 col = (_mtl_i.xlv_COLOR * half4(_mtl_u._Color));
    col.w = (col.w * _MainTex.sample(_mtlsmp__MainTex, _mtl_i.xlv_TEXCOORD0).w);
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
