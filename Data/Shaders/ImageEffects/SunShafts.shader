// The sun shafts. S = "_SunPosition" (the sun's viewport x, y, z and the
// falloff radius in w), f(uv) = clamp(1 - |S.xy - uv| / S.w, 0, 1),
// R = "_BlurRadius4".xy, B = "_ColorBuffer" (the shafts), K = "_SunColor":
//   0 screen: rgb = 1 - (1 - c.rgb)(1 - clamp(B.rgb K.rgb, 0, 1))
//   1 radial blur: the mean of six taps at uv + (S.xy - uv) R k, k = 0 ... 5
//   2 depth mask: rgb = c.rgb f(uv) where the camera depth is the far plane (d > 0.99), else 0
//   3 skybox mask: sky = "_Skybox";
//     rgb = sky.rgb f(uv) clamp(1 - |c.rgb - sky.rgb| + "_NoSkyBoxMask", 0, 1)
//   4 add: rgb = c.rgb + B.rgb K.rgb
Shader "Hidden/SunShafts" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _ColorBuffer ("Shafts", 2D) = "black" {}
        _Skybox ("Skybox", 2D) = "black" {}
        _BlurRadius4 ("Radius", Vector) = (2.5, 2.5, 0, 0)
        _SunPosition ("Sun", Vector) = (0.5, 0.5, 0, 0.75)
        _SunColor ("Sun colour", Color) = (1, 1, 1, 1)
        _NoSkyBoxMask ("No-skybox mask", Float) = 0.25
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
uniform highp sampler2D _ColorBuffer;
uniform highp sampler2D _Skybox;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _BlurRadius4;
uniform highp vec4 _SunPosition;
uniform highp vec4 _SunColor;
uniform highp float _NoSkyBoxMask;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Falloff(highp vec2 uv) { return clamp(1.0 - length(_SunPosition.xy - uv) / max(_SunPosition.w, 0.0001), 0.0, 1.0); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec3 shafts = clamp(tex2D(_ColorBuffer, uv).rgb * _SunColor.rgb, 0.0, 1.0);
    result = vec4(1.0 - (1.0 - c.rgb) * (1.0 - shafts), c.a);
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
uniform highp sampler2D _ColorBuffer;
uniform highp sampler2D _Skybox;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _BlurRadius4;
uniform highp vec4 _SunPosition;
uniform highp vec4 _SunColor;
uniform highp float _NoSkyBoxMask;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Falloff(highp vec2 uv) { return clamp(1.0 - length(_SunPosition.xy - uv) / max(_SunPosition.w, 0.0001), 0.0, 1.0); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec3 shafts = clamp(tex2D(_ColorBuffer, uv).rgb * _SunColor.rgb, 0.0, 1.0);
    result = vec4(1.0 - (1.0 - c.rgb) * (1.0 - shafts), c.a);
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
uniform highp sampler2D _ColorBuffer;
uniform highp sampler2D _Skybox;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _BlurRadius4;
uniform highp vec4 _SunPosition;
uniform highp vec4 _SunColor;
uniform highp float _NoSkyBoxMask;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Falloff(highp vec2 uv) { return clamp(1.0 - length(_SunPosition.xy - uv) / max(_SunPosition.w, 0.0001), 0.0, 1.0); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 step = (_SunPosition.xy - uv) * _BlurRadius4.xy;
    highp vec4 sum = vec4(0.0);
    for (int k = 0; k < 6; ++k)
        sum += tex2D(_MainTex, uv + step * float(k));
    result = sum / 6.0;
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
uniform highp sampler2D _ColorBuffer;
uniform highp sampler2D _Skybox;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _BlurRadius4;
uniform highp vec4 _SunPosition;
uniform highp vec4 _SunColor;
uniform highp float _NoSkyBoxMask;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Falloff(highp vec2 uv) { return clamp(1.0 - length(_SunPosition.xy - uv) / max(_SunPosition.w, 0.0001), 0.0, 1.0); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec2 step = (_SunPosition.xy - uv) * _BlurRadius4.xy;
    highp vec4 sum = vec4(0.0);
    for (int k = 0; k < 6; ++k)
        sum += tex2D(_MainTex, uv + step * float(k));
    result = sum / 6.0;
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
uniform highp sampler2D _ColorBuffer;
uniform highp sampler2D _Skybox;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _BlurRadius4;
uniform highp vec4 _SunPosition;
uniform highp vec4 _SunColor;
uniform highp float _NoSkyBoxMask;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Falloff(highp vec2 uv) { return clamp(1.0 - length(_SunPosition.xy - uv) / max(_SunPosition.w, 0.0001), 0.0, 1.0); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float sky = step(0.99, Depth01(uv));
    result = vec4(c.rgb * sky * Falloff(uv), 1.0);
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
uniform highp sampler2D _ColorBuffer;
uniform highp sampler2D _Skybox;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _BlurRadius4;
uniform highp vec4 _SunPosition;
uniform highp vec4 _SunColor;
uniform highp float _NoSkyBoxMask;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Falloff(highp vec2 uv) { return clamp(1.0 - length(_SunPosition.xy - uv) / max(_SunPosition.w, 0.0001), 0.0, 1.0); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float sky = step(0.99, Depth01(uv));
    result = vec4(c.rgb * sky * Falloff(uv), 1.0);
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
uniform highp sampler2D _ColorBuffer;
uniform highp sampler2D _Skybox;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _BlurRadius4;
uniform highp vec4 _SunPosition;
uniform highp vec4 _SunColor;
uniform highp float _NoSkyBoxMask;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Falloff(highp vec2 uv) { return clamp(1.0 - length(_SunPosition.xy - uv) / max(_SunPosition.w, 0.0001), 0.0, 1.0); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec4 sky = tex2D(_Skybox, uv);
    result = vec4(sky.rgb * Falloff(uv) * clamp(1.0 - length(c.rgb - sky.rgb) + _NoSkyBoxMask, 0.0, 1.0), 1.0);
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
uniform highp sampler2D _ColorBuffer;
uniform highp sampler2D _Skybox;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _BlurRadius4;
uniform highp vec4 _SunPosition;
uniform highp vec4 _SunColor;
uniform highp float _NoSkyBoxMask;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Falloff(highp vec2 uv) { return clamp(1.0 - length(_SunPosition.xy - uv) / max(_SunPosition.w, 0.0001), 0.0, 1.0); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp vec4 sky = tex2D(_Skybox, uv);
    result = vec4(sky.rgb * Falloff(uv) * clamp(1.0 - length(c.rgb - sky.rgb) + _NoSkyBoxMask, 0.0, 1.0), 1.0);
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
uniform highp sampler2D _ColorBuffer;
uniform highp sampler2D _Skybox;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _BlurRadius4;
uniform highp vec4 _SunPosition;
uniform highp vec4 _SunColor;
uniform highp float _NoSkyBoxMask;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Falloff(highp vec2 uv) { return clamp(1.0 - length(_SunPosition.xy - uv) / max(_SunPosition.w, 0.0001), 0.0, 1.0); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(c.rgb + tex2D(_ColorBuffer, uv).rgb * _SunColor.rgb, c.a);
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
uniform highp sampler2D _ColorBuffer;
uniform highp sampler2D _Skybox;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _BlurRadius4;
uniform highp vec4 _SunPosition;
uniform highp vec4 _SunColor;
uniform highp float _NoSkyBoxMask;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float Falloff(highp vec2 uv) { return clamp(1.0 - length(_SunPosition.xy - uv) / max(_SunPosition.w, 0.0001), 0.0, 1.0); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    result = vec4(c.rgb + tex2D(_ColorBuffer, uv).rgb * _SunColor.rgb, c.a);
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
