// One flat colour, "_Color", without lighting or texture, blended over what
// is behind it by the colour's alpha: in the transparent queue (3000), drawn
// after the opaque geometry, farthest first, writing no depth.
Shader "Unlit/Transparent Color" {
    Properties { _Color ("Color", Color) = (1, 1, 1, 1) }
    SubShader {
        Tags { "Queue" = "Transparent" "RenderType" = "Transparent" }
        Pass {
            ZWrite Off
            Blend SrcAlpha OneMinusSrcAlpha
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main ()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
void main ()
{
    gl_FragData[0] = _Color;
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform lowp vec4 _Color;
layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    SV_Target0 = _Color;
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
