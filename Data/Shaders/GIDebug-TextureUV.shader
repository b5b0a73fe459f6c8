// The real-time GI debug overlay: one GI texture "_MainTex" drawn over the
// screen corner. "_Decode_HDR" (x, y) decodes RGBM texels as x * a^y * rgb
// (range 5 for irradiance, 97 for emission); an x below 0 shows the texel as
// it is. The decoded texels hold linear light: with "_ConvertToLinearSpace"
// 1 (a gamma-space frame buffer) they are shown through x^(1/2.2).
// "_StaticUV1" is set for the baked texture types, which have no debug
// texture here, and changes nothing.
Shader "Hidden/GIDebug/TextureUV" {
    Properties {
        _MainTex ("Texture", 2D) = "white" {}
        _Decode_HDR ("Decode", Vector) = (-1, 1, 0, 0)
        _ConvertToLinearSpace ("Convert", Float) = 0
        _StaticUV1 ("Static UV1", Float) = 0
    }
    SubShader {
        Tags { "Queue" = "Overlay" "RenderType" = "Opaque" }
        Pass {
            Cull Off ZWrite Off ZTest Always
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying highp vec2 xlv_TEXCOORD0;
void main ()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform highp vec4 _Decode_HDR;
uniform highp float _ConvertToLinearSpace;
varying highp vec2 xlv_TEXCOORD0;
void main ()
{
    highp vec4 texel = texture2D(_MainTex, xlv_TEXCOORD0);
    highp vec3 colour = _Decode_HDR.x < 0.0 ? texel.rgb : _Decode_HDR.x * pow(texel.a, _Decode_HDR.y) * texel.rgb;
    if (_ConvertToLinearSpace > 0.5)
        colour = pow(max(colour, vec3(0.0)), vec3(1.0 / 2.2));
    gl_FragData[0] = vec4(colour, 1.0);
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
out highp vec2 vs_TEXCOORD0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_TEXCOORD0 = in_TEXCOORD0.xy;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp sampler2D _MainTex;
uniform highp vec4 _Decode_HDR;
uniform highp float _ConvertToLinearSpace;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec4 texel = texture(_MainTex, vs_TEXCOORD0);
    highp vec3 colour = _Decode_HDR.x < 0.0 ? texel.rgb : _Decode_HDR.x * pow(texel.a, _Decode_HDR.y) * texel.rgb;
    if (_ConvertToLinearSpace > 0.5)
        colour = pow(max(colour, vec3(0.0)), vec3(1.0 / 2.2));
    SV_Target0 = vec4(colour, 1.0);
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
    float2 xlv_TEXCOORD0;
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);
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
                    ConstBuffer "$Globals" 32
                    Vector 0 [_Decode_HDR]
                    Float 16 [_ConvertToLinearSpace]
                    SetTexture 0 [_MainTex] 2D 0
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float2 xlv_TEXCOORD0;
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
struct xlatMtlShaderUniform {
    float4 _Decode_HDR;
    float _ConvertToLinearSpace;
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]], texture2d<float> _MainTex [[texture(0)]], sampler _mtlsmp__MainTex [[sampler(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    float4 texel = _MainTex.sample(_mtlsmp__MainTex, _mtl_i.xlv_TEXCOORD0);
    float3 colour = _mtl_u._Decode_HDR.x < 0.0 ? texel.rgb : _mtl_u._Decode_HDR.x * pow(texel.a, _mtl_u._Decode_HDR.y) * texel.rgb;
    if (_mtl_u._ConvertToLinearSpace > 0.5)
        colour = pow(max(colour, float3(0.0)), float3(1.0 / 2.2));
    _mtl_o._glesFragData_0 = half4(float4(colour, 1.0));
    return _mtl_o;
}
"
                }
            }
        }
    }
    Fallback Off
}
