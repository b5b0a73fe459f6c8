// Grain over the picture, drawn as a grid of tiles: each vertex's position
// (the orthographic 0..1 screen) picks the picture, its first texture
// coordinates the noise tile. n = "_NoiseTex" at the tile coordinates times
// "_NoiseTilingPerChannel" / 24 per channel; P = "_NoisePerChannel";
// rgb = c.rgb + (n.rgb - 0.5) "_NoiseAmount".rgb (1 - P.y c.rgb) P.x.
Shader "Hidden/NoiseAndGrain" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _NoiseTex ("Noise", 2D) = "grey" {}
        _NoisePerChannel ("Parameters", Vector) = (0.975, 0.875, 1.2, 0)
        _NoiseTilingPerChannel ("Tiling", Vector) = (24, 28, 34, 0)
        _NoiseAmount ("Intensities", Vector) = (1, 1, 1, 0)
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
varying highp vec2 xlv_TEXCOORD0;
varying highp vec2 xlv_SCREEN;
void main ()
{
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
    xlv_SCREEN = _glesVertex.xy;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision highp float;
#define tex2D texture2D
uniform highp sampler2D _MainTex;
uniform highp sampler2D _NoiseTex;
uniform highp vec4 _NoisePerChannel;
uniform highp vec4 _NoiseTilingPerChannel;
uniform highp vec4 _NoiseAmount;
varying highp vec2 xlv_SCREEN;
varying highp vec2 xlv_TEXCOORD0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, xlv_SCREEN);
    highp vec3 tiling = _NoiseTilingPerChannel.xyz / 24.0;
    highp vec3 n = vec3(tex2D(_NoiseTex, uv * tiling.x).r, tex2D(_NoiseTex, uv * tiling.y).g, tex2D(_NoiseTex, uv * tiling.z).b);
    result = vec4(c.rgb + (n - 0.5) * _NoiseAmount.rgb * (1.0 - _NoisePerChannel.y * c.rgb) * _NoisePerChannel.x, c.a);
    gl_FragData[0] = result;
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
out highp vec2 xlv_TEXCOORD0;
out highp vec2 xlv_SCREEN;
void main ()
{
    xlv_TEXCOORD0 = in_TEXCOORD0.xy;
    xlv_SCREEN = in_POSITION0.xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
#define tex2D texture
uniform highp sampler2D _MainTex;
uniform highp sampler2D _NoiseTex;
uniform highp vec4 _NoisePerChannel;
uniform highp vec4 _NoiseTilingPerChannel;
uniform highp vec4 _NoiseAmount;
in highp vec2 xlv_SCREEN;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, xlv_SCREEN);
    highp vec3 tiling = _NoiseTilingPerChannel.xyz / 24.0;
    highp vec3 n = vec3(tex2D(_NoiseTex, uv * tiling.x).r, tex2D(_NoiseTex, uv * tiling.y).g, tex2D(_NoiseTex, uv * tiling.z).b);
    result = vec4(c.rgb + (n - 0.5) * _NoiseAmount.rgb * (1.0 - _NoisePerChannel.y * c.rgb) * _NoisePerChannel.x, c.a);
    SV_Target0 = result;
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
