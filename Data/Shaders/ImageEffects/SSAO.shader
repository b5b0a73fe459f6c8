// Screen-space ambient occlusion, five passes. From "_CameraDepthNormalsTexture"
// (view normal n stereographically in rg, depth d in ba as two bytes) the
// view position is p = ((uv x 2 - 1) x "_FarCorner".xy x d, -"_FarCorner".z x d).
// Passes 0, 1 and 2 take 8, 14 and 26 directions on a spiral (reflected by
// "_RandomTexture" at uv x "_NoiseScale".xy, turned into n's hemisphere),
// q = p + dir x "_Params".x (radius); where q lies behind the scene by zd >
// "_Params".y (min depth) it adds 1 / (1 + zd^2 x "_Params".z) (1 /
// attenuation); the occlusion is 1 - sum / N x "_Params".w (intensity),
// clamped to 0..1, in every channel. Pass 3 blurs "_SSAO" along
// "_TexelOffsetScale".xy: weights 1, 2, 3, 2, 1 (/ 9) at -2 .. 2 half
// offsets. Pass 4 is the composite: "_MainTex".rgb x "_SSAO".r, alpha kept.
// The quad's own coordinates are used (passes 3 and the first blur run
// without a source).
Shader "Hidden/Game/Effects/SSAO" {
    Properties {
        _MainTex ("Source", 2D) = "white" {}
        _RandomTexture ("Rotation noise", 2D) = "grey" {}
        _SSAO ("Occlusion", 2D) = "white" {}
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
varying highp vec2 uv;
void main ()
{
    uv = _glesMultiTexCoord0.xy;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _CameraDepthNormalsTexture;
uniform sampler2D _RandomTexture;
uniform sampler2D _SSAO;
uniform highp vec4 _FarCorner;
uniform highp vec4 _NoiseScale;
uniform highp vec4 _Params;
uniform highp vec4 _TexelOffsetScale;
varying highp vec2 uv;
void main ()
{
    highp vec4 dn = texture2D(_CameraDepthNormalsTexture, uv);
    highp float d = dot(dn.zw, vec2(1.0, 1.0 / 255.0));
    highp vec3 nn = vec3((dn.xy * 2.0 - 1.0) * 1.7777, 1.0);
    highp float g = 2.0 / dot(nn, nn);
    highp vec3 n = vec3(g * nn.xy, g - 1.0);
    highp vec3 p = vec3((uv * 2.0 - 1.0) * _FarCorner.xy * d, -_FarCorner.z * d);
    highp vec3 r = texture2D(_RandomTexture, uv * _NoiseScale.xy).xyz * 2.0 - 1.0;
    highp float rl = length(r);
    highp float occ = 0.0;
    for (int k = 0; k < 8; ++k)
    {
        highp float fk = float(k) + 0.5;
        highp float z = 1.0 - fk / 8.0;
        highp float s = sqrt(max(0.0, 1.0 - z * z));
        highp float phi = fk * 2.39996;
        highp vec3 dir = vec3(s * cos(phi), s * sin(phi), z) * (fk / 8.0);
        if (rl > 0.01)
            dir = reflect(dir, r / rl);
        if (dot(dir, n) < 0.0)
            dir = -dir;
        highp vec3 q = p + dir * _Params.x;
        highp float qd = -q.z / _FarCorner.z;
        highp vec2 quv = (q.xy / (max(qd, 0.0001) * _FarCorner.xy) + 1.0) * 0.5;
        highp vec4 sn = texture2D(_CameraDepthNormalsTexture, quv);
        highp float zd = (qd - dot(sn.zw, vec2(1.0, 1.0 / 255.0))) * _FarCorner.z;
        occ += zd > _Params.y ? 1.0 / (1.0 + zd * zd * _Params.z) : 0.0;
    }
    highp float ao = clamp(1.0 - occ / 8.0 * _Params.w, 0.0, 1.0);
    gl_FragData[0] = vec4(ao);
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
out highp vec2 uv;
void main ()
{
    uv = in_TEXCOORD0.xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp sampler2D _MainTex;
uniform highp sampler2D _CameraDepthNormalsTexture;
uniform highp sampler2D _RandomTexture;
uniform highp sampler2D _SSAO;
uniform highp vec4 _FarCorner;
uniform highp vec4 _NoiseScale;
uniform highp vec4 _Params;
uniform highp vec4 _TexelOffsetScale;
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec4 dn = texture(_CameraDepthNormalsTexture, uv);
    highp float d = dot(dn.zw, vec2(1.0, 1.0 / 255.0));
    highp vec3 nn = vec3((dn.xy * 2.0 - 1.0) * 1.7777, 1.0);
    highp float g = 2.0 / dot(nn, nn);
    highp vec3 n = vec3(g * nn.xy, g - 1.0);
    highp vec3 p = vec3((uv * 2.0 - 1.0) * _FarCorner.xy * d, -_FarCorner.z * d);
    highp vec3 r = texture(_RandomTexture, uv * _NoiseScale.xy).xyz * 2.0 - 1.0;
    highp float rl = length(r);
    highp float occ = 0.0;
    for (int k = 0; k < 8; ++k)
    {
        highp float fk = float(k) + 0.5;
        highp float z = 1.0 - fk / 8.0;
        highp float s = sqrt(max(0.0, 1.0 - z * z));
        highp float phi = fk * 2.39996;
        highp vec3 dir = vec3(s * cos(phi), s * sin(phi), z) * (fk / 8.0);
        if (rl > 0.01)
            dir = reflect(dir, r / rl);
        if (dot(dir, n) < 0.0)
            dir = -dir;
        highp vec3 q = p + dir * _Params.x;
        highp float qd = -q.z / _FarCorner.z;
        highp vec2 quv = (q.xy / (max(qd, 0.0001) * _FarCorner.xy) + 1.0) * 0.5;
        highp vec4 sn = texture(_CameraDepthNormalsTexture, quv);
        highp float zd = (qd - dot(sn.zw, vec2(1.0, 1.0 / 255.0))) * _FarCorner.z;
        occ += zd > _Params.y ? 1.0 / (1.0 + zd * zd * _Params.z) : 0.0;
    }
    highp float ao = clamp(1.0 - occ / 8.0 * _Params.w, 0.0, 1.0);
    SV_Target0 = vec4(ao);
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
varying highp vec2 uv;
void main ()
{
    uv = _glesMultiTexCoord0.xy;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _CameraDepthNormalsTexture;
uniform sampler2D _RandomTexture;
uniform sampler2D _SSAO;
uniform highp vec4 _FarCorner;
uniform highp vec4 _NoiseScale;
uniform highp vec4 _Params;
uniform highp vec4 _TexelOffsetScale;
varying highp vec2 uv;
void main ()
{
    highp vec4 dn = texture2D(_CameraDepthNormalsTexture, uv);
    highp float d = dot(dn.zw, vec2(1.0, 1.0 / 255.0));
    highp vec3 nn = vec3((dn.xy * 2.0 - 1.0) * 1.7777, 1.0);
    highp float g = 2.0 / dot(nn, nn);
    highp vec3 n = vec3(g * nn.xy, g - 1.0);
    highp vec3 p = vec3((uv * 2.0 - 1.0) * _FarCorner.xy * d, -_FarCorner.z * d);
    highp vec3 r = texture2D(_RandomTexture, uv * _NoiseScale.xy).xyz * 2.0 - 1.0;
    highp float rl = length(r);
    highp float occ = 0.0;
    for (int k = 0; k < 14; ++k)
    {
        highp float fk = float(k) + 0.5;
        highp float z = 1.0 - fk / 14.0;
        highp float s = sqrt(max(0.0, 1.0 - z * z));
        highp float phi = fk * 2.39996;
        highp vec3 dir = vec3(s * cos(phi), s * sin(phi), z) * (fk / 14.0);
        if (rl > 0.01)
            dir = reflect(dir, r / rl);
        if (dot(dir, n) < 0.0)
            dir = -dir;
        highp vec3 q = p + dir * _Params.x;
        highp float qd = -q.z / _FarCorner.z;
        highp vec2 quv = (q.xy / (max(qd, 0.0001) * _FarCorner.xy) + 1.0) * 0.5;
        highp vec4 sn = texture2D(_CameraDepthNormalsTexture, quv);
        highp float zd = (qd - dot(sn.zw, vec2(1.0, 1.0 / 255.0))) * _FarCorner.z;
        occ += zd > _Params.y ? 1.0 / (1.0 + zd * zd * _Params.z) : 0.0;
    }
    highp float ao = clamp(1.0 - occ / 14.0 * _Params.w, 0.0, 1.0);
    gl_FragData[0] = vec4(ao);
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
out highp vec2 uv;
void main ()
{
    uv = in_TEXCOORD0.xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp sampler2D _MainTex;
uniform highp sampler2D _CameraDepthNormalsTexture;
uniform highp sampler2D _RandomTexture;
uniform highp sampler2D _SSAO;
uniform highp vec4 _FarCorner;
uniform highp vec4 _NoiseScale;
uniform highp vec4 _Params;
uniform highp vec4 _TexelOffsetScale;
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec4 dn = texture(_CameraDepthNormalsTexture, uv);
    highp float d = dot(dn.zw, vec2(1.0, 1.0 / 255.0));
    highp vec3 nn = vec3((dn.xy * 2.0 - 1.0) * 1.7777, 1.0);
    highp float g = 2.0 / dot(nn, nn);
    highp vec3 n = vec3(g * nn.xy, g - 1.0);
    highp vec3 p = vec3((uv * 2.0 - 1.0) * _FarCorner.xy * d, -_FarCorner.z * d);
    highp vec3 r = texture(_RandomTexture, uv * _NoiseScale.xy).xyz * 2.0 - 1.0;
    highp float rl = length(r);
    highp float occ = 0.0;
    for (int k = 0; k < 14; ++k)
    {
        highp float fk = float(k) + 0.5;
        highp float z = 1.0 - fk / 14.0;
        highp float s = sqrt(max(0.0, 1.0 - z * z));
        highp float phi = fk * 2.39996;
        highp vec3 dir = vec3(s * cos(phi), s * sin(phi), z) * (fk / 14.0);
        if (rl > 0.01)
            dir = reflect(dir, r / rl);
        if (dot(dir, n) < 0.0)
            dir = -dir;
        highp vec3 q = p + dir * _Params.x;
        highp float qd = -q.z / _FarCorner.z;
        highp vec2 quv = (q.xy / (max(qd, 0.0001) * _FarCorner.xy) + 1.0) * 0.5;
        highp vec4 sn = texture(_CameraDepthNormalsTexture, quv);
        highp float zd = (qd - dot(sn.zw, vec2(1.0, 1.0 / 255.0))) * _FarCorner.z;
        occ += zd > _Params.y ? 1.0 / (1.0 + zd * zd * _Params.z) : 0.0;
    }
    highp float ao = clamp(1.0 - occ / 14.0 * _Params.w, 0.0, 1.0);
    SV_Target0 = vec4(ao);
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
varying highp vec2 uv;
void main ()
{
    uv = _glesMultiTexCoord0.xy;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _CameraDepthNormalsTexture;
uniform sampler2D _RandomTexture;
uniform sampler2D _SSAO;
uniform highp vec4 _FarCorner;
uniform highp vec4 _NoiseScale;
uniform highp vec4 _Params;
uniform highp vec4 _TexelOffsetScale;
varying highp vec2 uv;
void main ()
{
    highp vec4 dn = texture2D(_CameraDepthNormalsTexture, uv);
    highp float d = dot(dn.zw, vec2(1.0, 1.0 / 255.0));
    highp vec3 nn = vec3((dn.xy * 2.0 - 1.0) * 1.7777, 1.0);
    highp float g = 2.0 / dot(nn, nn);
    highp vec3 n = vec3(g * nn.xy, g - 1.0);
    highp vec3 p = vec3((uv * 2.0 - 1.0) * _FarCorner.xy * d, -_FarCorner.z * d);
    highp vec3 r = texture2D(_RandomTexture, uv * _NoiseScale.xy).xyz * 2.0 - 1.0;
    highp float rl = length(r);
    highp float occ = 0.0;
    for (int k = 0; k < 26; ++k)
    {
        highp float fk = float(k) + 0.5;
        highp float z = 1.0 - fk / 26.0;
        highp float s = sqrt(max(0.0, 1.0 - z * z));
        highp float phi = fk * 2.39996;
        highp vec3 dir = vec3(s * cos(phi), s * sin(phi), z) * (fk / 26.0);
        if (rl > 0.01)
            dir = reflect(dir, r / rl);
        if (dot(dir, n) < 0.0)
            dir = -dir;
        highp vec3 q = p + dir * _Params.x;
        highp float qd = -q.z / _FarCorner.z;
        highp vec2 quv = (q.xy / (max(qd, 0.0001) * _FarCorner.xy) + 1.0) * 0.5;
        highp vec4 sn = texture2D(_CameraDepthNormalsTexture, quv);
        highp float zd = (qd - dot(sn.zw, vec2(1.0, 1.0 / 255.0))) * _FarCorner.z;
        occ += zd > _Params.y ? 1.0 / (1.0 + zd * zd * _Params.z) : 0.0;
    }
    highp float ao = clamp(1.0 - occ / 26.0 * _Params.w, 0.0, 1.0);
    gl_FragData[0] = vec4(ao);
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
out highp vec2 uv;
void main ()
{
    uv = in_TEXCOORD0.xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp sampler2D _MainTex;
uniform highp sampler2D _CameraDepthNormalsTexture;
uniform highp sampler2D _RandomTexture;
uniform highp sampler2D _SSAO;
uniform highp vec4 _FarCorner;
uniform highp vec4 _NoiseScale;
uniform highp vec4 _Params;
uniform highp vec4 _TexelOffsetScale;
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec4 dn = texture(_CameraDepthNormalsTexture, uv);
    highp float d = dot(dn.zw, vec2(1.0, 1.0 / 255.0));
    highp vec3 nn = vec3((dn.xy * 2.0 - 1.0) * 1.7777, 1.0);
    highp float g = 2.0 / dot(nn, nn);
    highp vec3 n = vec3(g * nn.xy, g - 1.0);
    highp vec3 p = vec3((uv * 2.0 - 1.0) * _FarCorner.xy * d, -_FarCorner.z * d);
    highp vec3 r = texture(_RandomTexture, uv * _NoiseScale.xy).xyz * 2.0 - 1.0;
    highp float rl = length(r);
    highp float occ = 0.0;
    for (int k = 0; k < 26; ++k)
    {
        highp float fk = float(k) + 0.5;
        highp float z = 1.0 - fk / 26.0;
        highp float s = sqrt(max(0.0, 1.0 - z * z));
        highp float phi = fk * 2.39996;
        highp vec3 dir = vec3(s * cos(phi), s * sin(phi), z) * (fk / 26.0);
        if (rl > 0.01)
            dir = reflect(dir, r / rl);
        if (dot(dir, n) < 0.0)
            dir = -dir;
        highp vec3 q = p + dir * _Params.x;
        highp float qd = -q.z / _FarCorner.z;
        highp vec2 quv = (q.xy / (max(qd, 0.0001) * _FarCorner.xy) + 1.0) * 0.5;
        highp vec4 sn = texture(_CameraDepthNormalsTexture, quv);
        highp float zd = (qd - dot(sn.zw, vec2(1.0, 1.0 / 255.0))) * _FarCorner.z;
        occ += zd > _Params.y ? 1.0 / (1.0 + zd * zd * _Params.z) : 0.0;
    }
    highp float ao = clamp(1.0 - occ / 26.0 * _Params.w, 0.0, 1.0);
    SV_Target0 = vec4(ao);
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
varying highp vec2 uv;
void main ()
{
    uv = _glesMultiTexCoord0.xy;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _CameraDepthNormalsTexture;
uniform sampler2D _RandomTexture;
uniform sampler2D _SSAO;
uniform highp vec4 _FarCorner;
uniform highp vec4 _NoiseScale;
uniform highp vec4 _Params;
uniform highp vec4 _TexelOffsetScale;
varying highp vec2 uv;
void main ()
{
    highp vec2 o = _TexelOffsetScale.xy * 0.5;
    highp float ao = texture2D(_SSAO, uv - 2.0 * o).r + 2.0 * texture2D(_SSAO, uv - o).r + 3.0 * texture2D(_SSAO, uv).r +
        2.0 * texture2D(_SSAO, uv + o).r + texture2D(_SSAO, uv + 2.0 * o).r;
    gl_FragData[0] = vec4(ao / 9.0);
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
out highp vec2 uv;
void main ()
{
    uv = in_TEXCOORD0.xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp sampler2D _MainTex;
uniform highp sampler2D _CameraDepthNormalsTexture;
uniform highp sampler2D _RandomTexture;
uniform highp sampler2D _SSAO;
uniform highp vec4 _FarCorner;
uniform highp vec4 _NoiseScale;
uniform highp vec4 _Params;
uniform highp vec4 _TexelOffsetScale;
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec2 o = _TexelOffsetScale.xy * 0.5;
    highp float ao = texture(_SSAO, uv - 2.0 * o).r + 2.0 * texture(_SSAO, uv - o).r + 3.0 * texture(_SSAO, uv).r +
        2.0 * texture(_SSAO, uv + o).r + texture(_SSAO, uv + 2.0 * o).r;
    SV_Target0 = vec4(ao / 9.0);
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
varying highp vec2 uv;
void main ()
{
    uv = _glesMultiTexCoord0.xy;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _CameraDepthNormalsTexture;
uniform sampler2D _RandomTexture;
uniform sampler2D _SSAO;
uniform highp vec4 _FarCorner;
uniform highp vec4 _NoiseScale;
uniform highp vec4 _Params;
uniform highp vec4 _TexelOffsetScale;
varying highp vec2 uv;
void main ()
{
    highp vec4 c = texture2D(_MainTex, uv);
    gl_FragData[0] = vec4(c.rgb * texture2D(_SSAO, uv).r, c.a);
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
out highp vec2 uv;
void main ()
{
    uv = in_TEXCOORD0.xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp sampler2D _MainTex;
uniform highp sampler2D _CameraDepthNormalsTexture;
uniform highp sampler2D _RandomTexture;
uniform highp sampler2D _SSAO;
uniform highp vec4 _FarCorner;
uniform highp vec4 _NoiseScale;
uniform highp vec4 _Params;
uniform highp vec4 _TexelOffsetScale;
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec4 c = texture(_MainTex, uv);
    SV_Target0 = vec4(c.rgb * texture(_SSAO, uv).r, c.a);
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
