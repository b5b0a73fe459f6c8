// The default surface: "_Color" lit by the renderer's real-time GI lightmap
// (the first texture coordinates through its real-time lightmap scale and
// offset, RGBM decoded by "kemra_DynamicLightmap_HDR": rgb times x times
// alpha to the power y), and the Meta pass the GI runtime renders albedo and
// emission with: the geometry laid out in its lightmap UVs, albedo "_Color"
// (at most "kemra_MaxOutputValue") when "kemra_MetaFragmentControl".x is set,
// else "_EmissionColor" as RGBM of range 97.
Shader "Standard" {
    Properties {
        _Color ("Albedo", Color) = (1, 1, 1, 1)
        _EmissionColor ("Emission", Color) = (0, 0, 0, 1)
    }
    SubShader {
        Tags { "Queue" = "Geometry" "RenderType" = "Opaque" }
        Pass {
            Cull Back
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 kemra_DynamicLightmapST;
varying highp vec2 xlv_TEXCOORD1;
void main ()
{
    xlv_TEXCOORD1 = _glesMultiTexCoord0.xy * kemra_DynamicLightmapST.xy + kemra_DynamicLightmapST.zw;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _Color;
uniform sampler2D kemra_DynamicLightmap;
uniform highp vec4 kemra_DynamicLightmap_HDR;
varying highp vec2 xlv_TEXCOORD1;
void main ()
{
    highp vec4 texel = texture2D(kemra_DynamicLightmap, xlv_TEXCOORD1);
    highp vec3 irradiance = texel.rgb * (kemra_DynamicLightmap_HDR.x * pow(texel.a, kemra_DynamicLightmap_HDR.y));
    gl_FragData[0] = vec4(_Color.rgb * irradiance, _Color.a);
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
uniform highp vec4 kemra_DynamicLightmapST;
out highp vec2 vs_TEXCOORD1;
void main ()
{
    vs_TEXCOORD1 = in_TEXCOORD0.xy * kemra_DynamicLightmapST.xy + kemra_DynamicLightmapST.zw;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp vec4 _Color;
uniform highp sampler2D kemra_DynamicLightmap;
uniform highp vec4 kemra_DynamicLightmap_HDR;
in highp vec2 vs_TEXCOORD1;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec4 texel = texture(kemra_DynamicLightmap, vs_TEXCOORD1);
    highp vec3 irradiance = texel.rgb * (kemra_DynamicLightmap_HDR.x * pow(texel.a, kemra_DynamicLightmap_HDR.y));
    SV_Target0 = vec4(_Color.rgb * irradiance, _Color.a);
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
            Tags { "LightMode" = "Meta" }
            Cull Off ZWrite Off ZTest Always
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 kemra_LightmapST;
uniform highp vec4 kemra_DynamicLightmapST;
uniform highp vec4 kemra_MetaVertexControl;
void main ()
{
    highp vec4 st = kemra_MetaVertexControl.x > 0.0 ? kemra_LightmapST : kemra_DynamicLightmapST;
    gl_Position = glstate_matrix_mvp * vec4(_glesMultiTexCoord0.xy * st.xy + st.zw, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _Color;
uniform highp vec4 _EmissionColor;
uniform highp vec4 kemra_MetaFragmentControl;
uniform highp float kemra_MaxOutputValue;
void main ()
{
    if (kemra_MetaFragmentControl.x > 0.0) {
        gl_FragData[0] = vec4(min(_Color.rgb, vec3(kemra_MaxOutputValue)), 1.0);
    } else {
        highp vec3 emission = _EmissionColor.rgb / 97.0;
        highp float m = clamp(max(max(emission.r, emission.g), max(emission.b, 1e-6)), 0.0, 1.0);
        m = ceil(m * 255.0) / 255.0;
        gl_FragData[0] = vec4(emission / m, m);
    }
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 kemra_LightmapST;
uniform highp vec4 kemra_DynamicLightmapST;
uniform highp vec4 kemra_MetaVertexControl;
void main ()
{
    highp vec4 st = kemra_MetaVertexControl.x > 0.0 ? kemra_LightmapST : kemra_DynamicLightmapST;
    gl_Position = glstate_matrix_mvp * vec4(in_TEXCOORD0.xy * st.xy + st.zw, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp vec4 _Color;
uniform highp vec4 _EmissionColor;
uniform highp vec4 kemra_MetaFragmentControl;
uniform highp float kemra_MaxOutputValue;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    if (kemra_MetaFragmentControl.x > 0.0) {
        SV_Target0 = vec4(min(_Color.rgb, vec3(kemra_MaxOutputValue)), 1.0);
    } else {
        highp vec3 emission = _EmissionColor.rgb / 97.0;
        highp float m = clamp(max(max(emission.r, emission.g), max(emission.b, 1e-6)), 0.0, 1.0);
        m = ceil(m * 255.0) / 255.0;
        SV_Target0 = vec4(emission / m, m);
    }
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
