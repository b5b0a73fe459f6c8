// Clears by drawing a quad in the vertex colour: pass f writes colour
// when bit 0 of f is set, depth when bit 1 is, and replaces stencil when
// bit 2 is; every pass passes the depth test and draws both faces.
Shader "Hidden/InternalClear" {
    SubShader {
        Pass {
            ZTest Always Cull Off
            ColorMask 0
            ZWrite Off
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main ()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_COLOR = _glesColor;
}
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main ()
{
    gl_FragData[0] = xlv_COLOR;
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 vs_COLOR0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_COLOR0 = in_COLOR0;
}
#endif
#ifdef FRAGMENT
#version 300 es
in lowp vec4 vs_COLOR0;
layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    SV_Target0 = vs_COLOR0;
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
            ZTest Always Cull Off
            ColorMask RGBA
            ZWrite Off
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main ()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_COLOR = _glesColor;
}
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main ()
{
    gl_FragData[0] = xlv_COLOR;
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 vs_COLOR0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_COLOR0 = in_COLOR0;
}
#endif
#ifdef FRAGMENT
#version 300 es
in lowp vec4 vs_COLOR0;
layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    SV_Target0 = vs_COLOR0;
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
            ZTest Always Cull Off
            ColorMask 0
            ZWrite On
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main ()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_COLOR = _glesColor;
}
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main ()
{
    gl_FragData[0] = xlv_COLOR;
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 vs_COLOR0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_COLOR0 = in_COLOR0;
}
#endif
#ifdef FRAGMENT
#version 300 es
in lowp vec4 vs_COLOR0;
layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    SV_Target0 = vs_COLOR0;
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
            ZTest Always Cull Off
            ColorMask RGBA
            ZWrite On
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main ()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_COLOR = _glesColor;
}
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main ()
{
    gl_FragData[0] = xlv_COLOR;
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 vs_COLOR0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_COLOR0 = in_COLOR0;
}
#endif
#ifdef FRAGMENT
#version 300 es
in lowp vec4 vs_COLOR0;
layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    SV_Target0 = vs_COLOR0;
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
            ZTest Always Cull Off
            ColorMask 0
            ZWrite Off
            Stencil { Ref 0 Comp Always Pass Replace }
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main ()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_COLOR = _glesColor;
}
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main ()
{
    gl_FragData[0] = xlv_COLOR;
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 vs_COLOR0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_COLOR0 = in_COLOR0;
}
#endif
#ifdef FRAGMENT
#version 300 es
in lowp vec4 vs_COLOR0;
layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    SV_Target0 = vs_COLOR0;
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
            ZTest Always Cull Off
            ColorMask RGBA
            ZWrite Off
            Stencil { Ref 0 Comp Always Pass Replace }
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main ()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_COLOR = _glesColor;
}
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main ()
{
    gl_FragData[0] = xlv_COLOR;
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 vs_COLOR0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_COLOR0 = in_COLOR0;
}
#endif
#ifdef FRAGMENT
#version 300 es
in lowp vec4 vs_COLOR0;
layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    SV_Target0 = vs_COLOR0;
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
            ZTest Always Cull Off
            ColorMask 0
            ZWrite On
            Stencil { Ref 0 Comp Always Pass Replace }
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main ()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_COLOR = _glesColor;
}
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main ()
{
    gl_FragData[0] = xlv_COLOR;
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 vs_COLOR0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_COLOR0 = in_COLOR0;
}
#endif
#ifdef FRAGMENT
#version 300 es
in lowp vec4 vs_COLOR0;
layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    SV_Target0 = vs_COLOR0;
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
            ZTest Always Cull Off
            ColorMask RGBA
            ZWrite On
            Stencil { Ref 0 Comp Always Pass Replace }
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main ()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_COLOR = _glesColor;
}
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main ()
{
    gl_FragData[0] = xlv_COLOR;
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 vs_COLOR0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_COLOR0 = in_COLOR0;
}
#endif
#ifdef FRAGMENT
#version 300 es
in lowp vec4 vs_COLOR0;
layout(location = 0) out lowp vec4 SV_Target0;
void main ()
{
    SV_Target0 = vs_COLOR0;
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
