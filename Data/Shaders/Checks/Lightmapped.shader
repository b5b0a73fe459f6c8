// A baked surface: its colour times the lightmap texel under it (the first
// texture coordinates through the renderer's lightmap scale and offset),
// decoded by the lightmap's multiplier.
Shader "Checks/Lightmapped" {
    Properties {
        _Color ("Albedo", Color) = (1, 1, 1, 1)
    }
    SubShader {
        Tags { "Queue" = "Geometry" "RenderType" = "Opaque" }
        Pass {
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 kemra_LightmapST;
varying highp vec2 xlv_TEXCOORD1;
void main ()
{
    xlv_TEXCOORD1 = _glesMultiTexCoord0.xy * kemra_LightmapST.xy + kemra_LightmapST.zw;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
uniform sampler2D kemra_Lightmap;
uniform highp vec4 kemra_Lightmap_HDR;
varying highp vec2 xlv_TEXCOORD1;
void main ()
{
    lowp vec3 baked = texture2D(kemra_Lightmap, xlv_TEXCOORD1).rgb * kemra_Lightmap_HDR.x;
    gl_FragData[0] = vec4(_Color.rgb * baked, _Color.a);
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
uniform highp vec4 kemra_LightmapST;
out highp vec2 vs_TEXCOORD1;
void main ()
{
    vs_TEXCOORD1 = in_TEXCOORD0.xy * kemra_LightmapST.xy + kemra_LightmapST.zw;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform lowp vec4 _Color;
uniform lowp sampler2D kemra_Lightmap;
uniform highp vec4 kemra_Lightmap_HDR;
in highp vec2 vs_TEXCOORD1;
layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    lowp vec3 baked = texture(kemra_Lightmap, vs_TEXCOORD1).rgb * kemra_Lightmap_HDR.x;
    SV_Target0 = vec4(_Color.rgb * baked, _Color.a);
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
