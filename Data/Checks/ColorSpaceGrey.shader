// Draws the built-in "kemra_ColorSpaceGrey" as it is, ignoring "_Color": a
// quad that shows what the device's block holds for the colour space.
Shader "Checks/Color Space Grey" {
    Properties { _Color ("Color", Color) = (1, 1, 1, 1) }
    SubShader {
        Tags { "Queue" = "Geometry" "RenderType" = "Opaque" }
        Pass {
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
uniform lowp vec4 kemra_ColorSpaceGrey;
void main ()
{
    gl_FragData[0] = kemra_ColorSpaceGrey;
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
uniform lowp vec4 kemra_ColorSpaceGrey;
layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    SV_Target0 = kemra_ColorSpaceGrey;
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
