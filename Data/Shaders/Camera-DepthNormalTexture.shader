// The camera's depth-and-normals texture, drawn over every opaque renderer
// as a replacement by "RenderType": view-space normal n (toward the camera
// +z) stereographically in rg, (n.xy / (n.z + 1)) / 1.7777 x 0.5 + 0.5, and
// linear depth d = -z_view x "_ProjectionParams".w (0 at the eye, 1 at the
// far plane) in ba as two bytes: b = frac(d) - frac(255 d) / 255, a =
// frac(255 d). No properties; the engine supplies the matrices.
Shader "Hidden/Camera-DepthNormalTexture" {
    SubShader {
        Tags { "RenderType" = "Opaque" }
        Pass {
            Cull Back ZWrite On ZTest LEqual
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 _ProjectionParams;
varying highp vec4 xlv_TEXCOORD0;
void main ()
{
    highp vec3 n = normalize((glstate_matrix_invtrans_modelview0 * vec4(_glesNormal, 0.0)).xyz);
    highp float d = -(glstate_matrix_modelview0 * _glesVertex).z * _ProjectionParams.w;
    xlv_TEXCOORD0 = vec4(n, d);
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
varying highp vec4 xlv_TEXCOORD0;
void main ()
{
    highp vec3 n = normalize(xlv_TEXCOORD0.xyz);
    highp vec2 e = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    highp vec2 d = fract(vec2(1.0, 255.0) * clamp(xlv_TEXCOORD0.w, 0.0, 0.999));
    d.x -= d.y / 255.0;
    gl_FragData[0] = vec4(e, d);
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 _ProjectionParams;
out highp vec4 vs_TEXCOORD0;
void main ()
{
    highp vec3 n = normalize((glstate_matrix_invtrans_modelview0 * vec4(in_NORMAL0, 0.0)).xyz);
    highp float d = -(glstate_matrix_modelview0 * in_POSITION0).z * _ProjectionParams.w;
    vs_TEXCOORD0 = vec4(n, d);
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
in highp vec4 vs_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec3 n = normalize(vs_TEXCOORD0.xyz);
    highp vec2 e = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    highp vec2 d = fract(vec2(1.0, 255.0) * clamp(vs_TEXCOORD0.w, 0.0, 0.999));
    d.x -= d.y / 255.0;
    SV_Target0 = vec4(e, d);
}
#endif
"
                }
                SubProgram "metal " {
                    Bind "vertex" ATTR0
                    Bind "normal" ATTR1
                    ConstBuffer "$Globals" 208
                    Matrix 0 [glstate_matrix_mvp]
                    Matrix 64 [glstate_matrix_modelview0]
                    Matrix 128 [glstate_matrix_invtrans_modelview0]
                    Vector 192 [_ProjectionParams]
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float4 _glesVertex [[attribute(0)]];
    float3 _glesNormal [[attribute(1)]];
};
struct xlatMtlShaderOutput {
    float4 gl_Position [[position]];
    float4 xlv_TEXCOORD0;
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
    float4x4 glstate_matrix_modelview0;
    float4x4 glstate_matrix_invtrans_modelview0;
    float4 _ProjectionParams;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    float3 n = normalize((_mtl_u.glstate_matrix_invtrans_modelview0 * float4(_mtl_i._glesNormal, 0.0)).xyz);
    float d = -(_mtl_u.glstate_matrix_modelview0 * _mtl_i._glesVertex).z * _mtl_u._ProjectionParams.w;
    _mtl_o.xlv_TEXCOORD0 = float4(n, d);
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
    float4 xlv_TEXCOORD0;
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
    xlatMtlShaderOutput _mtl_o;
    float3 n = normalize(_mtl_i.xlv_TEXCOORD0.xyz);
    float2 e = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    float2 d = fract(float2(1.0, 255.0) * clamp(_mtl_i.xlv_TEXCOORD0.w, 0.0, 0.999));
    d.x -= d.y / 255.0;
    _mtl_o._glesFragData_0 = half4(float4(e, d));
    return _mtl_o;
}
"
                }
            }
        }
    }
    Fallback Off
}
