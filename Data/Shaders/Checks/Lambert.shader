// Diffuse lighting for check scenes: the base pass lights "_Color" with the
// ambient harmonics' constant term and the main light's N.L (its shadow
// variants scaling N.L by the light's shadow); the additive pass adds one
// more light, attenuated through "_LightTexture0"; the deferred pass writes
// the G-buffers (albedo, specular, normal, ambient light) for the deferred
// shading lights to add to; the legacy deferred passes write the normal
// (PrePassBase) and then light "_Color" with the ambient term and the light
// buffer (PrePassFinal); the shadow-caster pass writes depth alone.
Shader "Checks/Lambert" {
    Properties { _Color ("Color", Color) = (1, 1, 1, 1) }
    SubShader {
        Tags { "Queue" = "Geometry" "RenderType" = "Opaque" }
        Pass {
            Tags { "LightMode" = "ForwardBase" }
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
varying highp vec3 xlv_NORMAL;
varying highp vec3 xlv_WORLD;
void main ()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_NORMAL = (_Object2World * vec4(_glesNormal, 0.0)).xyz;
    xlv_WORLD = (_Object2World * _glesVertex).xyz;
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp vec4 kemra_SHAr;
uniform highp vec4 kemra_SHAg;
uniform highp vec4 kemra_SHAb;
uniform highp vec4 kemra_ColorSpaceDouble;
varying highp vec3 xlv_NORMAL;
highp vec3 LinearToGamma(highp vec3 c)
{
    return max(1.055 * pow(max(c, vec3(0.0)), vec3(0.416666667)) - 0.055, vec3(0.0));
}
void main ()
{
    highp vec3 n = normalize(xlv_NORMAL);
    // The harmonics hold linear values: gamma-space targets take them encoded.
    highp vec3 ambient = vec3(kemra_SHAr.w, kemra_SHAg.w, kemra_SHAb.w);
    if (kemra_ColorSpaceDouble.x < 3.0)
        ambient = LinearToGamma(ambient);
    highp float diffuse = max(0.0, dot(n, _WorldSpaceLightPos0.xyz));
    gl_FragData[0] = vec4(_Color.rgb * (ambient + diffuse * _LightColor0.rgb), _Color.a);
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
uniform highp mat4 _Object2World;
out highp vec3 vs_NORMAL0;
out highp vec3 vs_WORLD0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_NORMAL0 = (_Object2World * vec4(in_NORMAL0, 0.0)).xyz;
    vs_WORLD0 = (_Object2World * in_POSITION0).xyz;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp vec4 kemra_SHAr;
uniform highp vec4 kemra_SHAg;
uniform highp vec4 kemra_SHAb;
uniform highp vec4 kemra_ColorSpaceDouble;
in highp vec3 vs_NORMAL0;
layout(location = 0) out highp vec4 SV_Target0;
highp vec3 LinearToGamma(highp vec3 c)
{
    return max(1.055 * pow(max(c, vec3(0.0)), vec3(0.416666667)) - 0.055, vec3(0.0));
}
void main ()
{
    highp vec3 n = normalize(vs_NORMAL0);
    // The harmonics hold linear values: gamma-space targets take them encoded.
    highp vec3 ambient = vec3(kemra_SHAr.w, kemra_SHAg.w, kemra_SHAb.w);
    if (kemra_ColorSpaceDouble.x < 3.0)
        ambient = LinearToGamma(ambient);
    highp float diffuse = max(0.0, dot(n, _WorldSpaceLightPos0.xyz));
    SV_Target0 = vec4(_Color.rgb * (ambient + diffuse * _LightColor0.rgb), _Color.a);
}
#endif
"
                }
                SubProgram "gles3 " {
Keywords { "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out highp vec3 vs_NORMAL0;
out highp vec3 vs_WORLD0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_NORMAL0 = (_Object2World * vec4(in_NORMAL0, 0.0)).xyz;
    vs_WORLD0 = (_Object2World * in_POSITION0).xyz;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp vec4 kemra_SHAr;
uniform highp vec4 kemra_SHAg;
uniform highp vec4 kemra_SHAb;
uniform highp vec4 kemra_ColorSpaceDouble;
uniform highp vec4 _LightShadowData;
uniform highp vec4 kemra_ShadowFadeCenterAndType;
uniform highp mat4 kemra_World2Shadow0;
uniform highp sampler2DShadow _ShadowMapTexture;
in highp vec3 vs_NORMAL0;
in highp vec3 vs_WORLD0;
layout(location = 0) out highp vec4 SV_Target0;
highp vec3 LinearToGamma(highp vec3 c)
{
    return max(1.055 * pow(max(c, vec3(0.0)), vec3(0.416666667)) - 0.055, vec3(0.0));
}
// Shadow strength (1 - _LightShadowData.x at full shadow), faded out
// towards the shadow distance around the fade centre.
highp float FadeShadow(highp float lit, highp vec3 world)
{
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    highp float d = distance(world, kemra_ShadowFadeCenterAndType.xyz);
    return mix(shadow, 1.0, clamp(d * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
}

void main ()
{
    highp vec3 n = normalize(vs_NORMAL0);
    highp vec3 ambient = vec3(kemra_SHAr.w, kemra_SHAg.w, kemra_SHAb.w);
    if (kemra_ColorSpaceDouble.x < 3.0)
        ambient = LinearToGamma(ambient);
    // The map compares the receiver's light-space depth in hardware.
    highp vec4 coord = kemra_World2Shadow0 * vec4(vs_WORLD0, 1.0);
    highp float lit = texture(_ShadowMapTexture, coord.xyz);
    highp float diffuse = max(0.0, dot(n, _WorldSpaceLightPos0.xyz)) * FadeShadow(lit, vs_WORLD0);
    SV_Target0 = vec4(_Color.rgb * (ambient + diffuse * _LightColor0.rgb), _Color.a);
}
#endif
"
                }
                SubProgram "gles3 " {
Keywords { "SHADOWS_SCREEN" }
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out highp vec3 vs_NORMAL0;
out highp vec3 vs_WORLD0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_NORMAL0 = (_Object2World * vec4(in_NORMAL0, 0.0)).xyz;
    vs_WORLD0 = (_Object2World * in_POSITION0).xyz;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp vec4 kemra_SHAr;
uniform highp vec4 kemra_SHAg;
uniform highp vec4 kemra_SHAb;
uniform highp vec4 kemra_ColorSpaceDouble;
uniform highp vec4 _LightShadowData;
uniform highp vec4 kemra_ShadowFadeCenterAndType;
uniform highp sampler2D _ShadowMapTexture;
uniform highp vec4 _ScreenParams;
in highp vec3 vs_NORMAL0;
in highp vec3 vs_WORLD0;
layout(location = 0) out highp vec4 SV_Target0;
highp vec3 LinearToGamma(highp vec3 c)
{
    return max(1.055 * pow(max(c, vec3(0.0)), vec3(0.416666667)) - 0.055, vec3(0.0));
}
// Shadow strength (1 - _LightShadowData.x at full shadow), faded out
// towards the shadow distance around the fade centre.
highp float FadeShadow(highp float lit, highp vec3 world)
{
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    highp float d = distance(world, kemra_ShadowFadeCenterAndType.xyz);
    return mix(shadow, 1.0, clamp(d * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
}

void main ()
{
    highp vec3 n = normalize(vs_NORMAL0);
    highp vec3 ambient = vec3(kemra_SHAr.w, kemra_SHAg.w, kemra_SHAb.w);
    if (kemra_ColorSpaceDouble.x < 3.0)
        ambient = LinearToGamma(ambient);
    // The collected screen-space shadow of this pixel.
    highp float lit = texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
    // The collected texture holds the faded shadow already.
    highp float diffuse = max(0.0, dot(n, _WorldSpaceLightPos0.xyz)) * lit;
    SV_Target0 = vec4(_Color.rgb * (ambient + diffuse * _LightColor0.rgb), _Color.a);
}
#endif
"
                }
            }
            Program "fp" {
                SubProgram "gles " { }
                SubProgram "gles3 " { }
            }
        }
        Pass {
            Tags { "LightMode" = "ForwardAdd" }
            Blend One One ZWrite Off
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
varying highp vec3 xlv_NORMAL;
varying highp vec3 xlv_WORLD;
void main ()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_NORMAL = (_Object2World * vec4(_glesNormal, 0.0)).xyz;
    xlv_WORLD = (_Object2World * _glesVertex).xyz;
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp mat4 _LightMatrix0;
uniform highp sampler2D _LightTexture0;
varying highp vec3 xlv_NORMAL;
varying highp vec3 xlv_WORLD;
void main ()
{
    highp vec3 n = normalize(xlv_NORMAL);
    // Directional lights (w 0) shine from a direction; the others from a
    // point, attenuated by the squared distance over the squared range.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - xlv_WORLD * _WorldSpaceLightPos0.w;
    highp vec3 lightSpace = (_LightMatrix0 * vec4(xlv_WORLD, 1.0)).xyz;
    highp float attenuation = _WorldSpaceLightPos0.w == 0.0 ? 1.0
        : texture2D(_LightTexture0, vec2(dot(lightSpace, lightSpace), 0.5)).w;
    highp float diffuse = max(0.0, dot(n, normalize(toLight)));
    gl_FragData[0] = vec4(_Color.rgb * diffuse * attenuation * _LightColor0.rgb, 0.0);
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
uniform highp mat4 _Object2World;
out highp vec3 vs_NORMAL0;
out highp vec3 vs_WORLD0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_NORMAL0 = (_Object2World * vec4(in_NORMAL0, 0.0)).xyz;
    vs_WORLD0 = (_Object2World * in_POSITION0).xyz;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp mat4 _LightMatrix0;
uniform highp sampler2D _LightTexture0;
in highp vec3 vs_NORMAL0;
in highp vec3 vs_WORLD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec3 n = normalize(vs_NORMAL0);
    // Directional lights (w 0) shine from a direction; the others from a
    // point, attenuated by the squared distance over the squared range.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - vs_WORLD0 * _WorldSpaceLightPos0.w;
    highp vec3 lightSpace = (_LightMatrix0 * vec4(vs_WORLD0, 1.0)).xyz;
    highp float attenuation = _WorldSpaceLightPos0.w == 0.0 ? 1.0
        : texture(_LightTexture0, vec2(dot(lightSpace, lightSpace), 0.5)).w;
    highp float diffuse = max(0.0, dot(n, normalize(toLight)));
    SV_Target0 = vec4(_Color.rgb * diffuse * attenuation * _LightColor0.rgb, 0.0);
}
#endif
"
                }
                SubProgram "gles3 " {
Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out highp vec3 vs_NORMAL0;
out highp vec3 vs_WORLD0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_NORMAL0 = (_Object2World * vec4(in_NORMAL0, 0.0)).xyz;
    vs_WORLD0 = (_Object2World * in_POSITION0).xyz;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp mat4 _LightMatrix0;
uniform highp sampler2D _LightTexture0;
uniform highp mat4 kemra_World2Shadow0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2DShadow _ShadowMapTexture;
in highp vec3 vs_NORMAL0;
in highp vec3 vs_WORLD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec3 n = normalize(vs_NORMAL0);
    // Directional lights (w 0) shine from a direction; the others from a
    // point, attenuated by the squared distance over the squared range.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - vs_WORLD0 * _WorldSpaceLightPos0.w;
    highp vec3 lightSpace = (_LightMatrix0 * vec4(vs_WORLD0, 1.0)).xyz;
    highp float attenuation = _WorldSpaceLightPos0.w == 0.0 ? 1.0
        : texture(_LightTexture0, vec2(dot(lightSpace, lightSpace), 0.5)).w;
    highp float diffuse = max(0.0, dot(n, normalize(toLight)));
    // The spot map compares the projected depth in hardware.
    highp vec4 coord = kemra_World2Shadow0 * vec4(vs_WORLD0, 1.0);
    highp float shadow = mix(_LightShadowData.x, 1.0, textureProj(_ShadowMapTexture, coord));
    SV_Target0 = vec4(_Color.rgb * diffuse * attenuation * shadow * _LightColor0.rgb, 0.0);
}
#endif
"
                }
                SubProgram "gles3 " {
Keywords { "POINT" "SHADOWS_CUBE" }
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out highp vec3 vs_NORMAL0;
out highp vec3 vs_WORLD0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_NORMAL0 = (_Object2World * vec4(in_NORMAL0, 0.0)).xyz;
    vs_WORLD0 = (_Object2World * in_POSITION0).xyz;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp vec4 _Color;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp mat4 _LightMatrix0;
uniform highp sampler2D _LightTexture0;
uniform highp vec4 _LightPositionRange;
uniform highp vec4 _LightShadowData;
uniform highp samplerCube _ShadowMapTexture;
in highp vec3 vs_NORMAL0;
in highp vec3 vs_WORLD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec3 n = normalize(vs_NORMAL0);
    // Directional lights (w 0) shine from a direction; the others from a
    // point, attenuated by the squared distance over the squared range.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - vs_WORLD0 * _WorldSpaceLightPos0.w;
    highp vec3 lightSpace = (_LightMatrix0 * vec4(vs_WORLD0, 1.0)).xyz;
    highp float attenuation = _WorldSpaceLightPos0.w == 0.0 ? 1.0
        : texture(_LightTexture0, vec2(dot(lightSpace, lightSpace), 0.5)).w;
    highp float diffuse = max(0.0, dot(n, normalize(toLight)));
    // The cube map holds the nearest caster's distance over the range, in RGBA.
    highp vec3 fromLight = vs_WORLD0 - _LightPositionRange.xyz;
    highp float stored = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    highp float lit = length(fromLight) * _LightPositionRange.w <= stored ? 1.0 : 0.0;
    highp float shadow = mix(_LightShadowData.x, 1.0, lit);
    SV_Target0 = vec4(_Color.rgb * diffuse * attenuation * shadow * _LightColor0.rgb, 0.0);
}
#endif
"
                }
            }
            Program "fp" {
                SubProgram "gles " { }
                SubProgram "gles3 " { }
            }
        }
        Pass {
            Name "Deferred"
            Tags { "LightMode" = "Deferred" }
            Program "vp" {
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out highp vec3 vs_NORMAL0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_NORMAL0 = (_Object2World * vec4(in_NORMAL0, 0.0)).xyz;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp vec4 _Color;
uniform highp vec4 kemra_SHAr;
uniform highp vec4 kemra_SHAg;
uniform highp vec4 kemra_SHAb;
uniform highp vec4 kemra_ColorSpaceDouble;
in highp vec3 vs_NORMAL0;
layout(location = 0) out highp vec4 SV_Target0;
layout(location = 1) out highp vec4 SV_Target1;
layout(location = 2) out highp vec4 SV_Target2;
layout(location = 3) out highp vec4 SV_Target3;
highp vec3 LinearToGamma(highp vec3 c)
{
    return max(1.055 * pow(max(c, vec3(0.0)), vec3(0.416666667)) - 0.055, vec3(0.0));
}
void main ()
{
    highp vec3 ambient = vec3(kemra_SHAr.w, kemra_SHAg.w, kemra_SHAb.w);
    if (kemra_ColorSpaceDouble.x < 3.0)
        ambient = LinearToGamma(ambient);
    // Without HDR the lighting buffer holds exp2(-light), which the lights
    // multiply into. Albedo, no specular, the normal mapped into 0..1, and the light the
    // surface has before any lamp: its ambient.
    SV_Target0 = vec4(_Color.rgb, 1.0);
    SV_Target1 = vec4(0.0);
    SV_Target2 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 1.0);
    SV_Target3 = vec4(exp2(-(_Color.rgb * ambient)), 1.0);
}
#endif
"
                }
                SubProgram "gles3 " {
Keywords { "KEMRA_HDR_ON" }
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out highp vec3 vs_NORMAL0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_NORMAL0 = (_Object2World * vec4(in_NORMAL0, 0.0)).xyz;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp vec4 _Color;
uniform highp vec4 kemra_SHAr;
uniform highp vec4 kemra_SHAg;
uniform highp vec4 kemra_SHAb;
uniform highp vec4 kemra_ColorSpaceDouble;
in highp vec3 vs_NORMAL0;
layout(location = 0) out highp vec4 SV_Target0;
layout(location = 1) out highp vec4 SV_Target1;
layout(location = 2) out highp vec4 SV_Target2;
layout(location = 3) out highp vec4 SV_Target3;
highp vec3 LinearToGamma(highp vec3 c)
{
    return max(1.055 * pow(max(c, vec3(0.0)), vec3(0.416666667)) - 0.055, vec3(0.0));
}
void main ()
{
    highp vec3 ambient = vec3(kemra_SHAr.w, kemra_SHAg.w, kemra_SHAb.w);
    if (kemra_ColorSpaceDouble.x < 3.0)
        ambient = LinearToGamma(ambient);
    // Albedo, no specular, the normal mapped into 0..1, and the light the
    // surface has before any lamp: its ambient.
    SV_Target0 = vec4(_Color.rgb, 1.0);
    SV_Target1 = vec4(0.0);
    SV_Target2 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 1.0);
    SV_Target3 = vec4(_Color.rgb * ambient, 1.0);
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
            Name "PrePassBase"
            Tags { "LightMode" = "PrePassBase" }
            Program "vp" {
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out highp vec3 vs_NORMAL0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_NORMAL0 = (_Object2World * vec4(in_NORMAL0, 0.0)).xyz;
}
#endif
#ifdef FRAGMENT
#version 300 es
in highp vec3 vs_NORMAL0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    // The normal mapped into 0..1; no specular power.
    SV_Target0 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 0.0);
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
            Name "PrePassFinal"
            Tags { "LightMode" = "PrePassFinal" }
            ZWrite Off
            Program "vp" {
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out highp vec3 vs_NORMAL0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_NORMAL0 = (_Object2World * vec4(in_NORMAL0, 0.0)).xyz;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp vec4 _Color;
uniform highp vec4 kemra_SHAr;
uniform highp vec4 kemra_SHAg;
uniform highp vec4 kemra_SHAb;
uniform highp vec4 kemra_ColorSpaceDouble;
uniform highp vec4 _ScreenParams;
uniform highp sampler2D _LightBuffer;
in highp vec3 vs_NORMAL0;
layout(location = 0) out highp vec4 SV_Target0;
highp vec3 LinearToGamma(highp vec3 c)
{
    return max(1.055 * pow(max(c, vec3(0.0)), vec3(0.416666667)) - 0.055, vec3(0.0));
}
void main ()
{
    highp vec3 ambient = vec3(kemra_SHAr.w, kemra_SHAg.w, kemra_SHAb.w);
    if (kemra_ColorSpaceDouble.x < 3.0)
        ambient = LinearToGamma(ambient);
    // The LDR light buffer holds exp2(-light).
    highp vec3 lights = -log2(texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb);
    SV_Target0 = vec4(_Color.rgb * (ambient + lights), _Color.a);
}
#endif
"
                }
                SubProgram "gles3 " {
Keywords { "KEMRA_HDR_ON" }
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out highp vec3 vs_NORMAL0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_NORMAL0 = (_Object2World * vec4(in_NORMAL0, 0.0)).xyz;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp vec4 _Color;
uniform highp vec4 kemra_SHAr;
uniform highp vec4 kemra_SHAg;
uniform highp vec4 kemra_SHAb;
uniform highp vec4 kemra_ColorSpaceDouble;
uniform highp vec4 _ScreenParams;
uniform highp sampler2D _LightBuffer;
in highp vec3 vs_NORMAL0;
layout(location = 0) out highp vec4 SV_Target0;
highp vec3 LinearToGamma(highp vec3 c)
{
    return max(1.055 * pow(max(c, vec3(0.0)), vec3(0.416666667)) - 0.055, vec3(0.0));
}
void main ()
{
    highp vec3 ambient = vec3(kemra_SHAr.w, kemra_SHAg.w, kemra_SHAb.w);
    if (kemra_ColorSpaceDouble.x < 3.0)
        ambient = LinearToGamma(ambient);
    highp vec3 lights = (texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb);
    SV_Target0 = vec4(_Color.rgb * (ambient + lights), _Color.a);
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
            Name "ShadowCaster"
            Tags { "LightMode" = "ShadowCaster" }
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 kemra_LightShadowBias;
void main ()
{
    highp vec4 clip = glstate_matrix_mvp * _glesVertex;
    clip.z += kemra_LightShadowBias.x * clip.w;
    gl_Position = clip;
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
uniform highp vec4 kemra_LightShadowBias;
void main ()
{
    // Depth only, pushed away from the light by the bias (clip units).
    highp vec4 clip = glstate_matrix_mvp * in_POSITION0;
    clip.z += kemra_LightShadowBias.x * clip.w;
    gl_Position = clip;
}
#endif
#ifdef FRAGMENT
#version 300 es
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    SV_Target0 = vec4(0.0);
}
#endif
"
                }
                SubProgram "gles3 " {
Keywords { "SPOT" }
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Object;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 kemra_LightShadowBias;
void main ()
{
    // Pushed away from the spot light along its ray by the bias (world units).
    highp vec4 world = _Object2World * in_POSITION0;
    highp vec3 ray = world.xyz - _WorldSpaceLightPos0.xyz;
    world.xyz += ray * (kemra_LightShadowBias.x / max(length(ray), 1e-4));
    gl_Position = glstate_matrix_mvp * (_World2Object * world);
}
#endif
#ifdef FRAGMENT
#version 300 es
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    SV_Target0 = vec4(0.0);
}
#endif
"
                }
                SubProgram "gles3 " {
Keywords { "SHADOWS_CUBE" }
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out highp vec3 vs_WORLD0;
void main ()
{
    vs_WORLD0 = (_Object2World * in_POSITION0).xyz;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp vec4 _LightPositionRange;
uniform highp vec4 kemra_LightShadowBias;
in highp vec3 vs_WORLD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    // The distance from the light (plus the bias) over the range, packed in RGBA.
    highp float d = min((length(vs_WORLD0 - _LightPositionRange.xyz) + kemra_LightShadowBias.x) * _LightPositionRange.w, 0.999);
    highp vec4 enc = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * d);
    enc -= enc.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
    SV_Target0 = enc;
}
#endif
"
                }
            }
            Program "fp" {
                SubProgram "gles " { }
                SubProgram "gles3 " { }
            }
        }
    }
    Fallback Off
}
