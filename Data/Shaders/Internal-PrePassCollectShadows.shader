// Collects a directional light's cascaded shadow map at each pixel of the
// camera's depth texture into a screen-space shadow texture: the pixel's
// world position from its depth along the far-plane ray in the normal, the
// cascade by view depth (or by split sphere with stable fit), the map
// compared in hardware, then the light's strength and the distance fade.
// Subshader 1 is the soft filter (four taps).
Shader "Hidden/Internal-PrePassCollectShadows" {
    Properties { _ShadowMapTexture ("", 2D) = "white" {} }
    SubShader {
        Pass {
            ZTest Always Cull Off ZWrite Off
            Program "vp" {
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
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 kemra_World2Shadow0;
uniform highp mat4 _World2Shadow1;
uniform highp mat4 _World2Shadow2;
uniform highp mat4 _World2Shadow3;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 kemra_ShadowSplitSpheres0;
uniform highp vec4 kemra_ShadowSplitSpheres1;
uniform highp vec4 kemra_ShadowSplitSpheres2;
uniform highp vec4 kemra_ShadowSplitSpheres3;
uniform highp vec4 kemra_ShadowSplitSqRadii;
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
    highp vec4 w = vec4(greaterThanEqual(vec4(vpos.z), _LightSplitsNear)) * vec4(lessThan(vec4(vpos.z), _LightSplitsFar));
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
                SubProgram "gles3 " {
Keywords { "SHADOWS_SPLIT_SPHERES" }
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
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 kemra_World2Shadow0;
uniform highp mat4 _World2Shadow1;
uniform highp mat4 _World2Shadow2;
uniform highp mat4 _World2Shadow3;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 kemra_ShadowSplitSpheres0;
uniform highp vec4 kemra_ShadowSplitSpheres1;
uniform highp vec4 kemra_ShadowSplitSpheres2;
uniform highp vec4 kemra_ShadowSplitSpheres3;
uniform highp vec4 kemra_ShadowSplitSqRadii;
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
    highp vec3 c0 = world.xyz - kemra_ShadowSplitSpheres0.xyz;
    highp vec3 c1 = world.xyz - kemra_ShadowSplitSpheres1.xyz;
    highp vec3 c2 = world.xyz - kemra_ShadowSplitSpheres2.xyz;
    highp vec3 c3 = world.xyz - kemra_ShadowSplitSpheres3.xyz;
    highp vec4 d2 = vec4(dot(c0, c0), dot(c1, c1), dot(c2, c2), dot(c3, c3));
    highp vec4 w = vec4(lessThan(d2, kemra_ShadowSplitSqRadii));
    w.yzw = clamp(w.yzw - w.xyz, 0.0, 1.0);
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
            }
            Program "fp" {
                SubProgram "gles3 " { }
            }
        }
    }
    SubShader {
        Tags { "ShadowmapFilter" = "PCF_5x5" }
        Pass {
            ZTest Always Cull Off ZWrite Off
            Program "vp" {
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
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 kemra_World2Shadow0;
uniform highp mat4 _World2Shadow1;
uniform highp mat4 _World2Shadow2;
uniform highp mat4 _World2Shadow3;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 kemra_ShadowSplitSpheres0;
uniform highp vec4 kemra_ShadowSplitSpheres1;
uniform highp vec4 kemra_ShadowSplitSpheres2;
uniform highp vec4 kemra_ShadowSplitSpheres3;
uniform highp vec4 kemra_ShadowSplitSqRadii;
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
    highp vec4 w = vec4(greaterThanEqual(vec4(vpos.z), _LightSplitsNear)) * vec4(lessThan(vec4(vpos.z), _LightSplitsFar));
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
                SubProgram "gles3 " {
Keywords { "SHADOWS_SPLIT_SPHERES" }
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
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 kemra_World2Shadow0;
uniform highp mat4 _World2Shadow1;
uniform highp mat4 _World2Shadow2;
uniform highp mat4 _World2Shadow3;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 kemra_ShadowSplitSpheres0;
uniform highp vec4 kemra_ShadowSplitSpheres1;
uniform highp vec4 kemra_ShadowSplitSpheres2;
uniform highp vec4 kemra_ShadowSplitSpheres3;
uniform highp vec4 kemra_ShadowSplitSqRadii;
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
    highp vec3 c0 = world.xyz - kemra_ShadowSplitSpheres0.xyz;
    highp vec3 c1 = world.xyz - kemra_ShadowSplitSpheres1.xyz;
    highp vec3 c2 = world.xyz - kemra_ShadowSplitSpheres2.xyz;
    highp vec3 c3 = world.xyz - kemra_ShadowSplitSpheres3.xyz;
    highp vec4 d2 = vec4(dot(c0, c0), dot(c1, c1), dot(c2, c2), dot(c3, c3));
    highp vec4 w = vec4(lessThan(d2, kemra_ShadowSplitSqRadii));
    w.yzw = clamp(w.yzw - w.xyz, 0.0, 1.0);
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
            }
            Program "fp" {
                SubProgram "gles3 " { }
            }
        }
    }
    Fallback Off
}
