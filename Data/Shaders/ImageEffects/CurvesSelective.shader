// Selective colour replacement: d = |c.rgb - "_SelColor".rgb|;
// rgb = "_TargetColor".rgb + (c.rgb - "_TargetColor".rgb) clamp(10 d, 0, 1)
// (the key colour itself becomes the target colour, colours 0.1 away keep
// their own); alpha passes.
Shader "Hidden/ColorCorrectionSelective" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _SelColor ("Key colour", Color) = (1, 1, 1, 1)
        _TargetColor ("Target colour", Color) = (1, 1, 1, 1)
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
uniform highp vec4 _SelColor;
uniform highp vec4 _TargetColor;
varying highp vec2 xlv_TEXCOORD0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float d = length(c.rgb - _SelColor.rgb);
    result = vec4(mix(_TargetColor.rgb, c.rgb, clamp(10.0 * d, 0.0, 1.0)), c.a);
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
uniform highp vec4 _SelColor;
uniform highp vec4 _TargetColor;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float d = length(c.rgb - _SelColor.rgb);
    result = vec4(mix(_TargetColor.rgb, c.rgb, clamp(10.0 * d, 0.0, 1.0)), c.a);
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
