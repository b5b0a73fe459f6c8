// The defocus of the depth of field. d = the camera depth at uv in 0..1
// (1 / (x z + y) of "_CameraDepthTexture" z through "_ZBufferParams"),
// C = "_CurveParams" (near curve, far curve, half the in-focus range, focus),
// B = "_TapLowBackground", F = "_TapLowForeground", the picture's alpha its
// circle of confusion:
//   0 background final: rgb = mix(c.rgb, B.rgb, c.a)
//   1 foreground shown: rgb = mix(c.rgb, (0, 1, 0), F.a) over the background shown
//   2 background shown: rgb = mix(c.rgb, (1, 0, 0), c.a)
//   3 background circle: a = clamp((d - C.w - C.z) C.y, 0, 1), rgb kept
//   4 foreground final: rgb = mix(c.rgb, F.rgb, F.a)
//   5 foreground circle: a = clamp((C.w - C.z - d) C.x "_ForegroundBlurExtrude", 0, 1), rgb kept
//   6 smooth reduction: the mean of four taps at +-0.5 "_InvRenderTargetSize"
//   7, 9, 10 plain copies
//   8 bokeh added: c blended One One
//  11 bokeh threshold: T = "_Threshhold"; rgb = c.rgb c.a where L(c) > T.y and c.a > T.x, else 0; a = c.a
Shader "Hidden/DepthOfFieldDefocus" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _TapLowBackground ("Background", 2D) = "black" {}
        _TapLowForeground ("Foreground", 2D) = "black" {}
        _TapMedium ("Medium", 2D) = "black" {}
        _CurveParams ("Curves, range, focus", Vector) = (1, 1, 0, 0.1)
        _InvRenderTargetSize ("Inverse size", Vector) = (1, 1, 0, 0)
        _ForegroundBlurExtrude ("Extrude", Float) = 1.15
        _Threshhold ("Bokeh threshold", Vector) = (0.1, 0.55, 0.95, 0)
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(mix(c.rgb, tex2D(_TapLowBackground, uv).rgb, c.a), c.a);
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(mix(c.rgb, tex2D(_TapLowBackground, uv).rgb, c.a), c.a);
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec3 shown = mix(c.rgb, vec3(1.0, 0.0, 0.0), c.a);
    result = vec4(mix(shown, vec3(0.0, 1.0, 0.0), tex2D(_TapLowForeground, uv).a), c.a);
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec3 shown = mix(c.rgb, vec3(1.0, 0.0, 0.0), c.a);
    result = vec4(mix(shown, vec3(0.0, 1.0, 0.0), tex2D(_TapLowForeground, uv).a), c.a);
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(c.rgb, clamp((Depth01(uv) - _CurveParams.w - _CurveParams.z) * _CurveParams.y, 0.0, 1.0));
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(c.rgb, clamp((Depth01(uv) - _CurveParams.w - _CurveParams.z) * _CurveParams.y, 0.0, 1.0));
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec4 f = tex2D(_TapLowForeground, uv);
    result = vec4(mix(c.rgb, f.rgb, f.a), c.a);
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec4 f = tex2D(_TapLowForeground, uv);
    result = vec4(mix(c.rgb, f.rgb, f.a), c.a);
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(c.rgb, clamp((_CurveParams.w - _CurveParams.z - Depth01(uv)) * _CurveParams.x * _ForegroundBlurExtrude, 0.0, 1.0));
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(c.rgb, clamp((_CurveParams.w - _CurveParams.z - Depth01(uv)) * _CurveParams.x * _ForegroundBlurExtrude, 0.0, 1.0));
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 h = _InvRenderTargetSize.xy * 0.5;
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 h = _InvRenderTargetSize.xy * 0.5;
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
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
            ZTest Always ZWrite Off Cull Off Blend One One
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
varying highp vec2 xlv_TEXCOORD0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float keep = step(_Threshhold.y, Luminance(c.rgb)) * step(_Threshhold.x, c.a);
    result = vec4(c.rgb * c.a * keep, c.a);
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
uniform highp sampler2D _TapLowBackground;
uniform highp sampler2D _TapLowForeground;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform highp vec4 _Threshhold;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float keep = step(_Threshhold.y, Luminance(c.rgb)) * step(_Threshhold.x, c.a);
    result = vec4(c.rgb * c.a * keep, c.a);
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
