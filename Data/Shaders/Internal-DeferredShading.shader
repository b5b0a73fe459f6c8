// The lights and the final pass of deferred shading. Pass 0 adds one light
// to the lighting buffer: the pixel's position comes from the resolved depth,
// its albedo and normal from the G-buffers, and the light's values (its
// shadow variants included) are its forward pass's; blended by "_SrcBlend"/"_DstBlend" (One/One in HDR; without
// HDR DstColor/Zero multiplies exp2(-light) into the buffer). The render loop
// sets the depth test, culling and stencil per volume. Pass 1 decodes the LDR
// lighting buffer ("_LightBuffer") into the camera's target where the
// stencil marks an object ("_StencilNonBackground").
Shader "Hidden/Internal-DeferredShading" {
    Properties {
        _SrcBlend ("", Float) = 1
        _DstBlend ("", Float) = 1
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture2;
uniform highp vec4 _ScreenParams;
uniform highp mat4 kemra_CameraInvProjection;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp mat4 _LightMatrix0;
uniform highp sampler2D _LightTexture0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    // The pixel's world position from the resolved depth.
    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec4 view = kemra_CameraInvProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view.xyz /= view.w;
    highp vec3 world = (_CameraToWorld * vec4(view.xy, -view.z, 1.0)).xyz;
    highp vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;
    highp vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    // As the forward additive pass: directional lights (w 0) shine from a
    // direction, the others from a point through the attenuation ramp.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - world * _WorldSpaceLightPos0.w;
    highp vec3 lightSpace = (_LightMatrix0 * vec4(world, 1.0)).xyz;
    highp float attenuation = _WorldSpaceLightPos0.w == 0.0 ? 1.0
        : texture(_LightTexture0, vec2(dot(lightSpace, lightSpace), 0.5)).w;
    highp float diffuse = max(0.0, dot(n, normalize(toLight)));
    highp vec3 light = albedo * diffuse * attenuation * _LightColor0.rgb;
    SV_Target0 = vec4(exp2(-light), 1.0);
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
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture2;
uniform highp vec4 _ScreenParams;
uniform highp mat4 kemra_CameraInvProjection;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp mat4 _LightMatrix0;
uniform highp sampler2D _LightTexture0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    // The pixel's world position from the resolved depth.
    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec4 view = kemra_CameraInvProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view.xyz /= view.w;
    highp vec3 world = (_CameraToWorld * vec4(view.xy, -view.z, 1.0)).xyz;
    highp vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;
    highp vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    // As the forward additive pass: directional lights (w 0) shine from a
    // direction, the others from a point through the attenuation ramp.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - world * _WorldSpaceLightPos0.w;
    highp vec3 lightSpace = (_LightMatrix0 * vec4(world, 1.0)).xyz;
    highp float attenuation = _WorldSpaceLightPos0.w == 0.0 ? 1.0
        : texture(_LightTexture0, vec2(dot(lightSpace, lightSpace), 0.5)).w;
    highp float diffuse = max(0.0, dot(n, normalize(toLight)));
    highp vec3 light = albedo * diffuse * attenuation * _LightColor0.rgb;
    SV_Target0 = vec4(light, 0.0);
}
#endif
"
                }
                SubProgram "gles3 " {
Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture2;
uniform highp vec4 _ScreenParams;
uniform highp mat4 kemra_CameraInvProjection;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp mat4 _LightMatrix0;
uniform highp sampler2D _LightTexture0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 kemra_ShadowFadeCenterAndType;
uniform highp mat4 kemra_World2Shadow0;
uniform highp sampler2DShadow _ShadowMapTexture;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    // The pixel's world position from the resolved depth.
    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec4 view = kemra_CameraInvProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view.xyz /= view.w;
    highp vec3 world = (_CameraToWorld * vec4(view.xy, -view.z, 1.0)).xyz;
    highp vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;
    highp vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    // As the forward additive pass: directional lights (w 0) shine from a
    // direction, the others from a point through the attenuation ramp.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - world * _WorldSpaceLightPos0.w;
    highp vec3 lightSpace = (_LightMatrix0 * vec4(world, 1.0)).xyz;
    highp float attenuation = _WorldSpaceLightPos0.w == 0.0 ? 1.0
        : texture(_LightTexture0, vec2(dot(lightSpace, lightSpace), 0.5)).w;
    highp float diffuse = max(0.0, dot(n, normalize(toLight)));
    // As the forward base pass: the map compares in hardware, faded out
    // towards the shadow distance around the fade centre.
    highp vec4 coord = kemra_World2Shadow0 * vec4(world, 1.0);
    highp float shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, coord.xyz));
    shadow = mix(shadow, 1.0, clamp(distance(world, kemra_ShadowFadeCenterAndType.xyz) * _LightShadowData.z +
        _LightShadowData.w, 0.0, 1.0));
    highp vec3 light = albedo * diffuse * attenuation * shadow * _LightColor0.rgb;
    SV_Target0 = vec4(exp2(-light), 1.0);
}
#endif
"

                }
                SubProgram "gles3 " {
Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" "KEMRA_HDR_ON" }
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture2;
uniform highp vec4 _ScreenParams;
uniform highp mat4 kemra_CameraInvProjection;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp mat4 _LightMatrix0;
uniform highp sampler2D _LightTexture0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 kemra_ShadowFadeCenterAndType;
uniform highp mat4 kemra_World2Shadow0;
uniform highp sampler2DShadow _ShadowMapTexture;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    // The pixel's world position from the resolved depth.
    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec4 view = kemra_CameraInvProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view.xyz /= view.w;
    highp vec3 world = (_CameraToWorld * vec4(view.xy, -view.z, 1.0)).xyz;
    highp vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;
    highp vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    // As the forward additive pass: directional lights (w 0) shine from a
    // direction, the others from a point through the attenuation ramp.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - world * _WorldSpaceLightPos0.w;
    highp vec3 lightSpace = (_LightMatrix0 * vec4(world, 1.0)).xyz;
    highp float attenuation = _WorldSpaceLightPos0.w == 0.0 ? 1.0
        : texture(_LightTexture0, vec2(dot(lightSpace, lightSpace), 0.5)).w;
    highp float diffuse = max(0.0, dot(n, normalize(toLight)));
    // As the forward base pass: the map compares in hardware, faded out
    // towards the shadow distance around the fade centre.
    highp vec4 coord = kemra_World2Shadow0 * vec4(world, 1.0);
    highp float shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, coord.xyz));
    shadow = mix(shadow, 1.0, clamp(distance(world, kemra_ShadowFadeCenterAndType.xyz) * _LightShadowData.z +
        _LightShadowData.w, 0.0, 1.0));
    highp vec3 light = albedo * diffuse * attenuation * shadow * _LightColor0.rgb;
    SV_Target0 = vec4(light, 0.0);
}
#endif
"

                }
                SubProgram "gles3 " {
Keywords { "SHADOWS_SCREEN" }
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture2;
uniform highp vec4 _ScreenParams;
uniform highp mat4 kemra_CameraInvProjection;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp mat4 _LightMatrix0;
uniform highp sampler2D _LightTexture0;
uniform highp sampler2D _ShadowMapTexture;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    // The pixel's world position from the resolved depth.
    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec4 view = kemra_CameraInvProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view.xyz /= view.w;
    highp vec3 world = (_CameraToWorld * vec4(view.xy, -view.z, 1.0)).xyz;
    highp vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;
    highp vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    // As the forward additive pass: directional lights (w 0) shine from a
    // direction, the others from a point through the attenuation ramp.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - world * _WorldSpaceLightPos0.w;
    highp vec3 lightSpace = (_LightMatrix0 * vec4(world, 1.0)).xyz;
    highp float attenuation = _WorldSpaceLightPos0.w == 0.0 ? 1.0
        : texture(_LightTexture0, vec2(dot(lightSpace, lightSpace), 0.5)).w;
    highp float diffuse = max(0.0, dot(n, normalize(toLight)));
    // The collected screen-space shadow of this pixel, faded already.
    highp float shadow = texture(_ShadowMapTexture, uv).r;
    highp vec3 light = albedo * diffuse * attenuation * shadow * _LightColor0.rgb;
    SV_Target0 = vec4(exp2(-light), 1.0);
}
#endif
"

                }
                SubProgram "gles3 " {
Keywords { "SHADOWS_SCREEN" "KEMRA_HDR_ON" }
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture2;
uniform highp vec4 _ScreenParams;
uniform highp mat4 kemra_CameraInvProjection;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp mat4 _LightMatrix0;
uniform highp sampler2D _LightTexture0;
uniform highp sampler2D _ShadowMapTexture;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    // The pixel's world position from the resolved depth.
    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec4 view = kemra_CameraInvProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view.xyz /= view.w;
    highp vec3 world = (_CameraToWorld * vec4(view.xy, -view.z, 1.0)).xyz;
    highp vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;
    highp vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    // As the forward additive pass: directional lights (w 0) shine from a
    // direction, the others from a point through the attenuation ramp.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - world * _WorldSpaceLightPos0.w;
    highp vec3 lightSpace = (_LightMatrix0 * vec4(world, 1.0)).xyz;
    highp float attenuation = _WorldSpaceLightPos0.w == 0.0 ? 1.0
        : texture(_LightTexture0, vec2(dot(lightSpace, lightSpace), 0.5)).w;
    highp float diffuse = max(0.0, dot(n, normalize(toLight)));
    // The collected screen-space shadow of this pixel, faded already.
    highp float shadow = texture(_ShadowMapTexture, uv).r;
    highp vec3 light = albedo * diffuse * attenuation * shadow * _LightColor0.rgb;
    SV_Target0 = vec4(light, 0.0);
}
#endif
"

                }
                SubProgram "gles3 " {
Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture2;
uniform highp vec4 _ScreenParams;
uniform highp mat4 kemra_CameraInvProjection;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp mat4 _LightMatrix0;
uniform highp sampler2D _LightTexture0;
uniform highp mat4 kemra_World2Shadow0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2DShadow _ShadowMapTexture;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    // The pixel's world position from the resolved depth.
    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec4 view = kemra_CameraInvProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view.xyz /= view.w;
    highp vec3 world = (_CameraToWorld * vec4(view.xy, -view.z, 1.0)).xyz;
    highp vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;
    highp vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    // As the forward additive pass: directional lights (w 0) shine from a
    // direction, the others from a point through the attenuation ramp.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - world * _WorldSpaceLightPos0.w;
    highp vec3 lightSpace = (_LightMatrix0 * vec4(world, 1.0)).xyz;
    highp float attenuation = _WorldSpaceLightPos0.w == 0.0 ? 1.0
        : texture(_LightTexture0, vec2(dot(lightSpace, lightSpace), 0.5)).w;
    highp float diffuse = max(0.0, dot(n, normalize(toLight)));
    // The spot map compares the projected depth in hardware.
    highp vec4 coord = kemra_World2Shadow0 * vec4(world, 1.0);
    highp float shadow = mix(_LightShadowData.x, 1.0, textureProj(_ShadowMapTexture, coord));
    highp vec3 light = albedo * diffuse * attenuation * shadow * _LightColor0.rgb;
    SV_Target0 = vec4(exp2(-light), 1.0);
}
#endif
"

                }
                SubProgram "gles3 " {
Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "KEMRA_HDR_ON" }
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture2;
uniform highp vec4 _ScreenParams;
uniform highp mat4 kemra_CameraInvProjection;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp mat4 _LightMatrix0;
uniform highp sampler2D _LightTexture0;
uniform highp mat4 kemra_World2Shadow0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2DShadow _ShadowMapTexture;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    // The pixel's world position from the resolved depth.
    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec4 view = kemra_CameraInvProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view.xyz /= view.w;
    highp vec3 world = (_CameraToWorld * vec4(view.xy, -view.z, 1.0)).xyz;
    highp vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;
    highp vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    // As the forward additive pass: directional lights (w 0) shine from a
    // direction, the others from a point through the attenuation ramp.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - world * _WorldSpaceLightPos0.w;
    highp vec3 lightSpace = (_LightMatrix0 * vec4(world, 1.0)).xyz;
    highp float attenuation = _WorldSpaceLightPos0.w == 0.0 ? 1.0
        : texture(_LightTexture0, vec2(dot(lightSpace, lightSpace), 0.5)).w;
    highp float diffuse = max(0.0, dot(n, normalize(toLight)));
    // The spot map compares the projected depth in hardware.
    highp vec4 coord = kemra_World2Shadow0 * vec4(world, 1.0);
    highp float shadow = mix(_LightShadowData.x, 1.0, textureProj(_ShadowMapTexture, coord));
    highp vec3 light = albedo * diffuse * attenuation * shadow * _LightColor0.rgb;
    SV_Target0 = vec4(light, 0.0);
}
#endif
"

                }
                SubProgram "gles3 " {
Keywords { "POINT" "SHADOWS_CUBE" }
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture2;
uniform highp vec4 _ScreenParams;
uniform highp mat4 kemra_CameraInvProjection;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp mat4 _LightMatrix0;
uniform highp sampler2D _LightTexture0;
uniform highp vec4 _LightPositionRange;
uniform highp vec4 _LightShadowData;
uniform highp samplerCube _ShadowMapTexture;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    // The pixel's world position from the resolved depth.
    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec4 view = kemra_CameraInvProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view.xyz /= view.w;
    highp vec3 world = (_CameraToWorld * vec4(view.xy, -view.z, 1.0)).xyz;
    highp vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;
    highp vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    // As the forward additive pass: directional lights (w 0) shine from a
    // direction, the others from a point through the attenuation ramp.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - world * _WorldSpaceLightPos0.w;
    highp vec3 lightSpace = (_LightMatrix0 * vec4(world, 1.0)).xyz;
    highp float attenuation = _WorldSpaceLightPos0.w == 0.0 ? 1.0
        : texture(_LightTexture0, vec2(dot(lightSpace, lightSpace), 0.5)).w;
    highp float diffuse = max(0.0, dot(n, normalize(toLight)));
    // The cube map holds the nearest caster's distance over the range, in RGBA.
    highp vec3 fromLight = world - _LightPositionRange.xyz;
    highp float stored = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float shadow = mix(_LightShadowData.x, 1.0, length(fromLight) * _LightPositionRange.w <= stored ? 1.0 : 0.0);
    highp vec3 light = albedo * diffuse * attenuation * shadow * _LightColor0.rgb;
    SV_Target0 = vec4(exp2(-light), 1.0);
}
#endif
"

                }
                SubProgram "gles3 " {
Keywords { "POINT" "SHADOWS_CUBE" "KEMRA_HDR_ON" }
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture2;
uniform highp vec4 _ScreenParams;
uniform highp mat4 kemra_CameraInvProjection;
uniform highp mat4 _CameraToWorld;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp mat4 _LightMatrix0;
uniform highp sampler2D _LightTexture0;
uniform highp vec4 _LightPositionRange;
uniform highp vec4 _LightShadowData;
uniform highp samplerCube _ShadowMapTexture;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    // The pixel's world position from the resolved depth.
    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp vec4 view = kemra_CameraInvProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view.xyz /= view.w;
    highp vec3 world = (_CameraToWorld * vec4(view.xy, -view.z, 1.0)).xyz;
    highp vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;
    highp vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    // As the forward additive pass: directional lights (w 0) shine from a
    // direction, the others from a point through the attenuation ramp.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - world * _WorldSpaceLightPos0.w;
    highp vec3 lightSpace = (_LightMatrix0 * vec4(world, 1.0)).xyz;
    highp float attenuation = _WorldSpaceLightPos0.w == 0.0 ? 1.0
        : texture(_LightTexture0, vec2(dot(lightSpace, lightSpace), 0.5)).w;
    highp float diffuse = max(0.0, dot(n, normalize(toLight)));
    // The cube map holds the nearest caster's distance over the range, in RGBA.
    highp vec3 fromLight = world - _LightPositionRange.xyz;
    highp float stored = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float shadow = mix(_LightShadowData.x, 1.0, length(fromLight) * _LightPositionRange.w <= stored ? 1.0 : 0.0);
    highp vec3 light = albedo * diffuse * attenuation * shadow * _LightColor0.rgb;
    SV_Target0 = vec4(light, 0.0);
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
            Stencil {
                Ref [_StencilNonBackground]
                ReadMask [_StencilNonBackground]
                WriteMask 0
                Comp Equal
                Pass Keep
                Fail Keep
                ZFail Keep
            }
            Program "vp" {
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 vs_TEXCOORD0;
void main ()
{
    vs_TEXCOORD0 = in_TEXCOORD0.xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp sampler2D _LightBuffer;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    SV_Target0 = vec4(-log2(texture(_LightBuffer, vs_TEXCOORD0).rgb), 1.0);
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
