// Anti-aliasing mode 1: e = the luminance range of the four neighbours
// (L = (0.2125, 0.7154, 0.0721)); below max("_EdgeThresholdMin",
// "_EdgeThreshold" L(c)) the pixel is kept, else mixed towards the mean of
// it and its neighbours by clamp(e "_EdgeSharpness", 0, 1).
Shader "Hidden/AntialiasingEdge" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _EdgeThresholdMin ("Minimum", Float) = 0.05
        _EdgeThreshold ("Threshold", Float) = 0.2
        _EdgeSharpness ("Sharpness", Float) = 4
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
void main ()
{
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision highp float;
#define tex2D texture2D
uniform highp sampler2D _MainTex;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _EdgeThresholdMin;
uniform highp float _EdgeThreshold;
uniform highp float _EdgeSharpness;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp vec4 Cross(highp vec2 uv, highp float r)
{
    highp vec2 t = _MainTex_TexelSize.xy * r;
    return (tex2D(_MainTex, uv) + tex2D(_MainTex, uv + vec2(t.x, 0.0)) + tex2D(_MainTex, uv - vec2(t.x, 0.0)) +
        tex2D(_MainTex, uv + vec2(0.0, t.y)) + tex2D(_MainTex, uv - vec2(0.0, t.y))) / 5.0;
}
highp float Contrast(highp vec2 uv)
{
    highp vec2 t = _MainTex_TexelSize.xy;
    highp float n = Luminance(tex2D(_MainTex, uv + vec2(0.0, t.y)).rgb), s = Luminance(tex2D(_MainTex, uv - vec2(0.0, t.y)).rgb);
    highp float e = Luminance(tex2D(_MainTex, uv + vec2(t.x, 0.0)).rgb), w = Luminance(tex2D(_MainTex, uv - vec2(t.x, 0.0)).rgb);
    return max(max(n, s), max(e, w)) - min(min(n, s), min(e, w));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float e = Contrast(uv);
    highp float edge = step(max(_EdgeThresholdMin, _EdgeThreshold * Luminance(c.rgb)), e);
    result = mix(c, Cross(uv, 1.0), edge * clamp(e * _EdgeSharpness, 0.0, 1.0));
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
void main ()
{
    xlv_TEXCOORD0 = in_TEXCOORD0.xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
#define tex2D texture
uniform highp sampler2D _MainTex;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _EdgeThresholdMin;
uniform highp float _EdgeThreshold;
uniform highp float _EdgeSharpness;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp vec4 Cross(highp vec2 uv, highp float r)
{
    highp vec2 t = _MainTex_TexelSize.xy * r;
    return (tex2D(_MainTex, uv) + tex2D(_MainTex, uv + vec2(t.x, 0.0)) + tex2D(_MainTex, uv - vec2(t.x, 0.0)) +
        tex2D(_MainTex, uv + vec2(0.0, t.y)) + tex2D(_MainTex, uv - vec2(0.0, t.y))) / 5.0;
}
highp float Contrast(highp vec2 uv)
{
    highp vec2 t = _MainTex_TexelSize.xy;
    highp float n = Luminance(tex2D(_MainTex, uv + vec2(0.0, t.y)).rgb), s = Luminance(tex2D(_MainTex, uv - vec2(0.0, t.y)).rgb);
    highp float e = Luminance(tex2D(_MainTex, uv + vec2(t.x, 0.0)).rgb), w = Luminance(tex2D(_MainTex, uv - vec2(t.x, 0.0)).rgb);
    return max(max(n, s), max(e, w)) - min(min(n, s), min(e, w));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float e = Contrast(uv);
    highp float edge = step(max(_EdgeThresholdMin, _EdgeThreshold * Luminance(c.rgb)), e);
    result = mix(c, Cross(uv, 1.0), edge * clamp(e * _EdgeSharpness, 0.0, 1.0));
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
