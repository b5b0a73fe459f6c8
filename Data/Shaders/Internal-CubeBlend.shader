// One face of a blend of two cube maps: "_TexA" and "_TexB" read in the
// pixel's direction at level "_Level", mixed by "_value" (0 all A, 1 all B).
// No depth test or writes, both faces.
Shader "Hidden/CubeBlend" {
    Properties {
        _TexA ("Cube A", Cube) = "" {}
        _TexB ("Cube B", Cube) = "" {}
        _value ("Blend", Float) = 0.5
        _Level ("Level", Float) = 0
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
varying highp vec3 xlv_TEXCOORD0;
void main ()
{
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xyz;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
#ifdef GL_EXT_shader_texture_lod
#extension GL_EXT_shader_texture_lod : enable
#define CUBE_LOD(s, d, l) textureCubeLodEXT(s, d, l)
#else
#define CUBE_LOD(s, d, l) textureCube(s, d)
#endif
uniform highp samplerCube _TexA;
uniform highp samplerCube _TexB;
uniform highp float _value;
uniform highp float _Level;
varying highp vec3 xlv_TEXCOORD0;
void main ()
{
    gl_FragData[0] = mix(CUBE_LOD(_TexA, xlv_TEXCOORD0, _Level), CUBE_LOD(_TexB, xlv_TEXCOORD0, _Level), _value);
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
out highp vec3 vs_TEXCOORD0;
void main ()
{
    vs_TEXCOORD0 = in_TEXCOORD0.xyz;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp samplerCube _TexA;
uniform highp samplerCube _TexB;
uniform highp float _value;
uniform highp float _Level;
in highp vec3 vs_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    SV_Target0 = mix(textureLod(_TexA, vs_TEXCOORD0, _Level), textureLod(_TexB, vs_TEXCOORD0, _Level), _value);
}
#endif
"
                }
                SubProgram "metal " {
                    Bind "vertex" ATTR0
                    Bind "texcoord" ATTR1
                    ConstBuffer "$Globals" 64
                    Matrix 0 [glstate_matrix_mvp]
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float4 _glesVertex [[attribute(0)]];
    float4 _glesMultiTexCoord0 [[attribute(1)]];
};
struct xlatMtlShaderOutput {
    float4 gl_Position [[position]];
    float3 xlv_TEXCOORD0;
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);
    _mtl_o.xlv_TEXCOORD0 = _mtl_i._glesMultiTexCoord0.xyz;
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
                    Float 0 [_value]
                    Float 4 [_Level]
                    SetTexture 0 [_TexA] Cube 0
                    SetTexture 1 [_TexB] Cube 1
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float3 xlv_TEXCOORD0;
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
struct xlatMtlShaderUniform {
    float _value;
    float _Level;
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]], texturecube<half> _TexA [[texture(0)]], sampler _mtlsmp__TexA [[sampler(0)]], texturecube<half> _TexB [[texture(1)]], sampler _mtlsmp__TexB [[sampler(1)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o._glesFragData_0 = half4(mix(float4(_TexA.sample(_mtlsmp__TexA, _mtl_i.xlv_TEXCOORD0, level(_mtl_u._Level))), float4(_TexB.sample(_mtlsmp__TexB, _mtl_i.xlv_TEXCOORD0, level(_mtl_u._Level))), _mtl_u._value));
    return _mtl_o;
}
"
                }
            }
        }
    }
    Fallback Off
}
