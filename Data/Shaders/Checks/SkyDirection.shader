// A sky drawn over the dome: each direction as a colour (x, y, z mapped
// from [-1, 1] to [0, 1]).
Shader "Checks/SkyDirection" {
    SubShader {
        Tags { "Queue" = "Background" "RenderType" = "Background" }
        Pass {
            ZWrite Off Cull Off
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
varying highp vec3 xlv_DIRECTION;
void main ()
{
    xlv_DIRECTION = _glesVertex.xyz;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
varying highp vec3 xlv_DIRECTION;
void main ()
{
    gl_FragData[0] = vec4(normalize(xlv_DIRECTION) * 0.5 + 0.5, 1.0);
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec3 vs_DIRECTION0;
void main ()
{
    vs_DIRECTION0 = in_POSITION0.xyz;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
in highp vec3 vs_DIRECTION0;
layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    SV_Target0 = vec4(normalize(vs_DIRECTION0) * 0.5 + 0.5, 1.0);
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
