// One face of a cube map's next mip level blurred from the level above:
// "_MainTex" read at level "_Level" over a square of taps "_Radius" each way
// (3 on OpenGL ES 2, whose loops have fixed bounds) around the pixel's
// direction, "_Texel" (the read level's texel in face units) times "_Scale"
// apart along the face's two axes, weighted by a Gaussian of half the
// radius. Taps past the face's edge read the next face. No depth test or
// writes, both faces.
Shader "Hidden/CubeBlur" {
    Properties {
        _MainTex ("Cube", Cube) = "" {}
        _Texel ("Texel", Float) = 0.01
        _Scale ("Scale", Float) = 1
        _Radius ("Radius", Float) = 3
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
uniform highp samplerCube _MainTex;
uniform highp float _Texel;
uniform highp float _Scale;
uniform highp float _Radius;
uniform highp float _Level;
varying highp vec3 xlv_TEXCOORD0;
void main ()
{
    highp vec3 d = xlv_TEXCOORD0;
    highp vec3 a = abs(d);
    highp vec3 u;
    highp vec3 v;
    if (a.x >= a.y && a.x >= a.z)
    {
        d /= a.x;
        u = vec3(0.0, 0.0, 1.0);
        v = vec3(0.0, 1.0, 0.0);
    }
    else if (a.y >= a.z)
    {
        d /= a.y;
        u = vec3(1.0, 0.0, 0.0);
        v = vec3(0.0, 0.0, 1.0);
    }
    else
    {
        d /= a.z;
        u = vec3(1.0, 0.0, 0.0);
        v = vec3(0.0, 1.0, 0.0);
    }
    highp float sigma = max(_Radius * 0.5, 0.5);
    highp float step = _Texel * _Scale;
    highp vec4 sum = vec4(0.0);
    highp float total = 0.0;
    for (int i = -3; i <= 3; ++i)
    {
        for (int j = -3; j <= 3; ++j)
        {
            highp float w = exp(-float(i * i + j * j) / (2.0 * sigma * sigma));
            sum += w * CUBE_LOD(_MainTex, d + (float(i) * u + float(j) * v) * step, _Level);
            total += w;
        }
    }
    gl_FragData[0] = sum / total;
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
uniform highp samplerCube _MainTex;
uniform highp float _Texel;
uniform highp float _Scale;
uniform highp float _Radius;
uniform highp float _Level;
in highp vec3 vs_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec3 d = vs_TEXCOORD0;
    highp vec3 a = abs(d);
    highp vec3 u;
    highp vec3 v;
    if (a.x >= a.y && a.x >= a.z)
    {
        d /= a.x;
        u = vec3(0.0, 0.0, 1.0);
        v = vec3(0.0, 1.0, 0.0);
    }
    else if (a.y >= a.z)
    {
        d /= a.y;
        u = vec3(1.0, 0.0, 0.0);
        v = vec3(0.0, 0.0, 1.0);
    }
    else
    {
        d /= a.z;
        u = vec3(1.0, 0.0, 0.0);
        v = vec3(0.0, 1.0, 0.0);
    }
    highp int radius = int(_Radius + 0.5);
    highp float sigma = max(_Radius * 0.5, 0.5);
    highp float step = _Texel * _Scale;
    highp vec4 sum = vec4(0.0);
    highp float total = 0.0;
    for (highp int i = -radius; i <= radius; ++i)
    {
        for (highp int j = -radius; j <= radius; ++j)
        {
            highp float w = exp(-float(i * i + j * j) / (2.0 * sigma * sigma));
            sum += w * textureLod(_MainTex, d + (float(i) * u + float(j) * v) * step, _Level);
            total += w;
        }
    }
    SV_Target0 = sum / total;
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
                    Float 0 [_Texel]
                    Float 4 [_Scale]
                    Float 8 [_Radius]
                    Float 12 [_Level]
                    SetTexture 0 [_MainTex] Cube 0
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float3 xlv_TEXCOORD0;
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
struct xlatMtlShaderUniform {
    float _Texel;
    float _Scale;
    float _Radius;
    float _Level;
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]], texturecube<half> _MainTex [[texture(0)]], sampler _mtlsmp__MainTex [[sampler(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    float3 d = _mtl_i.xlv_TEXCOORD0;
    float3 a = abs(d);
    float3 u;
    float3 v;
    if (a.x >= a.y && a.x >= a.z)
    {
        d /= a.x;
        u = float3(0.0, 0.0, 1.0);
        v = float3(0.0, 1.0, 0.0);
    }
    else if (a.y >= a.z)
    {
        d /= a.y;
        u = float3(1.0, 0.0, 0.0);
        v = float3(0.0, 0.0, 1.0);
    }
    else
    {
        d /= a.z;
        u = float3(1.0, 0.0, 0.0);
        v = float3(0.0, 1.0, 0.0);
    }
    int radius = int(_mtl_u._Radius + 0.5);
    float sigma = max(_mtl_u._Radius * 0.5, 0.5);
    float step = _mtl_u._Texel * _mtl_u._Scale;
    float4 sum = float4(0.0);
    float total = 0.0;
    for (int i = -radius; i <= radius; ++i)
    {
        for (int j = -radius; j <= radius; ++j)
        {
            float w = exp(-float(i * i + j * j) / (2.0 * sigma * sigma));
            sum += w * float4(_MainTex.sample(_mtlsmp__MainTex, d + (float(i) * u + float(j) * v) * step, level(_mtl_u._Level)));
            total += w;
        }
    }
    _mtl_o._glesFragData_0 = half4(sum / total);
    return _mtl_o;
}
"
                }
            }
        }
    }
    Fallback Off
}
