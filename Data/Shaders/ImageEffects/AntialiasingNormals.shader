// Anti-aliasing mode 4, n = the luminance gradient scaled by "_OffsetScale":
//   0 blend: the mean of c and two taps at uv +- n "_BlurRadius" texels
//   1 normals shown: rgb = 0.5 + 0.5 (n.x, n.y, 1) normalised
Shader "Hidden/AntialiasingNormals" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _OffsetScale ("Offset scale", Float) = 0.2
        _BlurRadius ("Blur radius", Float) = 18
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
uniform highp float _OffsetScale;
uniform highp float _BlurRadius;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp vec2 Normal(highp vec2 uv)
{
    highp vec2 t = _MainTex_TexelSize.xy;
    return vec2(Luminance(tex2D(_MainTex, uv + vec2(t.x, 0.0)).rgb) - Luminance(tex2D(_MainTex, uv - vec2(t.x, 0.0)).rgb),
        Luminance(tex2D(_MainTex, uv + vec2(0.0, t.y)).rgb) - Luminance(tex2D(_MainTex, uv - vec2(0.0, t.y)).rgb)) * _OffsetScale;
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 n = Normal(uv) * _BlurRadius * _MainTex_TexelSize.xy;
    result = (tex2D(_MainTex, uv) + tex2D(_MainTex, uv + n) + tex2D(_MainTex, uv - n)) / 3.0;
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
uniform highp float _OffsetScale;
uniform highp float _BlurRadius;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp vec2 Normal(highp vec2 uv)
{
    highp vec2 t = _MainTex_TexelSize.xy;
    return vec2(Luminance(tex2D(_MainTex, uv + vec2(t.x, 0.0)).rgb) - Luminance(tex2D(_MainTex, uv - vec2(t.x, 0.0)).rgb),
        Luminance(tex2D(_MainTex, uv + vec2(0.0, t.y)).rgb) - Luminance(tex2D(_MainTex, uv - vec2(0.0, t.y)).rgb)) * _OffsetScale;
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 n = Normal(uv) * _BlurRadius * _MainTex_TexelSize.xy;
    result = (tex2D(_MainTex, uv) + tex2D(_MainTex, uv + n) + tex2D(_MainTex, uv - n)) / 3.0;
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
uniform highp float _OffsetScale;
uniform highp float _BlurRadius;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp vec2 Normal(highp vec2 uv)
{
    highp vec2 t = _MainTex_TexelSize.xy;
    return vec2(Luminance(tex2D(_MainTex, uv + vec2(t.x, 0.0)).rgb) - Luminance(tex2D(_MainTex, uv - vec2(t.x, 0.0)).rgb),
        Luminance(tex2D(_MainTex, uv + vec2(0.0, t.y)).rgb) - Luminance(tex2D(_MainTex, uv - vec2(0.0, t.y)).rgb)) * _OffsetScale;
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 n = Normal(uv);
    result = vec4(0.5 + 0.5 * normalize(vec3(n, 1.0)), 1.0);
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
uniform highp float _OffsetScale;
uniform highp float _BlurRadius;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp vec2 Normal(highp vec2 uv)
{
    highp vec2 t = _MainTex_TexelSize.xy;
    return vec2(Luminance(tex2D(_MainTex, uv + vec2(t.x, 0.0)).rgb) - Luminance(tex2D(_MainTex, uv - vec2(t.x, 0.0)).rgb),
        Luminance(tex2D(_MainTex, uv + vec2(0.0, t.y)).rgb) - Luminance(tex2D(_MainTex, uv - vec2(0.0, t.y)).rgb)) * _OffsetScale;
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 n = Normal(uv);
    result = vec4(0.5 + 0.5 * normalize(vec3(n, 1.0)), 1.0);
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
