// Edges from the camera depth d (0..1), S = "_Sensitivity", t = one texel:
//   0 cross: e = 1 where |d(uv + t) - d(uv - t)| + |d(uv + (t.x, -t.y)) - d(uv + (-t.x, t.y))| > 0.1 d / S.x
//   1 triangle: e = 1 where |d(uv) - d(uv + (t.x, 0))| + |d(uv) - d(uv + (0, t.y))| > 0.1 d / S.x
//   both: rgb = (1 - e) mix(c.rgb, "_BgColor".rgb, "_BgFade")
Shader "Hidden/EdgeDetectGeometry" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _Sensitivity ("Sensitivity", Vector) = (1, 1, 1, 1)
        _BgFade ("Edges only", Float) = 0
        _BgColor ("Background", Color) = (1, 1, 1, 1)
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
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Sensitivity;
uniform highp float _BgFade;
uniform highp vec4 _BgColor;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 t = _MainTex_TexelSize.xy;
    highp float d = Depth01(uv);
    highp float g = abs(Depth01(uv + t) - Depth01(uv - t)) + abs(Depth01(uv + vec2(t.x, -t.y)) - Depth01(uv + vec2(-t.x, t.y)));
    highp float e = step(0.1 * d / max(_Sensitivity.x, 0.0001), g);
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4((1.0 - e) * mix(c.rgb, _BgColor.rgb, _BgFade), c.a);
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
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Sensitivity;
uniform highp float _BgFade;
uniform highp vec4 _BgColor;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 t = _MainTex_TexelSize.xy;
    highp float d = Depth01(uv);
    highp float g = abs(Depth01(uv + t) - Depth01(uv - t)) + abs(Depth01(uv + vec2(t.x, -t.y)) - Depth01(uv + vec2(-t.x, t.y)));
    highp float e = step(0.1 * d / max(_Sensitivity.x, 0.0001), g);
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4((1.0 - e) * mix(c.rgb, _BgColor.rgb, _BgFade), c.a);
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
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Sensitivity;
uniform highp float _BgFade;
uniform highp vec4 _BgColor;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 t = _MainTex_TexelSize.xy;
    highp float d = Depth01(uv);
    highp float g = abs(d - Depth01(uv + vec2(t.x, 0.0))) + abs(d - Depth01(uv + vec2(0.0, t.y)));
    highp float e = step(0.1 * d / max(_Sensitivity.x, 0.0001), g);
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4((1.0 - e) * mix(c.rgb, _BgColor.rgb, _BgFade), c.a);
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
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Sensitivity;
uniform highp float _BgFade;
uniform highp vec4 _BgColor;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 t = _MainTex_TexelSize.xy;
    highp float d = Depth01(uv);
    highp float g = abs(d - Depth01(uv + vec2(t.x, 0.0))) + abs(d - Depth01(uv + vec2(0.0, t.y)));
    highp float e = step(0.1 * d / max(_Sensitivity.x, 0.0001), g);
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4((1.0 - e) * mix(c.rgb, _BgColor.rgb, _BgFade), c.a);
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
