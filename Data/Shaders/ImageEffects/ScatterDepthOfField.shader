// The scattering depth of field. d = the camera depth at uv in 0..1, C =
// "_CurveParams" (0, in-focus range, aperture / 10, focus), the circle of a
// depth k(d) = clamp(|d - C.w| C.z / max(d, 0.0001) - C.y, 0, 1), L = "_LowRez":
//   0 circle into alpha: a = k(d), rgb kept
//   1 focus shown: rgb = mix(c.rgb, (1, 0, 0), c.a)
//   2 near blur: the mean of five taps at 0, +-"_Offsets".xy, +-2 "_Offsets".xy, alpha the largest
//   3 circle with the near blur: a = max(k(d), L.a)
//   4 near circle: a = k(d) where d < C.w, else 0
//   5 plain copy
//   6 reduction: the mean of four taps at +-0.5 texel, alpha the largest
//   7 near blur applied: rgb = c.rgb, a = max(c.a, its own circle)
//   8 spread: the mean of four taps at +-1 texel
//  9 plain copy
//  10 to 15 finals: rgb = mix(c.rgb, s.rgb, c.a), s the mean of five taps of L
//     at 0 and +-R c.a "_Offsets".w texels, R = 1, 1.5, 2, 1.25, 2.5, 3 for passes 10 ... 15
Shader "Hidden/ScatterDepthOfField" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _LowRez ("Low", 2D) = "black" {}
        _Offsets ("Step, blur", Vector) = (0, 0, 0, 2)
        _CurveParams ("Range, aperture, focus", Vector) = (0, 0.05, 1, 0.1)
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(c.rgb, Circle(Depth01(uv)));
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(c.rgb, Circle(Depth01(uv)));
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(mix(c.rgb, vec3(1.0, 0.0, 0.0), c.a), c.a);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(mix(c.rgb, vec3(1.0, 0.0, 0.0), c.a), c.a);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 o = _Offsets.xy;
    highp vec4 a = tex2D(_MainTex, uv), b = tex2D(_MainTex, uv + o), e = tex2D(_MainTex, uv - o);
    highp vec4 f = tex2D(_MainTex, uv + 2.0 * o), g = tex2D(_MainTex, uv - 2.0 * o);
    result = vec4(0.2 * (a.rgb + b.rgb + e.rgb + f.rgb + g.rgb), max(max(a.a, b.a), max(max(e.a, f.a), g.a)));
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 o = _Offsets.xy;
    highp vec4 a = tex2D(_MainTex, uv), b = tex2D(_MainTex, uv + o), e = tex2D(_MainTex, uv - o);
    highp vec4 f = tex2D(_MainTex, uv + 2.0 * o), g = tex2D(_MainTex, uv - 2.0 * o);
    result = vec4(0.2 * (a.rgb + b.rgb + e.rgb + f.rgb + g.rgb), max(max(a.a, b.a), max(max(e.a, f.a), g.a)));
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(c.rgb, max(Circle(Depth01(uv)), tex2D(_LowRez, uv).a));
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(c.rgb, max(Circle(Depth01(uv)), tex2D(_LowRez, uv).a));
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float d = Depth01(uv);
    result = vec4(c.rgb, d < _CurveParams.w ? Circle(d) : 0.0);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float d = Depth01(uv);
    result = vec4(c.rgb, d < _CurveParams.w ? Circle(d) : 0.0);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    highp vec4 a = tex2D(_MainTex, uv + vec2(-h.x, -h.y)), b = tex2D(_MainTex, uv + vec2(h.x, -h.y));
    highp vec4 e = tex2D(_MainTex, uv + vec2(h.x, h.y)), f = tex2D(_MainTex, uv + vec2(-h.x, h.y));
    result = vec4(0.25 * (a.rgb + b.rgb + e.rgb + f.rgb), max(max(a.a, b.a), max(e.a, f.a)));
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    highp vec4 a = tex2D(_MainTex, uv + vec2(-h.x, -h.y)), b = tex2D(_MainTex, uv + vec2(h.x, -h.y));
    highp vec4 e = tex2D(_MainTex, uv + vec2(h.x, h.y)), f = tex2D(_MainTex, uv + vec2(-h.x, h.y));
    result = vec4(0.25 * (a.rgb + b.rgb + e.rgb + f.rgb), max(max(a.a, b.a), max(e.a, f.a)));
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(c.rgb, max(c.a, Circle(Depth01(uv))));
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(c.rgb, max(c.a, Circle(Depth01(uv))));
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 h = _MainTex_TexelSize.xy;
    result = 0.25 * (tex2D(_MainTex, uv + vec2(-h.x, -h.y)) + tex2D(_MainTex, uv + vec2(h.x, -h.y)) +
        tex2D(_MainTex, uv + vec2(h.x, h.y)) + tex2D(_MainTex, uv + vec2(-h.x, h.y)));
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 h = _MainTex_TexelSize.xy;
    result = 0.25 * (tex2D(_MainTex, uv + vec2(-h.x, -h.y)) + tex2D(_MainTex, uv + vec2(h.x, -h.y)) +
        tex2D(_MainTex, uv + vec2(h.x, h.y)) + tex2D(_MainTex, uv + vec2(-h.x, h.y)));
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec2 r = _MainTex_TexelSize.xy * _Offsets.w * c.a * 1.0;
    highp vec4 s = 0.2 * (tex2D(_LowRez, uv) + tex2D(_LowRez, uv + vec2(r.x, 0.0)) + tex2D(_LowRez, uv - vec2(r.x, 0.0)) +
        tex2D(_LowRez, uv + vec2(0.0, r.y)) + tex2D(_LowRez, uv - vec2(0.0, r.y)));
    result = vec4(mix(c.rgb, s.rgb, c.a), c.a);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec2 r = _MainTex_TexelSize.xy * _Offsets.w * c.a * 1.0;
    highp vec4 s = 0.2 * (tex2D(_LowRez, uv) + tex2D(_LowRez, uv + vec2(r.x, 0.0)) + tex2D(_LowRez, uv - vec2(r.x, 0.0)) +
        tex2D(_LowRez, uv + vec2(0.0, r.y)) + tex2D(_LowRez, uv - vec2(0.0, r.y)));
    result = vec4(mix(c.rgb, s.rgb, c.a), c.a);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec2 r = _MainTex_TexelSize.xy * _Offsets.w * c.a * 1.5;
    highp vec4 s = 0.2 * (tex2D(_LowRez, uv) + tex2D(_LowRez, uv + vec2(r.x, 0.0)) + tex2D(_LowRez, uv - vec2(r.x, 0.0)) +
        tex2D(_LowRez, uv + vec2(0.0, r.y)) + tex2D(_LowRez, uv - vec2(0.0, r.y)));
    result = vec4(mix(c.rgb, s.rgb, c.a), c.a);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec2 r = _MainTex_TexelSize.xy * _Offsets.w * c.a * 1.5;
    highp vec4 s = 0.2 * (tex2D(_LowRez, uv) + tex2D(_LowRez, uv + vec2(r.x, 0.0)) + tex2D(_LowRez, uv - vec2(r.x, 0.0)) +
        tex2D(_LowRez, uv + vec2(0.0, r.y)) + tex2D(_LowRez, uv - vec2(0.0, r.y)));
    result = vec4(mix(c.rgb, s.rgb, c.a), c.a);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec2 r = _MainTex_TexelSize.xy * _Offsets.w * c.a * 2.0;
    highp vec4 s = 0.2 * (tex2D(_LowRez, uv) + tex2D(_LowRez, uv + vec2(r.x, 0.0)) + tex2D(_LowRez, uv - vec2(r.x, 0.0)) +
        tex2D(_LowRez, uv + vec2(0.0, r.y)) + tex2D(_LowRez, uv - vec2(0.0, r.y)));
    result = vec4(mix(c.rgb, s.rgb, c.a), c.a);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec2 r = _MainTex_TexelSize.xy * _Offsets.w * c.a * 2.0;
    highp vec4 s = 0.2 * (tex2D(_LowRez, uv) + tex2D(_LowRez, uv + vec2(r.x, 0.0)) + tex2D(_LowRez, uv - vec2(r.x, 0.0)) +
        tex2D(_LowRez, uv + vec2(0.0, r.y)) + tex2D(_LowRez, uv - vec2(0.0, r.y)));
    result = vec4(mix(c.rgb, s.rgb, c.a), c.a);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec2 r = _MainTex_TexelSize.xy * _Offsets.w * c.a * 1.25;
    highp vec4 s = 0.2 * (tex2D(_LowRez, uv) + tex2D(_LowRez, uv + vec2(r.x, 0.0)) + tex2D(_LowRez, uv - vec2(r.x, 0.0)) +
        tex2D(_LowRez, uv + vec2(0.0, r.y)) + tex2D(_LowRez, uv - vec2(0.0, r.y)));
    result = vec4(mix(c.rgb, s.rgb, c.a), c.a);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec2 r = _MainTex_TexelSize.xy * _Offsets.w * c.a * 1.25;
    highp vec4 s = 0.2 * (tex2D(_LowRez, uv) + tex2D(_LowRez, uv + vec2(r.x, 0.0)) + tex2D(_LowRez, uv - vec2(r.x, 0.0)) +
        tex2D(_LowRez, uv + vec2(0.0, r.y)) + tex2D(_LowRez, uv - vec2(0.0, r.y)));
    result = vec4(mix(c.rgb, s.rgb, c.a), c.a);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec2 r = _MainTex_TexelSize.xy * _Offsets.w * c.a * 2.5;
    highp vec4 s = 0.2 * (tex2D(_LowRez, uv) + tex2D(_LowRez, uv + vec2(r.x, 0.0)) + tex2D(_LowRez, uv - vec2(r.x, 0.0)) +
        tex2D(_LowRez, uv + vec2(0.0, r.y)) + tex2D(_LowRez, uv - vec2(0.0, r.y)));
    result = vec4(mix(c.rgb, s.rgb, c.a), c.a);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec2 r = _MainTex_TexelSize.xy * _Offsets.w * c.a * 2.5;
    highp vec4 s = 0.2 * (tex2D(_LowRez, uv) + tex2D(_LowRez, uv + vec2(r.x, 0.0)) + tex2D(_LowRez, uv - vec2(r.x, 0.0)) +
        tex2D(_LowRez, uv + vec2(0.0, r.y)) + tex2D(_LowRez, uv - vec2(0.0, r.y)));
    result = vec4(mix(c.rgb, s.rgb, c.a), c.a);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec2 r = _MainTex_TexelSize.xy * _Offsets.w * c.a * 3.0;
    highp vec4 s = 0.2 * (tex2D(_LowRez, uv) + tex2D(_LowRez, uv + vec2(r.x, 0.0)) + tex2D(_LowRez, uv - vec2(r.x, 0.0)) +
        tex2D(_LowRez, uv + vec2(0.0, r.y)) + tex2D(_LowRez, uv - vec2(0.0, r.y)));
    result = vec4(mix(c.rgb, s.rgb, c.a), c.a);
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
uniform highp sampler2D _LowRez;
uniform highp vec4 _MainTex_TexelSize;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _CurveParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Circle(highp float d)
{
    return clamp(abs(d - _CurveParams.w) * _CurveParams.z / max(d, 0.0001) - _CurveParams.y, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec2 r = _MainTex_TexelSize.xy * _Offsets.w * c.a * 3.0;
    highp vec4 s = 0.2 * (tex2D(_LowRez, uv) + tex2D(_LowRez, uv + vec2(r.x, 0.0)) + tex2D(_LowRez, uv - vec2(r.x, 0.0)) +
        tex2D(_LowRez, uv + vec2(0.0, r.y)) + tex2D(_LowRez, uv - vec2(0.0, r.y)));
    result = vec4(mix(c.rgb, s.rgb, c.a), c.a);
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
