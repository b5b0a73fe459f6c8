// A texture over the picture, t = "_Overlay", I = "_Intensity", alpha of c:
//   0 additive: rgb = c.rgb + t.rgb I
//   1 screen: rgb = 1 - (1 - c.rgb)(1 - t.rgb I)
//   2 multiply: rgb = c.rgb mix(1, t.rgb, I)
//   3 overlay: o = 2 c t where c < 0.5, else 1 - 2 (1 - c)(1 - t) (per channel); rgb = mix(c.rgb, o, I)
//   4 alpha blend: rgb = mix(c.rgb, t.rgb, t.a I)
Shader "Hidden/ScreenOverlay" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _Overlay ("Overlay", 2D) = "grey" {}
        _Intensity ("Intensity", Float) = 1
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
uniform highp sampler2D _Overlay;
uniform highp float _Intensity;
varying highp vec2 xlv_TEXCOORD0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec4 t = tex2D(_Overlay, uv);
    result = vec4(c.rgb + t.rgb * _Intensity, c.a);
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
uniform highp sampler2D _Overlay;
uniform highp float _Intensity;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec4 t = tex2D(_Overlay, uv);
    result = vec4(c.rgb + t.rgb * _Intensity, c.a);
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
uniform highp sampler2D _Overlay;
uniform highp float _Intensity;
varying highp vec2 xlv_TEXCOORD0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec4 t = tex2D(_Overlay, uv);
    result = vec4(1.0 - (1.0 - c.rgb) * (1.0 - t.rgb * _Intensity), c.a);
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
uniform highp sampler2D _Overlay;
uniform highp float _Intensity;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec4 t = tex2D(_Overlay, uv);
    result = vec4(1.0 - (1.0 - c.rgb) * (1.0 - t.rgb * _Intensity), c.a);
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
uniform highp sampler2D _Overlay;
uniform highp float _Intensity;
varying highp vec2 xlv_TEXCOORD0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec4 t = tex2D(_Overlay, uv);
    result = vec4(c.rgb * mix(vec3(1.0), t.rgb, _Intensity), c.a);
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
uniform highp sampler2D _Overlay;
uniform highp float _Intensity;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec4 t = tex2D(_Overlay, uv);
    result = vec4(c.rgb * mix(vec3(1.0), t.rgb, _Intensity), c.a);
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
uniform highp sampler2D _Overlay;
uniform highp float _Intensity;
varying highp vec2 xlv_TEXCOORD0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec4 t = tex2D(_Overlay, uv);
    highp vec3 low = 2.0 * c.rgb * t.rgb;
    highp vec3 high = 1.0 - 2.0 * (1.0 - c.rgb) * (1.0 - t.rgb);
    result = vec4(mix(c.rgb, mix(high, low, step(c.rgb, vec3(0.4999))), _Intensity), c.a);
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
uniform highp sampler2D _Overlay;
uniform highp float _Intensity;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec4 t = tex2D(_Overlay, uv);
    highp vec3 low = 2.0 * c.rgb * t.rgb;
    highp vec3 high = 1.0 - 2.0 * (1.0 - c.rgb) * (1.0 - t.rgb);
    result = vec4(mix(c.rgb, mix(high, low, step(c.rgb, vec3(0.4999))), _Intensity), c.a);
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
uniform highp sampler2D _Overlay;
uniform highp float _Intensity;
varying highp vec2 xlv_TEXCOORD0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec4 t = tex2D(_Overlay, uv);
    result = vec4(mix(c.rgb, t.rgb, t.a * _Intensity), c.a);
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
uniform highp sampler2D _Overlay;
uniform highp float _Intensity;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec4 t = tex2D(_Overlay, uv);
    result = vec4(mix(c.rgb, t.rgb, t.a * _Intensity), c.a);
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
