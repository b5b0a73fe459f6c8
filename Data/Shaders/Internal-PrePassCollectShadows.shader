// Collects a directional light's cascaded shadow map at each pixel of the
// camera's depth texture into a screen-space shadow texture: the pixel's
// world position from its depth along the far-plane ray in the normal, the
// cascade by view depth (or, while "kemra_ShadowSplitSpheresOn".x is 1 for
// stable fit, by split sphere), the map compared (in hardware where the
// platform has it), then the light's strength and the distance fade.
// Subshader 1 is the soft filter (four taps).
Shader "Hidden/Internal-PrePassCollectShadows" {
    Properties { _ShadowMapTexture ("", 2D) = "white" {} }
    SubShader {
        Pass {
            ZTest Always Cull Off ZWrite Off
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_projection;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec3 xlv_RAY;
void main ()
{
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
    xlv_RAY = _glesNormal;
    gl_Position = glstate_matrix_projection * vec4(_glesVertex.xyz, 1.0);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _ShadowMapTexture;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 kemra_World2Shadow0;
uniform highp mat4 _World2Shadow1;
uniform highp mat4 _World2Shadow2;
uniform highp mat4 _World2Shadow3;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 kemra_ShadowSplitSpheres0;
uniform highp vec4 kemra_ShadowSplitSpheres1;
uniform highp vec4 kemra_ShadowSplitSpheres2;
uniform highp vec4 kemra_ShadowSplitSpheres3;
uniform highp vec4 kemra_ShadowSplitSqRadii;
uniform highp vec4 kemra_ShadowSplitSpheresOn;
uniform highp vec4 _LightShadowData;
uniform highp vec4 kemra_ShadowFadeCenterAndType;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec3 xlv_RAY;
void main ()
{
    // The pixel's view position from its depth along the far-plane ray.
    highp float depth = texture2D(_CameraDepthTexture, xlv_TEXCOORD0).r;
    highp float eye = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    highp vec3 vpos = xlv_RAY * (eye / _ProjectionParams.z);
    highp vec4 world = _CameraToWorld * vec4(vpos, 1.0);
    // The cascade: by view depth, or by the first split sphere holding the pixel.
    highp vec4 byDepth = vec4(greaterThanEqual(vec4(vpos.z), _LightSplitsNear)) * vec4(lessThan(vec4(vpos.z), _LightSplitsFar));
    highp vec3 c0 = world.xyz - kemra_ShadowSplitSpheres0.xyz;
    highp vec3 c1 = world.xyz - kemra_ShadowSplitSpheres1.xyz;
    highp vec3 c2 = world.xyz - kemra_ShadowSplitSpheres2.xyz;
    highp vec3 c3 = world.xyz - kemra_ShadowSplitSpheres3.xyz;
    highp vec4 d2 = vec4(dot(c0, c0), dot(c1, c1), dot(c2, c2), dot(c3, c3));
    highp vec4 bySphere = vec4(lessThan(d2, kemra_ShadowSplitSqRadii));
    bySphere.yzw = clamp(bySphere.yzw - bySphere.xyz, 0.0, 1.0);
    highp vec4 w = mix(byDepth, bySphere, kemra_ShadowSplitSpheresOn.x);
    highp float fadeDistance = kemra_ShadowFadeCenterAndType.w > 0.5
        ? distance(world.xyz, kemra_ShadowFadeCenterAndType.xyz) : vpos.z;
    highp vec3 coord = (kemra_World2Shadow0 * world).xyz * w.x + (_World2Shadow1 * world).xyz * w.y
        + (_World2Shadow2 * world).xyz * w.z + (_World2Shadow3 * world).xyz * w.w;
    highp float lit = coord.z <= texture2D(_ShadowMapTexture, coord.xy).r ? 1.0 : 0.0;
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    gl_FragData[0] = vec4(shadow);
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_projection;
out highp vec2 vs_TEXCOORD0;
out highp vec3 vs_RAY;
void main ()
{
    vs_TEXCOORD0 = in_TEXCOORD0.xy;
    vs_RAY = in_NORMAL0;
    gl_Position = glstate_matrix_projection * vec4(in_POSITION0.xyz, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 kemra_World2Shadow0;
uniform highp mat4 _World2Shadow1;
uniform highp mat4 _World2Shadow2;
uniform highp mat4 _World2Shadow3;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 kemra_ShadowSplitSpheres0;
uniform highp vec4 kemra_ShadowSplitSpheres1;
uniform highp vec4 kemra_ShadowSplitSpheres2;
uniform highp vec4 kemra_ShadowSplitSpheres3;
uniform highp vec4 kemra_ShadowSplitSqRadii;
uniform highp vec4 kemra_ShadowSplitSpheresOn;
uniform highp vec4 _LightShadowData;
uniform highp vec4 kemra_ShadowFadeCenterAndType;
in highp vec2 vs_TEXCOORD0;
in highp vec3 vs_RAY;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    // The pixel's view position from its depth along the far-plane ray.
    highp float depth = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
    highp float eye = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    highp vec3 vpos = vs_RAY * (eye / _ProjectionParams.z);
    highp vec4 world = _CameraToWorld * vec4(vpos, 1.0);
    // The cascade: by view depth, or by the first split sphere holding the pixel.
    highp vec4 byDepth = vec4(greaterThanEqual(vec4(vpos.z), _LightSplitsNear)) * vec4(lessThan(vec4(vpos.z), _LightSplitsFar));
    highp vec3 c0 = world.xyz - kemra_ShadowSplitSpheres0.xyz;
    highp vec3 c1 = world.xyz - kemra_ShadowSplitSpheres1.xyz;
    highp vec3 c2 = world.xyz - kemra_ShadowSplitSpheres2.xyz;
    highp vec3 c3 = world.xyz - kemra_ShadowSplitSpheres3.xyz;
    highp vec4 d2 = vec4(dot(c0, c0), dot(c1, c1), dot(c2, c2), dot(c3, c3));
    highp vec4 bySphere = vec4(lessThan(d2, kemra_ShadowSplitSqRadii));
    bySphere.yzw = clamp(bySphere.yzw - bySphere.xyz, 0.0, 1.0);
    highp vec4 w = mix(byDepth, bySphere, kemra_ShadowSplitSpheresOn.x);
    highp float fadeDistance = kemra_ShadowFadeCenterAndType.w > 0.5
        ? distance(world.xyz, kemra_ShadowFadeCenterAndType.xyz) : vpos.z;
    highp vec3 coord = (kemra_World2Shadow0 * world).xyz * w.x + (_World2Shadow1 * world).xyz * w.y
        + (_World2Shadow2 * world).xyz * w.z + (_World2Shadow3 * world).xyz * w.w;
    highp float lit = texture(_ShadowMapTexture, coord);
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    SV_Target0 = vec4(shadow);
}
#endif
"
                }
                SubProgram "metal " {
                    Bind "vertex" ATTR0
                    Bind "normal" ATTR1
                    Bind "texcoord" ATTR2
                    ConstBuffer "$Globals" 128
                    Matrix 0 [glstate_matrix_mvp]
                    Matrix 64 [glstate_matrix_projection]
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float4 _glesVertex [[attribute(0)]];
    float3 _glesNormal [[attribute(1)]];
    float4 _glesMultiTexCoord0 [[attribute(2)]];
};
struct xlatMtlShaderOutput {
    float4 gl_Position [[position]];
    float2 xlv_TEXCOORD0;
    float3 xlv_RAY;
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
    float4x4 glstate_matrix_projection;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o.gl_Position = (_mtl_u.glstate_matrix_projection * float4(_mtl_i._glesVertex.xyz, 1.0));
    _mtl_o.xlv_TEXCOORD0 = _mtl_i._glesMultiTexCoord0.xy;
    _mtl_o.xlv_RAY = _mtl_i._glesNormal;
    return _mtl_o;
}
"
                }
            }
            Program "fp" {
                SubProgram "gles " { }
                SubProgram "gles3 " { }
                SubProgram "metal " {
                    SetTexture 0 [_CameraDepthTexture] 2D 0
                    SetTexture 1 [_ShadowMapTexture] 2D 1
                    ConstBuffer "$Globals" 512
                    Matrix 0 [_CameraToWorld]
                    Matrix 64 [kemra_World2Shadow0]
                    Matrix 128 [_World2Shadow1]
                    Matrix 192 [_World2Shadow2]
                    Matrix 256 [_World2Shadow3]
                    Vector 320 [_ZBufferParams]
                    Vector 336 [_ProjectionParams]
                    Vector 352 [_LightSplitsNear]
                    Vector 368 [_LightSplitsFar]
                    Vector 384 [kemra_ShadowSplitSpheres0]
                    Vector 400 [kemra_ShadowSplitSpheres1]
                    Vector 416 [kemra_ShadowSplitSpheres2]
                    Vector 432 [kemra_ShadowSplitSpheres3]
                    Vector 448 [kemra_ShadowSplitSqRadii]
                    Vector 464 [kemra_ShadowSplitSpheresOn]
                    Vector 480 [_LightShadowData]
                    Vector 496 [kemra_ShadowFadeCenterAndType]
"#include <metal_stdlib>
using namespace metal;
constexpr sampler _mtl_xl_shadow_sampler(address::clamp_to_edge, filter::linear, compare_func::less_equal);
struct xlatMtlShaderInput {
    float2 xlv_TEXCOORD0;
    float3 xlv_RAY;
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
struct xlatMtlShaderUniform {
    float4x4 _CameraToWorld;
    float4x4 kemra_World2Shadow0;
    float4x4 _World2Shadow1;
    float4x4 _World2Shadow2;
    float4x4 _World2Shadow3;
    float4 _ZBufferParams;
    float4 _ProjectionParams;
    float4 _LightSplitsNear;
    float4 _LightSplitsFar;
    float4 kemra_ShadowSplitSpheres0;
    float4 kemra_ShadowSplitSpheres1;
    float4 kemra_ShadowSplitSpheres2;
    float4 kemra_ShadowSplitSpheres3;
    float4 kemra_ShadowSplitSqRadii;
    float4 kemra_ShadowSplitSpheresOn;
    float4 _LightShadowData;
    float4 kemra_ShadowFadeCenterAndType;
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]], texture2d<float> _CameraDepthTexture [[texture(0)]], sampler _mtlsmp__CameraDepthTexture [[sampler(0)]], depth2d<float> _ShadowMapTexture [[texture(1)]], sampler _mtlsmp__ShadowMapTexture [[sampler(1)]])
{
    xlatMtlShaderOutput _mtl_o;
    float depth = _CameraDepthTexture.sample(_mtlsmp__CameraDepthTexture, _mtl_i.xlv_TEXCOORD0).x;
    float eye = 1.0 / (_mtl_u._ZBufferParams.z * depth + _mtl_u._ZBufferParams.w);
    float3 vpos = _mtl_i.xlv_RAY * (eye / _mtl_u._ProjectionParams.z);
    float4 world = _mtl_u._CameraToWorld * float4(vpos, 1.0);
    float4 byDepth = float4(float4(vpos.z) >= _mtl_u._LightSplitsNear) * float4(float4(vpos.z) < _mtl_u._LightSplitsFar);
    float3 c0 = world.xyz - _mtl_u.kemra_ShadowSplitSpheres0.xyz;
    float3 c1 = world.xyz - _mtl_u.kemra_ShadowSplitSpheres1.xyz;
    float3 c2 = world.xyz - _mtl_u.kemra_ShadowSplitSpheres2.xyz;
    float3 c3 = world.xyz - _mtl_u.kemra_ShadowSplitSpheres3.xyz;
    float4 d2 = float4(dot(c0, c0), dot(c1, c1), dot(c2, c2), dot(c3, c3));
    float4 bySphere = float4(d2 < _mtl_u.kemra_ShadowSplitSqRadii);
    bySphere.yzw = clamp(bySphere.yzw - bySphere.xyz, 0.0, 1.0);
    float4 w = mix(byDepth, bySphere, _mtl_u.kemra_ShadowSplitSpheresOn.x);
    float fadeDistance = _mtl_u.kemra_ShadowFadeCenterAndType.w > 0.5
        ? distance(world.xyz, _mtl_u.kemra_ShadowFadeCenterAndType.xyz) : vpos.z;
    float3 coord = (_mtl_u.kemra_World2Shadow0 * world).xyz * w.x + (_mtl_u._World2Shadow1 * world).xyz * w.y
        + (_mtl_u._World2Shadow2 * world).xyz * w.z + (_mtl_u._World2Shadow3 * world).xyz * w.w;
    float lit = _ShadowMapTexture.sample_compare(_mtl_xl_shadow_sampler, coord.xy, coord.z);
    float shadow = mix(_mtl_u._LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(fadeDistance * _mtl_u._LightShadowData.z + _mtl_u._LightShadowData.w, 0.0, 1.0));
    _mtl_o._glesFragData_0 = half4(shadow);
    return _mtl_o;
}
"
                }
            }
        }
    }
    SubShader {
        Tags { "ShadowmapFilter" = "PCF_5x5" }
        Pass {
            ZTest Always Cull Off ZWrite Off
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_projection;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec3 xlv_RAY;
void main ()
{
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
    xlv_RAY = _glesNormal;
    gl_Position = glstate_matrix_projection * vec4(_glesVertex.xyz, 1.0);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _ShadowMapTexture;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 kemra_World2Shadow0;
uniform highp mat4 _World2Shadow1;
uniform highp mat4 _World2Shadow2;
uniform highp mat4 _World2Shadow3;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 kemra_ShadowSplitSpheres0;
uniform highp vec4 kemra_ShadowSplitSpheres1;
uniform highp vec4 kemra_ShadowSplitSpheres2;
uniform highp vec4 kemra_ShadowSplitSpheres3;
uniform highp vec4 kemra_ShadowSplitSqRadii;
uniform highp vec4 kemra_ShadowSplitSpheresOn;
uniform highp vec4 _LightShadowData;
uniform highp vec4 kemra_ShadowFadeCenterAndType;
uniform highp vec4 kemra_ShadowMapTexel;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec3 xlv_RAY;
void main ()
{
    // The pixel's view position from its depth along the far-plane ray.
    highp float depth = texture2D(_CameraDepthTexture, xlv_TEXCOORD0).r;
    highp float eye = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    highp vec3 vpos = xlv_RAY * (eye / _ProjectionParams.z);
    highp vec4 world = _CameraToWorld * vec4(vpos, 1.0);
    // The cascade: by view depth, or by the first split sphere holding the pixel.
    highp vec4 byDepth = vec4(greaterThanEqual(vec4(vpos.z), _LightSplitsNear)) * vec4(lessThan(vec4(vpos.z), _LightSplitsFar));
    highp vec3 c0 = world.xyz - kemra_ShadowSplitSpheres0.xyz;
    highp vec3 c1 = world.xyz - kemra_ShadowSplitSpheres1.xyz;
    highp vec3 c2 = world.xyz - kemra_ShadowSplitSpheres2.xyz;
    highp vec3 c3 = world.xyz - kemra_ShadowSplitSpheres3.xyz;
    highp vec4 d2 = vec4(dot(c0, c0), dot(c1, c1), dot(c2, c2), dot(c3, c3));
    highp vec4 bySphere = vec4(lessThan(d2, kemra_ShadowSplitSqRadii));
    bySphere.yzw = clamp(bySphere.yzw - bySphere.xyz, 0.0, 1.0);
    highp vec4 w = mix(byDepth, bySphere, kemra_ShadowSplitSpheresOn.x);
    highp float fadeDistance = kemra_ShadowFadeCenterAndType.w > 0.5
        ? distance(world.xyz, kemra_ShadowFadeCenterAndType.xyz) : vpos.z;
    highp vec3 coord = (kemra_World2Shadow0 * world).xyz * w.x + (_World2Shadow1 * world).xyz * w.y
        + (_World2Shadow2 * world).xyz * w.z + (_World2Shadow3 * world).xyz * w.w;
    highp vec2 texel = kemra_ShadowMapTexel.xy;
    highp float lit = 0.25 * (step(coord.z, texture2D(_ShadowMapTexture, coord.xy + vec2(-0.5, -0.5) * texel).r)
        + step(coord.z, texture2D(_ShadowMapTexture, coord.xy + vec2(0.5, -0.5) * texel).r)
        + step(coord.z, texture2D(_ShadowMapTexture, coord.xy + vec2(-0.5, 0.5) * texel).r)
        + step(coord.z, texture2D(_ShadowMapTexture, coord.xy + vec2(0.5, 0.5) * texel).r));
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    gl_FragData[0] = vec4(shadow);
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_projection;
out highp vec2 vs_TEXCOORD0;
out highp vec3 vs_RAY;
void main ()
{
    vs_TEXCOORD0 = in_TEXCOORD0.xy;
    vs_RAY = in_NORMAL0;
    gl_Position = glstate_matrix_projection * vec4(in_POSITION0.xyz, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 kemra_World2Shadow0;
uniform highp mat4 _World2Shadow1;
uniform highp mat4 _World2Shadow2;
uniform highp mat4 _World2Shadow3;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 kemra_ShadowSplitSpheres0;
uniform highp vec4 kemra_ShadowSplitSpheres1;
uniform highp vec4 kemra_ShadowSplitSpheres2;
uniform highp vec4 kemra_ShadowSplitSpheres3;
uniform highp vec4 kemra_ShadowSplitSqRadii;
uniform highp vec4 kemra_ShadowSplitSpheresOn;
uniform highp vec4 _LightShadowData;
uniform highp vec4 kemra_ShadowFadeCenterAndType;
in highp vec2 vs_TEXCOORD0;
in highp vec3 vs_RAY;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    // The pixel's view position from its depth along the far-plane ray.
    highp float depth = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
    highp float eye = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    highp vec3 vpos = vs_RAY * (eye / _ProjectionParams.z);
    highp vec4 world = _CameraToWorld * vec4(vpos, 1.0);
    // The cascade: by view depth, or by the first split sphere holding the pixel.
    highp vec4 byDepth = vec4(greaterThanEqual(vec4(vpos.z), _LightSplitsNear)) * vec4(lessThan(vec4(vpos.z), _LightSplitsFar));
    highp vec3 c0 = world.xyz - kemra_ShadowSplitSpheres0.xyz;
    highp vec3 c1 = world.xyz - kemra_ShadowSplitSpheres1.xyz;
    highp vec3 c2 = world.xyz - kemra_ShadowSplitSpheres2.xyz;
    highp vec3 c3 = world.xyz - kemra_ShadowSplitSpheres3.xyz;
    highp vec4 d2 = vec4(dot(c0, c0), dot(c1, c1), dot(c2, c2), dot(c3, c3));
    highp vec4 bySphere = vec4(lessThan(d2, kemra_ShadowSplitSqRadii));
    bySphere.yzw = clamp(bySphere.yzw - bySphere.xyz, 0.0, 1.0);
    highp vec4 w = mix(byDepth, bySphere, kemra_ShadowSplitSpheresOn.x);
    highp float fadeDistance = kemra_ShadowFadeCenterAndType.w > 0.5
        ? distance(world.xyz, kemra_ShadowFadeCenterAndType.xyz) : vpos.z;
    highp vec3 coord = (kemra_World2Shadow0 * world).xyz * w.x + (_World2Shadow1 * world).xyz * w.y
        + (_World2Shadow2 * world).xyz * w.z + (_World2Shadow3 * world).xyz * w.w;
    highp vec2 texel = 1.0 / vec2(textureSize(_ShadowMapTexture, 0));
    highp float lit = 0.25 * (texture(_ShadowMapTexture, coord + vec3(-0.5 * texel.x, -0.5 * texel.y, 0.0))
        + texture(_ShadowMapTexture, coord + vec3(0.5 * texel.x, -0.5 * texel.y, 0.0))
        + texture(_ShadowMapTexture, coord + vec3(-0.5 * texel.x, 0.5 * texel.y, 0.0))
        + texture(_ShadowMapTexture, coord + vec3(0.5 * texel.x, 0.5 * texel.y, 0.0)));
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
    SV_Target0 = vec4(shadow);
}
#endif
"
                }
                SubProgram "metal " {
                    Bind "vertex" ATTR0
                    Bind "normal" ATTR1
                    Bind "texcoord" ATTR2
                    ConstBuffer "$Globals" 128
                    Matrix 0 [glstate_matrix_mvp]
                    Matrix 64 [glstate_matrix_projection]
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float4 _glesVertex [[attribute(0)]];
    float3 _glesNormal [[attribute(1)]];
    float4 _glesMultiTexCoord0 [[attribute(2)]];
};
struct xlatMtlShaderOutput {
    float4 gl_Position [[position]];
    float2 xlv_TEXCOORD0;
    float3 xlv_RAY;
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
    float4x4 glstate_matrix_projection;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o.gl_Position = (_mtl_u.glstate_matrix_projection * float4(_mtl_i._glesVertex.xyz, 1.0));
    _mtl_o.xlv_TEXCOORD0 = _mtl_i._glesMultiTexCoord0.xy;
    _mtl_o.xlv_RAY = _mtl_i._glesNormal;
    return _mtl_o;
}
"
                }
            }
            Program "fp" {
                SubProgram "gles " { }
                SubProgram "gles3 " { }
                SubProgram "metal " {
                    SetTexture 0 [_CameraDepthTexture] 2D 0
                    SetTexture 1 [_ShadowMapTexture] 2D 1
                    ConstBuffer "$Globals" 512
                    Matrix 0 [_CameraToWorld]
                    Matrix 64 [kemra_World2Shadow0]
                    Matrix 128 [_World2Shadow1]
                    Matrix 192 [_World2Shadow2]
                    Matrix 256 [_World2Shadow3]
                    Vector 320 [_ZBufferParams]
                    Vector 336 [_ProjectionParams]
                    Vector 352 [_LightSplitsNear]
                    Vector 368 [_LightSplitsFar]
                    Vector 384 [kemra_ShadowSplitSpheres0]
                    Vector 400 [kemra_ShadowSplitSpheres1]
                    Vector 416 [kemra_ShadowSplitSpheres2]
                    Vector 432 [kemra_ShadowSplitSpheres3]
                    Vector 448 [kemra_ShadowSplitSqRadii]
                    Vector 464 [kemra_ShadowSplitSpheresOn]
                    Vector 480 [_LightShadowData]
                    Vector 496 [kemra_ShadowFadeCenterAndType]
"#include <metal_stdlib>
using namespace metal;
constexpr sampler _mtl_xl_shadow_sampler(address::clamp_to_edge, filter::linear, compare_func::less_equal);
struct xlatMtlShaderInput {
    float2 xlv_TEXCOORD0;
    float3 xlv_RAY;
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
struct xlatMtlShaderUniform {
    float4x4 _CameraToWorld;
    float4x4 kemra_World2Shadow0;
    float4x4 _World2Shadow1;
    float4x4 _World2Shadow2;
    float4x4 _World2Shadow3;
    float4 _ZBufferParams;
    float4 _ProjectionParams;
    float4 _LightSplitsNear;
    float4 _LightSplitsFar;
    float4 kemra_ShadowSplitSpheres0;
    float4 kemra_ShadowSplitSpheres1;
    float4 kemra_ShadowSplitSpheres2;
    float4 kemra_ShadowSplitSpheres3;
    float4 kemra_ShadowSplitSqRadii;
    float4 kemra_ShadowSplitSpheresOn;
    float4 _LightShadowData;
    float4 kemra_ShadowFadeCenterAndType;
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]], texture2d<float> _CameraDepthTexture [[texture(0)]], sampler _mtlsmp__CameraDepthTexture [[sampler(0)]], depth2d<float> _ShadowMapTexture [[texture(1)]], sampler _mtlsmp__ShadowMapTexture [[sampler(1)]])
{
    xlatMtlShaderOutput _mtl_o;
    float depth = _CameraDepthTexture.sample(_mtlsmp__CameraDepthTexture, _mtl_i.xlv_TEXCOORD0).x;
    float eye = 1.0 / (_mtl_u._ZBufferParams.z * depth + _mtl_u._ZBufferParams.w);
    float3 vpos = _mtl_i.xlv_RAY * (eye / _mtl_u._ProjectionParams.z);
    float4 world = _mtl_u._CameraToWorld * float4(vpos, 1.0);
    float4 byDepth = float4(float4(vpos.z) >= _mtl_u._LightSplitsNear) * float4(float4(vpos.z) < _mtl_u._LightSplitsFar);
    float3 c0 = world.xyz - _mtl_u.kemra_ShadowSplitSpheres0.xyz;
    float3 c1 = world.xyz - _mtl_u.kemra_ShadowSplitSpheres1.xyz;
    float3 c2 = world.xyz - _mtl_u.kemra_ShadowSplitSpheres2.xyz;
    float3 c3 = world.xyz - _mtl_u.kemra_ShadowSplitSpheres3.xyz;
    float4 d2 = float4(dot(c0, c0), dot(c1, c1), dot(c2, c2), dot(c3, c3));
    float4 bySphere = float4(d2 < _mtl_u.kemra_ShadowSplitSqRadii);
    bySphere.yzw = clamp(bySphere.yzw - bySphere.xyz, 0.0, 1.0);
    float4 w = mix(byDepth, bySphere, _mtl_u.kemra_ShadowSplitSpheresOn.x);
    float fadeDistance = _mtl_u.kemra_ShadowFadeCenterAndType.w > 0.5
        ? distance(world.xyz, _mtl_u.kemra_ShadowFadeCenterAndType.xyz) : vpos.z;
    float3 coord = (_mtl_u.kemra_World2Shadow0 * world).xyz * w.x + (_mtl_u._World2Shadow1 * world).xyz * w.y
        + (_mtl_u._World2Shadow2 * world).xyz * w.z + (_mtl_u._World2Shadow3 * world).xyz * w.w;
    float2 texel = float2(1.0 / float(_ShadowMapTexture.get_width()), 1.0 / float(_ShadowMapTexture.get_height()));
    float lit = 0.25 * (_ShadowMapTexture.sample_compare(_mtl_xl_shadow_sampler, coord.xy + float2(-0.5, -0.5) * texel, coord.z)
        + _ShadowMapTexture.sample_compare(_mtl_xl_shadow_sampler, coord.xy + float2(0.5, -0.5) * texel, coord.z)
        + _ShadowMapTexture.sample_compare(_mtl_xl_shadow_sampler, coord.xy + float2(-0.5, 0.5) * texel, coord.z)
        + _ShadowMapTexture.sample_compare(_mtl_xl_shadow_sampler, coord.xy + float2(0.5, 0.5) * texel, coord.z));
    float shadow = mix(_mtl_u._LightShadowData.x, 1.0, lit);
    shadow = mix(shadow, 1.0, clamp(fadeDistance * _mtl_u._LightShadowData.z + _mtl_u._LightShadowData.w, 0.0, 1.0));
    _mtl_o._glesFragData_0 = half4(shadow);
    return _mtl_o;
}
"
                }
            }
        }
    }
    Fallback Off
}
