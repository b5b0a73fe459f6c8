// The tilt shift. d = the camera depth at uv in 0..1, P = "_SimpleDofParams"
// (start, focus, end, curve), the circle of a depth
// k(d) = clamp((d - P.y) / (P.z - P.y) P.w, 0, 1) beyond the focus and
// clamp((P.y - d) / (P.y - P.x) P.w, 0, 1) before it:
//   0 foreground circle into alpha: a = the near circle, rgb kept
//   1 final: rgb = mix(c.rgb, "_Blurred".rgb, "_Coc".a)
//   2 plain copy
//   3 foreground blur: the seven-tap blur along "_Offsets".xy (weights 0.4, 0.15, 0.1, 0.05)
//   4 focus shown: rgb = mix(c.rgb, (1, 0, 0), "_Coc".a)
//   5 circle: a = max(k(d), "_Coc".a), rgb kept
//   6 background blur: the seven-tap blur
//   7 foreground spread: a = the blurred circle, rgb of the source
Shader "Hidden/TiltShift" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _Coc ("Circle", 2D) = "black" {}
        _Blurred ("Blurred", 2D) = "black" {}
        _Offsets ("Step", Vector) = (0, 0, 0, 0)
        _SimpleDofParams ("Start, focus, end, curve", Vector) = (0, 0.2, 1, 1)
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
uniform highp sampler2D _Coc;
uniform highp sampler2D _Blurred;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _SimpleDofParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
highp float Circle(highp float d)
{
    highp vec4 p = _SimpleDofParams;
    return d > p.y ? clamp((d - p.y) / max(p.z - p.y, 0.0001) * p.w, 0.0, 1.0)
                   : clamp((p.y - d) / max(p.y - p.x, 0.0001) * p.w, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float d = Depth01(uv);
    result = vec4(c.rgb, d < _SimpleDofParams.y ? Circle(d) : 0.0);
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
uniform highp sampler2D _Coc;
uniform highp sampler2D _Blurred;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _SimpleDofParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
highp float Circle(highp float d)
{
    highp vec4 p = _SimpleDofParams;
    return d > p.y ? clamp((d - p.y) / max(p.z - p.y, 0.0001) * p.w, 0.0, 1.0)
                   : clamp((p.y - d) / max(p.y - p.x, 0.0001) * p.w, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float d = Depth01(uv);
    result = vec4(c.rgb, d < _SimpleDofParams.y ? Circle(d) : 0.0);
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
uniform highp sampler2D _Coc;
uniform highp sampler2D _Blurred;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _SimpleDofParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
highp float Circle(highp float d)
{
    highp vec4 p = _SimpleDofParams;
    return d > p.y ? clamp((d - p.y) / max(p.z - p.y, 0.0001) * p.w, 0.0, 1.0)
                   : clamp((p.y - d) / max(p.y - p.x, 0.0001) * p.w, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(mix(c.rgb, tex2D(_Blurred, uv).rgb, tex2D(_Coc, uv).a), c.a);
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
uniform highp sampler2D _Coc;
uniform highp sampler2D _Blurred;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _SimpleDofParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
highp float Circle(highp float d)
{
    highp vec4 p = _SimpleDofParams;
    return d > p.y ? clamp((d - p.y) / max(p.z - p.y, 0.0001) * p.w, 0.0, 1.0)
                   : clamp((p.y - d) / max(p.y - p.x, 0.0001) * p.w, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(mix(c.rgb, tex2D(_Blurred, uv).rgb, tex2D(_Coc, uv).a), c.a);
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
uniform highp sampler2D _Coc;
uniform highp sampler2D _Blurred;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _SimpleDofParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
highp float Circle(highp float d)
{
    highp vec4 p = _SimpleDofParams;
    return d > p.y ? clamp((d - p.y) / max(p.z - p.y, 0.0001) * p.w, 0.0, 1.0)
                   : clamp((p.y - d) / max(p.y - p.x, 0.0001) * p.w, 0.0, 1.0);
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
uniform highp sampler2D _Coc;
uniform highp sampler2D _Blurred;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _SimpleDofParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
highp float Circle(highp float d)
{
    highp vec4 p = _SimpleDofParams;
    return d > p.y ? clamp((d - p.y) / max(p.z - p.y, 0.0001) * p.w, 0.0, 1.0)
                   : clamp((p.y - d) / max(p.y - p.x, 0.0001) * p.w, 0.0, 1.0);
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
uniform highp sampler2D _Coc;
uniform highp sampler2D _Blurred;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _SimpleDofParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
highp float Circle(highp float d)
{
    highp vec4 p = _SimpleDofParams;
    return d > p.y ? clamp((d - p.y) / max(p.z - p.y, 0.0001) * p.w, 0.0, 1.0)
                   : clamp((p.y - d) / max(p.y - p.x, 0.0001) * p.w, 0.0, 1.0);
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
uniform highp sampler2D _Coc;
uniform highp sampler2D _Blurred;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _SimpleDofParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
highp float Circle(highp float d)
{
    highp vec4 p = _SimpleDofParams;
    return d > p.y ? clamp((d - p.y) / max(p.z - p.y, 0.0001) * p.w, 0.0, 1.0)
                   : clamp((p.y - d) / max(p.y - p.x, 0.0001) * p.w, 0.0, 1.0);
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
uniform highp sampler2D _Coc;
uniform highp sampler2D _Blurred;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _SimpleDofParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
highp float Circle(highp float d)
{
    highp vec4 p = _SimpleDofParams;
    return d > p.y ? clamp((d - p.y) / max(p.z - p.y, 0.0001) * p.w, 0.0, 1.0)
                   : clamp((p.y - d) / max(p.y - p.x, 0.0001) * p.w, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(mix(c.rgb, vec3(1.0, 0.0, 0.0), tex2D(_Coc, uv).a), c.a);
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
uniform highp sampler2D _Coc;
uniform highp sampler2D _Blurred;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _SimpleDofParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
highp float Circle(highp float d)
{
    highp vec4 p = _SimpleDofParams;
    return d > p.y ? clamp((d - p.y) / max(p.z - p.y, 0.0001) * p.w, 0.0, 1.0)
                   : clamp((p.y - d) / max(p.y - p.x, 0.0001) * p.w, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(mix(c.rgb, vec3(1.0, 0.0, 0.0), tex2D(_Coc, uv).a), c.a);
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
uniform highp sampler2D _Coc;
uniform highp sampler2D _Blurred;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _SimpleDofParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
highp float Circle(highp float d)
{
    highp vec4 p = _SimpleDofParams;
    return d > p.y ? clamp((d - p.y) / max(p.z - p.y, 0.0001) * p.w, 0.0, 1.0)
                   : clamp((p.y - d) / max(p.y - p.x, 0.0001) * p.w, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(c.rgb, max(Circle(Depth01(uv)), tex2D(_Coc, uv).a));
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
uniform highp sampler2D _Coc;
uniform highp sampler2D _Blurred;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _SimpleDofParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
highp float Circle(highp float d)
{
    highp vec4 p = _SimpleDofParams;
    return d > p.y ? clamp((d - p.y) / max(p.z - p.y, 0.0001) * p.w, 0.0, 1.0)
                   : clamp((p.y - d) / max(p.y - p.x, 0.0001) * p.w, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(c.rgb, max(Circle(Depth01(uv)), tex2D(_Coc, uv).a));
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
uniform highp sampler2D _Coc;
uniform highp sampler2D _Blurred;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _SimpleDofParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
highp float Circle(highp float d)
{
    highp vec4 p = _SimpleDofParams;
    return d > p.y ? clamp((d - p.y) / max(p.z - p.y, 0.0001) * p.w, 0.0, 1.0)
                   : clamp((p.y - d) / max(p.y - p.x, 0.0001) * p.w, 0.0, 1.0);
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
uniform highp sampler2D _Coc;
uniform highp sampler2D _Blurred;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _SimpleDofParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
highp float Circle(highp float d)
{
    highp vec4 p = _SimpleDofParams;
    return d > p.y ? clamp((d - p.y) / max(p.z - p.y, 0.0001) * p.w, 0.0, 1.0)
                   : clamp((p.y - d) / max(p.y - p.x, 0.0001) * p.w, 0.0, 1.0);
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
uniform highp sampler2D _Coc;
uniform highp sampler2D _Blurred;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _SimpleDofParams;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
highp float Circle(highp float d)
{
    highp vec4 p = _SimpleDofParams;
    return d > p.y ? clamp((d - p.y) / max(p.z - p.y, 0.0001) * p.w, 0.0, 1.0)
                   : clamp((p.y - d) / max(p.y - p.x, 0.0001) * p.w, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    result = vec4(tex2D(_MainTex, uv).rgb, Taps(uv).a);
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
uniform highp sampler2D _Coc;
uniform highp sampler2D _Blurred;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _Offsets;
uniform highp vec4 _SimpleDofParams;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp vec4 Taps(highp vec2 uv)
{
    highp vec2 o = _Offsets.xy;
    return 0.4 * tex2D(_MainTex, uv) + 0.15 * (tex2D(_MainTex, uv + o) + tex2D(_MainTex, uv - o)) +
        0.1 * (tex2D(_MainTex, uv + 2.0 * o) + tex2D(_MainTex, uv - 2.0 * o)) +
        0.05 * (tex2D(_MainTex, uv + 3.0 * o) + tex2D(_MainTex, uv - 3.0 * o));
}
highp float Circle(highp float d)
{
    highp vec4 p = _SimpleDofParams;
    return d > p.y ? clamp((d - p.y) / max(p.z - p.y, 0.0001) * p.w, 0.0, 1.0)
                   : clamp((p.y - d) / max(p.y - p.x, 0.0001) * p.w, 0.0, 1.0);
}
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    result = vec4(tex2D(_MainTex, uv).rgb, Taps(uv).a);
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
