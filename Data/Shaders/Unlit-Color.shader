// One flat colour, "_Color", without lighting or texture: what scene
// descriptions give their meshes before lit materials exist. Opaque, in the
// geometry queue, writing depth.
Shader "Unlit/Color" {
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
