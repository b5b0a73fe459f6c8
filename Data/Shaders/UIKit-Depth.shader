// Writes depth only, before the widgets of a panel that asks for a depth
// pass: later geometry behind the panel's quads is hidden by them.
Shader "UIKit/Depth" {
    SubShader {
        Tags { "Queue" = "Transparent" "RenderType" = "Transparent" }
        Pass {
            Cull Off
            ZWrite On
            ColorMask 0
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main ()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
void main ()
{
    gl_FragData[0] = vec4(0.0);
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    SV_Target0 = vec4(0.0);
}
#endif
"
                }
                SubProgram "metal " {
                    Bind "vertex" ATTR0
                    ConstBuffer "$Globals" 64
                    Matrix 0 [glstate_matrix_mvp]
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float4 _glesVertex [[attribute(0)]];
};
struct xlatMtlShaderOutput {
    float4 gl_Position [[position]];
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);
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
    float4 gl_Position [[position]];
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o._glesFragData_0 = half4(0.0h);
    return _mtl_o;
}
"
                }
            }
        }
    }
    Fallback Off
}
