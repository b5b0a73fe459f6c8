// Writes depth only, before the widgets of a panel that asks for a depth
// pass: later geometry behind the panel's quads is hidden by them.
Shader "UIKit/Depth" {
    SubShader {
        Tags { "Queue" = "Transparent" "RenderType" = "Transparent" }
        Pass {
            Cull Off
            ZWrite On
            ColorMask 0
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
void main ()
{
    gl_FragData[0] = vec4(0.0);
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
layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    SV_Target0 = vec4(0.0);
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
