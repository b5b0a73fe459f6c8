// Depth-dependent curves: near = the simple curves of "_RgbTex", far = the
// same lookup in "_RgbDepthTex"; w = "_ZCurve".r at the camera depth
// "_CameraDepthTexture" (0 near, 1 far, linear through "_ZBufferParams");
// rgb = near + (far - near) w; alpha passes.
Shader "Hidden/ColorCorrectionCurves" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _RgbTex ("Curves", 2D) = "white" {}
        _RgbDepthTex ("Depth curves", 2D) = "white" {}
        _ZCurve ("Depth curve", 2D) = "white" {}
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
uniform highp sampler2D _RgbTex;
uniform highp sampler2D _RgbDepthTex;
uniform highp sampler2D _ZCurve;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
varying highp vec2 xlv_TEXCOORD0;
highp vec3 Curves(highp sampler2D table, highp vec3 c)
{
    highp vec3 u = (clamp(c, 0.0, 1.0) * 255.0 + 0.5) / 256.0;
    return vec3(tex2D(table, vec2(u.r, 0.125)).r, tex2D(table, vec2(u.g, 0.375)).r, tex2D(table, vec2(u.b, 0.625)).r);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float depth = 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    highp float w = tex2D(_ZCurve, vec2((clamp(depth, 0.0, 1.0) * 255.0 + 0.5) / 256.0, 0.5)).r;
    result = vec4(mix(Curves(_RgbTex, c.rgb), Curves(_RgbDepthTex, c.rgb), w), c.a);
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
uniform highp sampler2D _RgbTex;
uniform highp sampler2D _RgbDepthTex;
uniform highp sampler2D _ZCurve;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp vec3 Curves(highp sampler2D table, highp vec3 c)
{
    highp vec3 u = (clamp(c, 0.0, 1.0) * 255.0 + 0.5) / 256.0;
    return vec3(tex2D(table, vec2(u.r, 0.125)).r, tex2D(table, vec2(u.g, 0.375)).r, tex2D(table, vec2(u.b, 0.625)).r);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float depth = 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    highp float w = tex2D(_ZCurve, vec2((clamp(depth, 0.0, 1.0) * 255.0 + 0.5) / 256.0, 0.5)).r;
    result = vec4(mix(Curves(_RgbTex, c.rgb), Curves(_RgbDepthTex, c.rgb), w), c.a);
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
