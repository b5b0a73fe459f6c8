// Anti-aliasing mode 3: g = the luminance gradient (east - west, north -
// south); the mean of c and two taps along the edge, at +-0.5 texel
// across g normalised (c alone where g is 0).
Shader "Hidden/AntialiasingDirectional" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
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
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 t = _MainTex_TexelSize.xy;
    highp vec2 g = vec2(Luminance(tex2D(_MainTex, uv + vec2(t.x, 0.0)).rgb) - Luminance(tex2D(_MainTex, uv - vec2(t.x, 0.0)).rgb),
        Luminance(tex2D(_MainTex, uv + vec2(0.0, t.y)).rgb) - Luminance(tex2D(_MainTex, uv - vec2(0.0, t.y)).rgb));
    highp vec4 c = tex2D(_MainTex, uv);
    if (length(g) < 0.0001)
        result = c;
    else
    {
        highp vec2 along = normalize(vec2(-g.y, g.x)) * t * 0.5;
        result = (c + tex2D(_MainTex, uv + along) + tex2D(_MainTex, uv - along)) / 3.0;
    }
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
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 t = _MainTex_TexelSize.xy;
    highp vec2 g = vec2(Luminance(tex2D(_MainTex, uv + vec2(t.x, 0.0)).rgb) - Luminance(tex2D(_MainTex, uv - vec2(t.x, 0.0)).rgb),
        Luminance(tex2D(_MainTex, uv + vec2(0.0, t.y)).rgb) - Luminance(tex2D(_MainTex, uv - vec2(0.0, t.y)).rgb));
    highp vec4 c = tex2D(_MainTex, uv);
    if (length(g) < 0.0001)
        result = c;
    else
    {
        highp vec2 along = normalize(vec2(-g.y, g.x)) * t * 0.5;
        result = (c + tex2D(_MainTex, uv + along) + tex2D(_MainTex, uv - along)) / 3.0;
    }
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
