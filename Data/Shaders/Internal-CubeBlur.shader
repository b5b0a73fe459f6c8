// One face of a cube map's next mip level blurred from the level above:
// "_MainTex" read at level "_Level" over a square of taps "_Radius" each way
// around the pixel's direction, "_Texel" (the read level's texel in face
// units) times "_Scale" apart along the face's two axes, weighted by a
// Gaussian of half the radius. Taps past the face's edge read the next face.
// No depth test or writes, both faces.
Shader "Hidden/CubeBlur" {
    Properties {
        _MainTex ("Cube", Cube) = "" {}
        _Texel ("Texel", Float) = 0.01
        _Scale ("Scale", Float) = 1
        _Radius ("Radius", Float) = 3
        _Level ("Level", Float) = 0
    }
    SubShader {
        Pass {
            ZTest Always ZWrite Off Cull Off
            Program "vp" {
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec3 vs_TEXCOORD0;
void main ()
{
    vs_TEXCOORD0 = in_TEXCOORD0.xyz;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp samplerCube _MainTex;
uniform highp float _Texel;
uniform highp float _Scale;
uniform highp float _Radius;
uniform highp float _Level;
in highp vec3 vs_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec3 d = vs_TEXCOORD0;
    highp vec3 a = abs(d);
    highp vec3 u;
    highp vec3 v;
    if (a.x >= a.y && a.x >= a.z)
    {
        d /= a.x;
        u = vec3(0.0, 0.0, 1.0);
        v = vec3(0.0, 1.0, 0.0);
    }
    else if (a.y >= a.z)
    {
        d /= a.y;
        u = vec3(1.0, 0.0, 0.0);
        v = vec3(0.0, 0.0, 1.0);
    }
    else
    {
        d /= a.z;
        u = vec3(1.0, 0.0, 0.0);
        v = vec3(0.0, 1.0, 0.0);
    }
    highp int radius = int(_Radius + 0.5);
    highp float sigma = max(_Radius * 0.5, 0.5);
    highp float step = _Texel * _Scale;
    highp vec4 sum = vec4(0.0);
    highp float total = 0.0;
    for (highp int i = -radius; i <= radius; ++i)
    {
        for (highp int j = -radius; j <= radius; ++j)
        {
            highp float w = exp(-float(i * i + j * j) / (2.0 * sigma * sigma));
            sum += w * textureLod(_MainTex, d + (float(i) * u + float(j) * v) * step, _Level);
            total += w;
        }
    }
    SV_Target0 = sum / total;
}
#endif
"
                }
            }
            Program "fp" {
                SubProgram "gles3 " { }
            }
        }
    }
    Fallback Off
}
