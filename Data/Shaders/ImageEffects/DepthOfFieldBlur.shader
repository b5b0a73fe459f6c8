// The depth of field's blurs, along "_Offsets".xy, b = the seven-tap blur
// with weights 0.4, 0.15, 0.1, 0.05 at 0 and 1, 2, 3 steps either side:
//   0 background blur: b (alpha, the circle, blurred with it)
//   1 foreground blur: rgb of b, alpha the largest circle of the taps
//   2 foreground blur over the high taps: rgb of b, alpha max(b.a, "_TapHigh".a)
//   3 upsample: M = "_TapMedium", L = "_TapLow"; rgb = mix(M.rgb, L.rgb, L.a), alpha M.a
//   4 medium blur: b
Shader "Hidden/DepthOfFieldBlur" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _TapLow ("Low", 2D) = "black" {}
        _TapMedium ("Medium", 2D) = "black" {}
        _TapHigh ("High", 2D) = "black" {}
        _Offsets ("Step", Vector) = (0, 0, 0, 0)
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
uniform highp sampler2D _TapLow;
uniform highp sampler2D _TapMedium;
uniform highp sampler2D _TapHigh;
uniform highp vec4 _Offsets;
varying highp vec2 xlv_TEXCOORD0;
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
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
uniform highp sampler2D _TapLow;
uniform highp sampler2D _TapMedium;
uniform highp sampler2D _TapHigh;
uniform highp vec4 _Offsets;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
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
uniform highp sampler2D _TapLow;
uniform highp sampler2D _TapMedium;
uniform highp sampler2D _TapHigh;
uniform highp vec4 _Offsets;
varying highp vec2 xlv_TEXCOORD0;
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 o = _Offsets.xy;
    highp float a = max(max(tex2D(_MainTex, uv).a, tex2D(_MainTex, uv + o).a), max(tex2D(_MainTex, uv - o).a,
        max(tex2D(_MainTex, uv + 2.0 * o).a, tex2D(_MainTex, uv - 2.0 * o).a)));
    result = vec4(Taps(uv).rgb, a);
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
uniform highp sampler2D _TapLow;
uniform highp sampler2D _TapMedium;
uniform highp sampler2D _TapHigh;
uniform highp vec4 _Offsets;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 o = _Offsets.xy;
    highp float a = max(max(tex2D(_MainTex, uv).a, tex2D(_MainTex, uv + o).a), max(tex2D(_MainTex, uv - o).a,
        max(tex2D(_MainTex, uv + 2.0 * o).a, tex2D(_MainTex, uv - 2.0 * o).a)));
    result = vec4(Taps(uv).rgb, a);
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
uniform highp sampler2D _TapLow;
uniform highp sampler2D _TapMedium;
uniform highp sampler2D _TapHigh;
uniform highp vec4 _Offsets;
varying highp vec2 xlv_TEXCOORD0;
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 b = Taps(uv);
    result = vec4(b.rgb, max(b.a, tex2D(_TapHigh, uv).a));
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
uniform highp sampler2D _TapLow;
uniform highp sampler2D _TapMedium;
uniform highp sampler2D _TapHigh;
uniform highp vec4 _Offsets;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 b = Taps(uv);
    result = vec4(b.rgb, max(b.a, tex2D(_TapHigh, uv).a));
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
uniform highp sampler2D _TapLow;
uniform highp sampler2D _TapMedium;
uniform highp sampler2D _TapHigh;
uniform highp vec4 _Offsets;
varying highp vec2 xlv_TEXCOORD0;
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 m = tex2D(_TapMedium, uv);
    highp vec4 l = tex2D(_TapLow, uv);
    result = vec4(mix(m.rgb, l.rgb, l.a), m.a);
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
uniform highp sampler2D _TapLow;
uniform highp sampler2D _TapMedium;
uniform highp sampler2D _TapHigh;
uniform highp vec4 _Offsets;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 m = tex2D(_TapMedium, uv);
    highp vec4 l = tex2D(_TapLow, uv);
    result = vec4(mix(m.rgb, l.rgb, l.a), m.a);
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
uniform highp sampler2D _TapLow;
uniform highp sampler2D _TapMedium;
uniform highp sampler2D _TapHigh;
uniform highp vec4 _Offsets;
varying highp vec2 xlv_TEXCOORD0;
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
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
uniform highp sampler2D _TapLow;
uniform highp sampler2D _TapMedium;
uniform highp sampler2D _TapHigh;
uniform highp vec4 _Offsets;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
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
