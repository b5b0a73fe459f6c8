// Anti-aliasing mode 6, e = the luminance range of the four neighbours:
//   0 edges into alpha: rgb = c.rgb, a = clamp(4 e, 0, 1)
//   1 blend: mix(c, the mean of c and its neighbours, c.a)
//   2 sharper blend: mix(c, the mean, c.a), then c + (c - the mean) (1 - c.a) 0.5
Shader "Hidden/AntialiasingTwoPass" {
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
    result = vec4(c.rgb, clamp(4.0 * Contrast(uv), 0.0, 1.0));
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
    result = vec4(c.rgb, clamp(4.0 * Contrast(uv), 0.0, 1.0));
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
    result = vec4(mix(c.rgb, Cross(uv, 1.0).rgb, c.a), 1.0);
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
    result = vec4(mix(c.rgb, Cross(uv, 1.0).rgb, c.a), 1.0);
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
    highp vec3 m = Cross(uv, 1.0).rgb;
    result = vec4(mix(c.rgb, m, c.a) + (c.rgb - m) * (1.0 - c.a) * 0.5, 1.0);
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
    highp vec3 m = Cross(uv, 1.0).rgb;
    result = vec4(mix(c.rgb, m, c.a) + (c.rgb - m) * (1.0 - c.a) * 0.5, 1.0);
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
