// The vignette: q = dot(uv - 0.5, uv - 0.5) 4 (0 at the centre, 2 in the
// corners); rgb = mix(c.rgb, "_VignetteTex".rgb, clamp(q "_Blur" 4, 0, 1))
// (1 - clamp(q "_Intensity", 0, 1)).
Shader "Hidden/VignetteMix" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _VignetteTex ("Blurred", 2D) = "black" {}
        _Intensity ("Intensity", Float) = 0.375
        _Blur ("Blur", Float) = 0.1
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
uniform highp sampler2D _VignetteTex;
uniform highp float _Intensity;
uniform highp float _Blur;
varying highp vec2 xlv_TEXCOORD0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec2 d = uv - 0.5;
    highp float q = dot(d, d) * 4.0;
    highp vec3 blurred = mix(c.rgb, tex2D(_VignetteTex, uv).rgb, clamp(q * _Blur * 4.0, 0.0, 1.0));
    result = vec4(blurred * (1.0 - clamp(q * _Intensity, 0.0, 1.0)), c.a);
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
uniform highp sampler2D _VignetteTex;
uniform highp float _Intensity;
uniform highp float _Blur;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec2 d = uv - 0.5;
    highp float q = dot(d, d) * 4.0;
    highp vec3 blurred = mix(c.rgb, tex2D(_VignetteTex, uv).rgb, clamp(q * _Blur * 4.0, 0.0, 1.0));
    result = vec4(blurred * (1.0 - clamp(q * _Intensity, 0.0, 1.0)), c.a);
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
