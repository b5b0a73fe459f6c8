// The tonemapper's eleven passes. L(c) = dot(c.rgb, (0.2125, 0.7154, 0.0721));
// E = "_ExposureAdjustment"; A = "_SmallTex" (the 1 x 1 adapted luminance)
// at its centre; P = "_HdrParams" (mid grey in x, y and z, white point
// squared in w); alpha passes through every mapping pass.
//   0 adaptive, white point:  s = P.x L(c) / (A + 0.001);
//                             d = s (1 + s / P.w) / (1 + s); rgb = c d / max(L(c), 0.0001)
//   1 luminance of a 2 x 2 block: the mean of L over taps at +-0.5 texel of "_MainTex"
//   2 adaptation: L(c) of the 1 x 1 level with alpha k = clamp(0.0125 "_AdaptionSpeed", 0, 1),
//     blended over the adapted value (new = old + (L - old) k)
//   3 plain copy
//   4 user curve: rgb = c curve(L(c) "_RangeScale") / max(L(c), 0.0001), curve = "_Curve".r
//   5 per-channel Reinhard: x = E c; rgb = x / (1 + x)
//   6 exponential: rgb = 1 - exp2(-E c)
//   7 luminance Reinhard: rgb = E c / (1 + E L(c))
//   8 filmic: x = max(E c - 0.004, 0); rgb = x (6.2 x + 0.5) / (x (6.2 x + 1.7) + 0.06)
//   9 reduction of luminance: the mean of four taps at +-0.5 texel
//  10 adaptive without white point: s = P.x L(c) / (A + 0.001); rgb = c (s / (1 + s)) / max(L(c), 0.0001)
Shader "Hidden/Tonemapper" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _SmallTex ("Adapted luminance", 2D) = "white" {}
        _Curve ("Curve", 2D) = "white" {}
        _ExposureAdjustment ("Exposure", Float) = 1.5
        _RangeScale ("Range scale", Float) = 1
        _AdaptionSpeed ("Adaptation speed", Float) = 1.5
        _HdrParams ("Mid grey, white point squared", Vector) = (0.4, 0.4, 0.4, 4)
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float l = Luminance(c.rgb);
    highp float s = _HdrParams.x * l / (tex2D(_SmallTex, vec2(0.5, 0.5)).x + 0.001);
    highp float d = s * (1.0 + s / _HdrParams.w) / (1.0 + s);
    result = vec4(c.rgb * d / max(l, 0.0001), c.a);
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float l = Luminance(c.rgb);
    highp float s = _HdrParams.x * l / (tex2D(_SmallTex, vec2(0.5, 0.5)).x + 0.001);
    highp float d = s * (1.0 + s / _HdrParams.w) / (1.0 + s);
    result = vec4(c.rgb * d / max(l, 0.0001), c.a);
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp float l = BlockLuminance(uv);
    result = vec4(l, l, l, 1.0);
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp float l = BlockLuminance(uv);
    result = vec4(l, l, l, 1.0);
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
            ZTest Always ZWrite Off Cull Off Blend SrcAlpha OneMinusSrcAlpha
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp float l = Luminance(tex2D(_MainTex, uv).rgb);
    result = vec4(l, l, l, clamp(0.0125 * _AdaptionSpeed, 0.0, 1.0));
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp float l = Luminance(tex2D(_MainTex, uv).rgb);
    result = vec4(l, l, l, clamp(0.0125 * _AdaptionSpeed, 0.0, 1.0));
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    result = tex2D(_MainTex, uv);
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    result = tex2D(_MainTex, uv);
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float l = Luminance(c.rgb);
    highp float mapped = tex2D(_Curve, vec2(l * _RangeScale, 0.5)).r;
    result = vec4(c.rgb * mapped / max(l, 0.0001), c.a);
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float l = Luminance(c.rgb);
    highp float mapped = tex2D(_Curve, vec2(l * _RangeScale, 0.5)).r;
    result = vec4(c.rgb * mapped / max(l, 0.0001), c.a);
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec3 x = c.rgb * _ExposureAdjustment;
    result = vec4(x / (1.0 + x), c.a);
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec3 x = c.rgb * _ExposureAdjustment;
    result = vec4(x / (1.0 + x), c.a);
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(1.0 - exp2(-_ExposureAdjustment * c.rgb), c.a);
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(1.0 - exp2(-_ExposureAdjustment * c.rgb), c.a);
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(_ExposureAdjustment * c.rgb / (1.0 + _ExposureAdjustment * Luminance(c.rgb)), c.a);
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(_ExposureAdjustment * c.rgb / (1.0 + _ExposureAdjustment * Luminance(c.rgb)), c.a);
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec3 x = max(c.rgb * _ExposureAdjustment - 0.004, 0.0);
    result = vec4(x * (6.2 * x + 0.5) / (x * (6.2 * x + 1.7) + 0.06), c.a);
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec3 x = max(c.rgb * _ExposureAdjustment - 0.004, 0.0);
    result = vec4(x * (6.2 * x + 0.5) / (x * (6.2 * x + 1.7) + 0.06), c.a);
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp float l = BlockLuminance(uv);
    result = vec4(l, l, l, 1.0);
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp float l = BlockLuminance(uv);
    result = vec4(l, l, l, 1.0);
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float l = Luminance(c.rgb);
    highp float s = _HdrParams.x * l / (tex2D(_SmallTex, vec2(0.5, 0.5)).x + 0.001);
    result = vec4(c.rgb * (s / (1.0 + s)) / max(l, 0.0001), c.a);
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
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float BlockLuminance(highp vec2 uv)
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (Luminance(tex2D(_MainTex, uv + vec2(-h.x, -h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(h.x, -h.y)).rgb) +
        Luminance(tex2D(_MainTex, uv + vec2(h.x, h.y)).rgb) + Luminance(tex2D(_MainTex, uv + vec2(-h.x, h.y)).rgb));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float l = Luminance(c.rgb);
    highp float s = _HdrParams.x * l / (tex2D(_SmallTex, vec2(0.5, 0.5)).x + 0.001);
    result = vec4(c.rgb * (s / (1.0 + s)) / max(l, 0.0001), c.a);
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
