// The global fog. Each corner of the quad carries in z the row of
// "_FrustumCornersWS" (its far frustum corner relative to the camera), so
// ray = the interpolated corner; d = the camera depth at uv in 0..1;
// world = "_CameraWS" + d ray; D = max(|d ray| "_StartDistance".x - 1, 0)
// (0 before the start); H = clamp(("_Y".x - world.y) "_Y".y, 0, 1) (below the
// fog height); g = "_GlobalDensity"; rgb = mix(c.rgb, "_FogColor".rgb, a):
//   0 distance and height: a = (1 - exp(-D g)) (0.5 + 0.5 H)
//   1 distance only: a = 1 - exp(-D g)
//   2 height only: a = H (1 - exp(-d g 100))
Shader "Hidden/GlobalFog" {
    Properties {
        _MainTex ("Base (RGB)", 2D) = "white" {}
        _FogColor ("Fog colour", Color) = (0.5, 0.5, 0.5, 1)
        _CameraWS ("Camera position", Vector) = (0, 0, 0, 0)
        _StartDistance ("Start", Vector) = (0.005, 0, 0, 0)
        _Y ("Height", Vector) = (0, 0.01, 0, 0)
        _GlobalDensity ("Density", Float) = 0.01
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
uniform highp mat4 _FrustumCornersWS;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec3 xlv_RAY;
highp vec3 Row(highp float index)
{
    highp int i = int(index + 0.5);
    return i == 0 ? vec3(_FrustumCornersWS[0][0], _FrustumCornersWS[1][0], _FrustumCornersWS[2][0])
         : i == 1 ? vec3(_FrustumCornersWS[0][1], _FrustumCornersWS[1][1], _FrustumCornersWS[2][1])
         : i == 2 ? vec3(_FrustumCornersWS[0][2], _FrustumCornersWS[1][2], _FrustumCornersWS[2][2])
                  : vec3(_FrustumCornersWS[0][3], _FrustumCornersWS[1][3], _FrustumCornersWS[2][3]);
}
void main ()
{
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
    xlv_RAY = Row(_glesVertex.z);
    gl_Position = glstate_matrix_mvp * vec4(_glesVertex.xy, 0.1, 1.0);
}
#endif
#ifdef FRAGMENT
precision highp float;
#define tex2D texture2D
uniform highp sampler2D _MainTex;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _FogColor;
uniform highp vec4 _CameraWS;
uniform highp vec4 _StartDistance;
uniform highp vec4 _Y;
uniform highp float _GlobalDensity;
varying highp vec3 xlv_RAY;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float d = Depth01(uv);
    highp vec3 ray = d * xlv_RAY;
    highp vec3 world = _CameraWS.xyz + ray;
    highp float distanceFog = max(length(ray) * _StartDistance.x - 1.0, 0.0);
    highp float heightFog = clamp((_Y.x - world.y) * _Y.y, 0.0, 1.0);
    highp float amount = (1.0 - exp(-distanceFog * _GlobalDensity)) * (0.5 + 0.5 * heightFog);
    result = vec4(mix(c.rgb, _FogColor.rgb, clamp(amount, 0.0, 1.0)), c.a);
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
uniform highp mat4 _FrustumCornersWS;
out highp vec2 xlv_TEXCOORD0;
out highp vec3 xlv_RAY;
highp vec3 Row(highp float index)
{
    highp int i = int(index + 0.5);
    return i == 0 ? vec3(_FrustumCornersWS[0][0], _FrustumCornersWS[1][0], _FrustumCornersWS[2][0])
         : i == 1 ? vec3(_FrustumCornersWS[0][1], _FrustumCornersWS[1][1], _FrustumCornersWS[2][1])
         : i == 2 ? vec3(_FrustumCornersWS[0][2], _FrustumCornersWS[1][2], _FrustumCornersWS[2][2])
                  : vec3(_FrustumCornersWS[0][3], _FrustumCornersWS[1][3], _FrustumCornersWS[2][3]);
}
void main ()
{
    xlv_TEXCOORD0 = in_TEXCOORD0.xy;
    xlv_RAY = Row(in_POSITION0.z);
    gl_Position = glstate_matrix_mvp * vec4(in_POSITION0.xy, 0.1, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
#define tex2D texture
uniform highp sampler2D _MainTex;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _FogColor;
uniform highp vec4 _CameraWS;
uniform highp vec4 _StartDistance;
uniform highp vec4 _Y;
uniform highp float _GlobalDensity;
in highp vec3 xlv_RAY;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float d = Depth01(uv);
    highp vec3 ray = d * xlv_RAY;
    highp vec3 world = _CameraWS.xyz + ray;
    highp float distanceFog = max(length(ray) * _StartDistance.x - 1.0, 0.0);
    highp float heightFog = clamp((_Y.x - world.y) * _Y.y, 0.0, 1.0);
    highp float amount = (1.0 - exp(-distanceFog * _GlobalDensity)) * (0.5 + 0.5 * heightFog);
    result = vec4(mix(c.rgb, _FogColor.rgb, clamp(amount, 0.0, 1.0)), c.a);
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
uniform highp mat4 _FrustumCornersWS;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec3 xlv_RAY;
highp vec3 Row(highp float index)
{
    highp int i = int(index + 0.5);
    return i == 0 ? vec3(_FrustumCornersWS[0][0], _FrustumCornersWS[1][0], _FrustumCornersWS[2][0])
         : i == 1 ? vec3(_FrustumCornersWS[0][1], _FrustumCornersWS[1][1], _FrustumCornersWS[2][1])
         : i == 2 ? vec3(_FrustumCornersWS[0][2], _FrustumCornersWS[1][2], _FrustumCornersWS[2][2])
                  : vec3(_FrustumCornersWS[0][3], _FrustumCornersWS[1][3], _FrustumCornersWS[2][3]);
}
void main ()
{
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
    xlv_RAY = Row(_glesVertex.z);
    gl_Position = glstate_matrix_mvp * vec4(_glesVertex.xy, 0.1, 1.0);
}
#endif
#ifdef FRAGMENT
precision highp float;
#define tex2D texture2D
uniform highp sampler2D _MainTex;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _FogColor;
uniform highp vec4 _CameraWS;
uniform highp vec4 _StartDistance;
uniform highp vec4 _Y;
uniform highp float _GlobalDensity;
varying highp vec3 xlv_RAY;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float d = Depth01(uv);
    highp vec3 ray = d * xlv_RAY;
    highp vec3 world = _CameraWS.xyz + ray;
    highp float distanceFog = max(length(ray) * _StartDistance.x - 1.0, 0.0);
    highp float heightFog = clamp((_Y.x - world.y) * _Y.y, 0.0, 1.0);
    highp float amount = 1.0 - exp(-distanceFog * _GlobalDensity);
    result = vec4(mix(c.rgb, _FogColor.rgb, clamp(amount, 0.0, 1.0)), c.a);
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
uniform highp mat4 _FrustumCornersWS;
out highp vec2 xlv_TEXCOORD0;
out highp vec3 xlv_RAY;
highp vec3 Row(highp float index)
{
    highp int i = int(index + 0.5);
    return i == 0 ? vec3(_FrustumCornersWS[0][0], _FrustumCornersWS[1][0], _FrustumCornersWS[2][0])
         : i == 1 ? vec3(_FrustumCornersWS[0][1], _FrustumCornersWS[1][1], _FrustumCornersWS[2][1])
         : i == 2 ? vec3(_FrustumCornersWS[0][2], _FrustumCornersWS[1][2], _FrustumCornersWS[2][2])
                  : vec3(_FrustumCornersWS[0][3], _FrustumCornersWS[1][3], _FrustumCornersWS[2][3]);
}
void main ()
{
    xlv_TEXCOORD0 = in_TEXCOORD0.xy;
    xlv_RAY = Row(in_POSITION0.z);
    gl_Position = glstate_matrix_mvp * vec4(in_POSITION0.xy, 0.1, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
#define tex2D texture
uniform highp sampler2D _MainTex;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _FogColor;
uniform highp vec4 _CameraWS;
uniform highp vec4 _StartDistance;
uniform highp vec4 _Y;
uniform highp float _GlobalDensity;
in highp vec3 xlv_RAY;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float d = Depth01(uv);
    highp vec3 ray = d * xlv_RAY;
    highp vec3 world = _CameraWS.xyz + ray;
    highp float distanceFog = max(length(ray) * _StartDistance.x - 1.0, 0.0);
    highp float heightFog = clamp((_Y.x - world.y) * _Y.y, 0.0, 1.0);
    highp float amount = 1.0 - exp(-distanceFog * _GlobalDensity);
    result = vec4(mix(c.rgb, _FogColor.rgb, clamp(amount, 0.0, 1.0)), c.a);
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
uniform highp mat4 _FrustumCornersWS;
varying highp vec2 xlv_TEXCOORD0;
varying highp vec3 xlv_RAY;
highp vec3 Row(highp float index)
{
    highp int i = int(index + 0.5);
    return i == 0 ? vec3(_FrustumCornersWS[0][0], _FrustumCornersWS[1][0], _FrustumCornersWS[2][0])
         : i == 1 ? vec3(_FrustumCornersWS[0][1], _FrustumCornersWS[1][1], _FrustumCornersWS[2][1])
         : i == 2 ? vec3(_FrustumCornersWS[0][2], _FrustumCornersWS[1][2], _FrustumCornersWS[2][2])
                  : vec3(_FrustumCornersWS[0][3], _FrustumCornersWS[1][3], _FrustumCornersWS[2][3]);
}
void main ()
{
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
    xlv_RAY = Row(_glesVertex.z);
    gl_Position = glstate_matrix_mvp * vec4(_glesVertex.xy, 0.1, 1.0);
}
#endif
#ifdef FRAGMENT
precision highp float;
#define tex2D texture2D
uniform highp sampler2D _MainTex;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _FogColor;
uniform highp vec4 _CameraWS;
uniform highp vec4 _StartDistance;
uniform highp vec4 _Y;
uniform highp float _GlobalDensity;
varying highp vec3 xlv_RAY;
varying highp vec2 xlv_TEXCOORD0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float d = Depth01(uv);
    highp vec3 ray = d * xlv_RAY;
    highp vec3 world = _CameraWS.xyz + ray;
    highp float distanceFog = max(length(ray) * _StartDistance.x - 1.0, 0.0);
    highp float heightFog = clamp((_Y.x - world.y) * _Y.y, 0.0, 1.0);
    highp float amount = heightFog * (1.0 - exp(-d * _GlobalDensity * 100.0));
    result = vec4(mix(c.rgb, _FogColor.rgb, clamp(amount, 0.0, 1.0)), c.a);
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
uniform highp mat4 _FrustumCornersWS;
out highp vec2 xlv_TEXCOORD0;
out highp vec3 xlv_RAY;
highp vec3 Row(highp float index)
{
    highp int i = int(index + 0.5);
    return i == 0 ? vec3(_FrustumCornersWS[0][0], _FrustumCornersWS[1][0], _FrustumCornersWS[2][0])
         : i == 1 ? vec3(_FrustumCornersWS[0][1], _FrustumCornersWS[1][1], _FrustumCornersWS[2][1])
         : i == 2 ? vec3(_FrustumCornersWS[0][2], _FrustumCornersWS[1][2], _FrustumCornersWS[2][2])
                  : vec3(_FrustumCornersWS[0][3], _FrustumCornersWS[1][3], _FrustumCornersWS[2][3]);
}
void main ()
{
    xlv_TEXCOORD0 = in_TEXCOORD0.xy;
    xlv_RAY = Row(in_POSITION0.z);
    gl_Position = glstate_matrix_mvp * vec4(in_POSITION0.xy, 0.1, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
#define tex2D texture
uniform highp sampler2D _MainTex;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _FogColor;
uniform highp vec4 _CameraWS;
uniform highp vec4 _StartDistance;
uniform highp vec4 _Y;
uniform highp float _GlobalDensity;
in highp vec3 xlv_RAY;
in highp vec2 xlv_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * tex2D(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
void main ()
{
    highp vec2 uv = xlv_TEXCOORD0;
    highp vec4 result;
    highp vec4 c = tex2D(_MainTex, uv);
    highp float d = Depth01(uv);
    highp vec3 ray = d * xlv_RAY;
    highp vec3 world = _CameraWS.xyz + ray;
    highp float distanceFog = max(length(ray) * _StartDistance.x - 1.0, 0.0);
    highp float heightFog = clamp((_Y.x - world.y) * _Y.y, 0.0, 1.0);
    highp float amount = heightFog * (1.0 - exp(-d * _GlobalDensity * 100.0));
    result = vec4(mix(c.rgb, _FogColor.rgb, clamp(amount, 0.0, 1.0)), c.a);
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
