// The real-time GI debug view's UV layout: a renderer's mesh laid out by its
// lightmap UVs through its scale-offset inside the system (the real-time
// "kemra_DynamicLightmapST", or the baked "kemra_LightmapST" with
// "_StaticUV1" 1), over the overlay's unit square, in "_Color" blended by its
// alpha. Our meshes carry one UV set, so that set is the lightmap's. The
// position stream is bound as in every shader and not read.
Shader "Hidden/GIDebug/UV1sAsPositions" {
    Properties {
        _Color ("Color", Color) = (1, 1, 1, 1)
        _StaticUV1 ("Static UV1", Float) = 0
    }
    SubShader {
        Tags { "Queue" = "Overlay" "RenderType" = "Transparent" }
        Pass {
            Cull Off ZWrite Off ZTest Always
            Blend SrcAlpha OneMinusSrcAlpha
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 kemra_LightmapST;
uniform highp vec4 kemra_DynamicLightmapST;
uniform highp float _StaticUV1;
void main ()
{
    highp vec4 st = _StaticUV1 > 0.5 ? kemra_LightmapST : kemra_DynamicLightmapST;
    gl_Position = glstate_matrix_mvp * vec4(_glesMultiTexCoord0.xy * st.xy + st.zw, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
void main ()
{
    gl_FragData[0] = _Color;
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
uniform highp vec4 kemra_LightmapST;
uniform highp vec4 kemra_DynamicLightmapST;
uniform highp float _StaticUV1;
void main ()
{
    highp vec4 st = _StaticUV1 > 0.5 ? kemra_LightmapST : kemra_DynamicLightmapST;
    gl_Position = glstate_matrix_mvp * vec4(in_TEXCOORD0.xy * st.xy + st.zw, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform lowp vec4 _Color;
layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    SV_Target0 = _Color;
}
#endif
"
                }
                SubProgram "metal " {
                    Bind "vertex" ATTR0
                    Bind "texcoord" ATTR1
                    ConstBuffer "$Globals" 112
                    Matrix 0 [glstate_matrix_mvp]
                    Vector 64 [kemra_LightmapST]
                    Vector 80 [kemra_DynamicLightmapST]
                    Float 96 [_StaticUV1]
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float4 _glesVertex [[attribute(0)]];
    float4 _glesMultiTexCoord0 [[attribute(1)]];
};
struct xlatMtlShaderOutput {
    float4 gl_Position [[position]];
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
    float4 kemra_LightmapST;
    float4 kemra_DynamicLightmapST;
    float _StaticUV1;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    float4 st = _mtl_u._StaticUV1 > 0.5 ? _mtl_u.kemra_LightmapST : _mtl_u.kemra_DynamicLightmapST;
    _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * float4(_mtl_i._glesMultiTexCoord0.xy * st.xy + st.zw, 0.0, 1.0));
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
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float4 gl_Position [[position]];
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
struct xlatMtlShaderUniform {
    float4 _Color;
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o._glesFragData_0 = half4(_mtl_u._Color);
    return _mtl_o;
}
"
                }
            }
        }
    }
    Fallback Off
}
