// The colour each vertex brings, untouched: what particle billboards show
// before textured particle materials exist. No blending, no depth test, no
// culling, so that every quad shows whatever its facing and order.
Shader "Particles/Vertex Color" {
    SubShader {
        Tags { "Queue" = "Transparent" "RenderType" = "Transparent" }
        Pass {
            Cull Off ZWrite Off ZTest Always
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main ()
{
    xlv_COLOR = _glesColor;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main ()
{
    gl_FragData[0] = xlv_COLOR;
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 vs_COLOR0;
void main ()
{
    vs_COLOR0 = in_COLOR0;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
in lowp vec4 vs_COLOR0;
layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    SV_Target0 = vs_COLOR0;
}
#endif
"
                }
                SubProgram "metal " {
                    Bind "vertex" ATTR0
                    Bind "color" ATTR1
                    ConstBuffer "$Globals" 64
                    Matrix 0 [glstate_matrix_mvp]
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float4 _glesVertex [[attribute(0)]];
    float4 _glesColor [[attribute(1)]];
};
struct xlatMtlShaderOutput {
    float4 gl_Position [[position]];
    half4 xlv_COLOR;
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);
    _mtl_o.xlv_COLOR = half4(_mtl_i._glesColor);
    return _mtl_o;
}
"
                }
            }
            Program "fp" {
                SubProgram "gles " { }
                SubProgram "gles3 " { }
                SubProgram "metal " {
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    half4 xlv_COLOR;
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o._glesFragData_0 = _mtl_i.xlv_COLOR;
    return _mtl_o;
}
"
                }
            }
        }
    }
    Fallback Off
}
