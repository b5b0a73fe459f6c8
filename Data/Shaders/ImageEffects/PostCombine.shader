// The post-processor's combine, one pass into the HDR image: with c =
// "_MainTex", blur = the mean of "_Level0" to "_Level6" (the pyramid, each
// sampled at uv) and glow = max(blur - "_ParamD", 0) x "_ParamA" x "_ParamB" x
// "_CombineColor".rgb x "_ParamE", the result is c x "_ParamC" x "_One" + glow,
// alpha c.a. "_ParamA" arrives as combineParamA / 3.6, "_ParamB" as
// combineParamB x 3, "_One" as 1.
Shader "Hidden/Game/Effects/PostCombine" {
    Properties {
        _MainTex ("Source", 2D) = "white" {}
        _Level0 ("Level 0", 2D) = "black" {}
        _Level1 ("Level 1", 2D) = "black" {}
        _Level2 ("Level 2", 2D) = "black" {}
        _Level3 ("Level 3", 2D) = "black" {}
        _Level4 ("Level 4", 2D) = "black" {}
        _Level5 ("Level 5", 2D) = "black" {}
        _Level6 ("Level 6", 2D) = "black" {}
        _ParamA ("Glow strength / 3.6", Float) = 0.2777778
        _ParamB ("Glow gain x 3", Float) = 3
        _ParamC ("Image weight", Float) = 1
        _ParamD ("Glow threshold", Float) = 0.5
        _CombineColor ("Glow colour", Color) = (1,1,1,1)
        _One ("Fixed one", Float) = 1
        _ParamE ("Glow weight", Float) = 1
        _ParamF ("Variant strength", Float) = 1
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
uniform highp vec4 _MainTex_ST;
varying highp vec2 uv;
void main ()
{
    uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _Level0;
uniform sampler2D _Level1;
uniform sampler2D _Level2;
uniform sampler2D _Level3;
uniform sampler2D _Level4;
uniform sampler2D _Level5;
uniform sampler2D _Level6;
uniform highp float _ParamA;
uniform highp float _ParamB;
uniform highp float _ParamC;
uniform highp float _ParamD;
uniform highp vec4 _CombineColor;
uniform highp float _One;
uniform highp float _ParamE;
uniform highp float _ParamF;
varying highp vec2 uv;
void main ()
{
    highp vec4 c = texture2D(_MainTex, uv);
    highp vec3 blur = (texture2D(_Level0, uv).rgb + texture2D(_Level1, uv).rgb + texture2D(_Level2, uv).rgb +
        texture2D(_Level3, uv).rgb + texture2D(_Level4, uv).rgb + texture2D(_Level5, uv).rgb +
        texture2D(_Level6, uv).rgb) / 7.0;
    highp vec3 glow = max(blur - vec3(_ParamD), vec3(0.0)) * _ParamA * _ParamB * _CombineColor.rgb * _ParamE;
    highp vec3 o = c.rgb * _ParamC * _One + glow;
    gl_FragData[0] = vec4(o, c.a);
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
uniform highp vec4 _MainTex_ST;
out highp vec2 uv;
void main ()
{
    uv = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp sampler2D _MainTex;
uniform highp sampler2D _Level0;
uniform highp sampler2D _Level1;
uniform highp sampler2D _Level2;
uniform highp sampler2D _Level3;
uniform highp sampler2D _Level4;
uniform highp sampler2D _Level5;
uniform highp sampler2D _Level6;
uniform highp float _ParamA;
uniform highp float _ParamB;
uniform highp float _ParamC;
uniform highp float _ParamD;
uniform highp vec4 _CombineColor;
uniform highp float _One;
uniform highp float _ParamE;
uniform highp float _ParamF;
in highp vec2 uv;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec4 c = texture(_MainTex, uv);
    highp vec3 blur = (texture(_Level0, uv).rgb + texture(_Level1, uv).rgb + texture(_Level2, uv).rgb +
        texture(_Level3, uv).rgb + texture(_Level4, uv).rgb + texture(_Level5, uv).rgb +
        texture(_Level6, uv).rgb) / 7.0;
    highp vec3 glow = max(blur - vec3(_ParamD), vec3(0.0)) * _ParamA * _ParamB * _CombineColor.rgb * _ParamE;
    highp vec3 o = c.rgb * _ParamC * _One + glow;
    SV_Target0 = vec4(o, c.a);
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
