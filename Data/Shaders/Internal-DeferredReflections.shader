// The reflections of deferred shading. Pass 0 draws one reflection (the sky
// or a probe's box) into the reflections buffer: the pixel's position comes
// from the resolved depth, its specular colour and normal from the
// G-buffers; the view ray leaving the surface (bent onto the probe's box
// when box projection is on) reads the probe's cube map, decoded by its HDR
// values. Alpha is how far inside the box the pixel lies over the blend
// distance, so a probe blends over the ones before it ("_SrcBlend"/"_DstBlend":
// One/Zero for the sky, SrcAlpha/OneMinusSrcAlpha for probes). Pass 1 adds the
// buffer ("_CameraReflectionsTexture") to the lighting buffer: in HDR as it
// is (One/One), without HDR as exp2(-reflection) multiplied in (DstColor/Zero).
Shader "Hidden/Internal-DeferredReflections" {
    Properties {
        _SrcBlend ("", Float) = 1
        _DstBlend ("", Float) = 0
    }
    SubShader {
        Pass {
            ZWrite Off
            Blend [_SrcBlend] [_DstBlend]
            Program "vp" {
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
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
uniform highp vec4 _ScreenParams;
uniform highp mat4 kemra_CameraInvProjection;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp samplerCube kemra_SpecCube0;
uniform highp vec4 kemra_SpecCube0_HDR;
uniform highp vec4 kemra_SpecCube0_BoxMin;
uniform highp vec4 kemra_SpecCube0_BoxMax;
uniform highp vec4 kemra_SpecCube0_ProbePosition;
uniform highp vec4 kemra_SpecCube1_ProbePosition;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    // The pixel's world position from the resolved depth.
    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec4 view = kemra_CameraInvProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view.xyz /= view.w;
    highp vec3 world = (_CameraToWorld * vec4(view.xy, -view.z, 1.0)).xyz;
    highp vec3 specular = texture(_CameraGBufferTexture1, uv).rgb;
    highp vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    highp vec3 direction = reflect(normalize(world - _WorldSpaceCameraPos), n);
    if (kemra_SpecCube0_ProbePosition.w > 0.0)
    {
        // Where the ray leaves the box, seen from the probe.
        highp vec3 toMax = (kemra_SpecCube0_BoxMax.xyz - world) / direction;
        highp vec3 toMin = (kemra_SpecCube0_BoxMin.xyz - world) / direction;
        highp vec3 exits = mix(toMin, toMax, vec3(greaterThan(direction, vec3(0.0))));
        highp float along = min(min(exits.x, exits.y), exits.z);
        direction = world + direction * along - kemra_SpecCube0_ProbePosition.xyz;
    }
    highp vec4 sampled = textureLod(kemra_SpecCube0, direction, 0.0);
    highp vec3 decoded = kemra_SpecCube0_HDR.x * pow(kemra_SpecCube0_HDR.w * (sampled.a - 1.0) + 1.0,
        kemra_SpecCube0_HDR.y) * sampled.rgb;
    // 1 once the pixel lies the blend distance inside the box (always, for the sky's infinite box).
    highp vec3 inside = min(world - kemra_SpecCube0_BoxMin.xyz, kemra_SpecCube0_BoxMax.xyz - world);
    highp float weight = clamp(min(min(inside.x, inside.y), inside.z) / kemra_SpecCube1_ProbePosition.w, 0.0, 1.0);
    SV_Target0 = vec4(decoded * specular, weight);
}
#endif
"
                }
            }
            Program "fp" {
                SubProgram "gles3 " { }
            }
        }
        Pass {
            ZTest Always ZWrite Off Cull Off
            Blend [_SrcBlend] [_DstBlend]
            Program "vp" {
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
uniform highp sampler2D _CameraReflectionsTexture;
uniform highp vec4 _ScreenParams;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec3 reflection = texture(_CameraReflectionsTexture, gl_FragCoord.xy / _ScreenParams.xy).rgb;
    SV_Target0 = vec4(exp2(-reflection), 1.0);
}
#endif
"
                }
                SubProgram "gles3 " {
Keywords { "KEMRA_HDR_ON" }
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
uniform highp sampler2D _CameraReflectionsTexture;
uniform highp vec4 _ScreenParams;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec3 reflection = texture(_CameraReflectionsTexture, gl_FragCoord.xy / _ScreenParams.xy).rgb;
    SV_Target0 = vec4(reflection, 0.0);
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
