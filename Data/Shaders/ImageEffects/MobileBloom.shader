// The mobile bloom, P = "_Parameter", taps at uv + "_OffsetsA".xy, .zw and
// "_OffsetsB".xy, .zw, m = their mean:
//   0 final: c + "_Bloom"
//   1 bright downsample: rgb = max(m.rgb - P.z, 0) P.w, alpha 1
//   2 blur: m
Shader "Hidden/MobileBloom" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _Bloom ("Bloom", 2D) = "black" {}
        _Parameter ("Threshold, strength", Vector) = (0, 0, 0.75, 2.8)
        _OffsetsA ("Taps A", Vector) = (0, 0, 0, 0)
        _OffsetsB ("Taps B", Vector) = (0, 0, 0, 0)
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
uniform highp sampler2D _Bloom;
uniform highp vec4 _Parameter;
uniform highp vec4 _OffsetsA;
uniform highp vec4 _OffsetsB;
varying highp vec2 xlv_TEXCOORD0;
highp vec4 Taps(highp vec2 uv)
{
    return 0.25 * (tex2D(_MainTex, uv + _OffsetsA.xy) + tex2D(_MainTex, uv + _OffsetsA.zw) + tex2D(_MainTex, uv + _OffsetsB.xy) +
        tex2D(_MainTex, uv + _OffsetsB.zw));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    result = tex2D(_MainTex, uv) + tex2D(_Bloom, uv);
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
uniform highp sampler2D _Bloom;
uniform highp vec4 _Parameter;
uniform highp vec4 _OffsetsA;
uniform highp vec4 _OffsetsB;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp vec4 Taps(highp vec2 uv)
{
    return 0.25 * (tex2D(_MainTex, uv + _OffsetsA.xy) + tex2D(_MainTex, uv + _OffsetsA.zw) + tex2D(_MainTex, uv + _OffsetsB.xy) +
        tex2D(_MainTex, uv + _OffsetsB.zw));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    result = tex2D(_MainTex, uv) + tex2D(_Bloom, uv);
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
uniform highp sampler2D _Bloom;
uniform highp vec4 _Parameter;
uniform highp vec4 _OffsetsA;
uniform highp vec4 _OffsetsB;
varying highp vec2 xlv_TEXCOORD0;
highp vec4 Taps(highp vec2 uv)
{
    return 0.25 * (tex2D(_MainTex, uv + _OffsetsA.xy) + tex2D(_MainTex, uv + _OffsetsA.zw) + tex2D(_MainTex, uv + _OffsetsB.xy) +
        tex2D(_MainTex, uv + _OffsetsB.zw));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 m = Taps(uv);
    result = vec4(max(m.rgb - _Parameter.z, 0.0) * _Parameter.w, 1.0);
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
uniform highp sampler2D _Bloom;
uniform highp vec4 _Parameter;
uniform highp vec4 _OffsetsA;
uniform highp vec4 _OffsetsB;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp vec4 Taps(highp vec2 uv)
{
    return 0.25 * (tex2D(_MainTex, uv + _OffsetsA.xy) + tex2D(_MainTex, uv + _OffsetsA.zw) + tex2D(_MainTex, uv + _OffsetsB.xy) +
        tex2D(_MainTex, uv + _OffsetsB.zw));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 m = Taps(uv);
    result = vec4(max(m.rgb - _Parameter.z, 0.0) * _Parameter.w, 1.0);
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
uniform highp sampler2D _Bloom;
uniform highp vec4 _Parameter;
uniform highp vec4 _OffsetsA;
uniform highp vec4 _OffsetsB;
varying highp vec2 xlv_TEXCOORD0;
highp vec4 Taps(highp vec2 uv)
{
    return 0.25 * (tex2D(_MainTex, uv + _OffsetsA.xy) + tex2D(_MainTex, uv + _OffsetsA.zw) + tex2D(_MainTex, uv + _OffsetsB.xy) +
        tex2D(_MainTex, uv + _OffsetsB.zw));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    result = Taps(uv);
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
uniform highp sampler2D _Bloom;
uniform highp vec4 _Parameter;
uniform highp vec4 _OffsetsA;
uniform highp vec4 _OffsetsB;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp vec4 Taps(highp vec2 uv)
{
    return 0.25 * (tex2D(_MainTex, uv + _OffsetsA.xy) + tex2D(_MainTex, uv + _OffsetsA.zw) + tex2D(_MainTex, uv + _OffsetsB.xy) +
        tex2D(_MainTex, uv + _OffsetsB.zw));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    result = Taps(uv);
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
