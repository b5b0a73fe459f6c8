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
                SubProgram "metal " {
                    Bind "vertex" ATTR0
                    Bind "color" ATTR1
                    ConstBuffer "$Globals" 64
                    Matrix 0 [glstate_matrix_mvp]
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float4 _glesVertex [[attribute(0)]];
    float4 _glesColor [[attribute(1)]];
};
struct xlatMtlShaderOutput {
    float4 gl_Position [[position]];
    half4 xlv_COLOR;
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);
    _mtl_o.xlv_COLOR = half4(_mtl_i._glesColor);
    return _mtl_o;
}
"
                }
            }
            Program "fp" {
                SubProgram "gles " { }
                SubProgram "gles3 " { }
                SubProgram "metal " {
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    half4 xlv_COLOR;
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o._glesFragData_0 = _mtl_i.xlv_COLOR;
    return _mtl_o;
}
"
                }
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
                SubProgram "metal " {
                    Bind "vertex" ATTR0
                    Bind "color" ATTR1
                    ConstBuffer "$Globals" 64
                    Matrix 0 [glstate_matrix_mvp]
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float4 _glesVertex [[attribute(0)]];
    float4 _glesColor [[attribute(1)]];
};
struct xlatMtlShaderOutput {
    float4 gl_Position [[position]];
    half4 xlv_COLOR;
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);
    _mtl_o.xlv_COLOR = half4(_mtl_i._glesColor);
    return _mtl_o;
}
"
                }
            }
            Program "fp" {
                SubProgram "gles " { }
                SubProgram "gles3 " { }
                SubProgram "metal " {
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    half4 xlv_COLOR;
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o._glesFragData_0 = _mtl_i.xlv_COLOR;
    return _mtl_o;
}
"
                }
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
                SubProgram "metal " {
                    Bind "vertex" ATTR0
                    Bind "color" ATTR1
                    ConstBuffer "$Globals" 64
                    Matrix 0 [glstate_matrix_mvp]
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float4 _glesVertex [[attribute(0)]];
    float4 _glesColor [[attribute(1)]];
};
struct xlatMtlShaderOutput {
    float4 gl_Position [[position]];
    half4 xlv_COLOR;
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);
    _mtl_o.xlv_COLOR = half4(_mtl_i._glesColor);
    return _mtl_o;
}
"
                }
            }
            Program "fp" {
                SubProgram "gles " { }
                SubProgram "gles3 " { }
                SubProgram "metal " {
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    half4 xlv_COLOR;
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o._glesFragData_0 = _mtl_i.xlv_COLOR;
    return _mtl_o;
}
"
                }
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
                SubProgram "metal " {
                    Bind "vertex" ATTR0
                    Bind "color" ATTR1
                    ConstBuffer "$Globals" 64
                    Matrix 0 [glstate_matrix_mvp]
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float4 _glesVertex [[attribute(0)]];
    float4 _glesColor [[attribute(1)]];
};
struct xlatMtlShaderOutput {
    float4 gl_Position [[position]];
    half4 xlv_COLOR;
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);
    _mtl_o.xlv_COLOR = half4(_mtl_i._glesColor);
    return _mtl_o;
}
"
                }
            }
            Program "fp" {
                SubProgram "gles " { }
                SubProgram "gles3 " { }
                SubProgram "metal " {
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    half4 xlv_COLOR;
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o._glesFragData_0 = _mtl_i.xlv_COLOR;
    return _mtl_o;
}
"
                }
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
                SubProgram "metal " {
                    Bind "vertex" ATTR0
                    Bind "color" ATTR1
                    ConstBuffer "$Globals" 64
                    Matrix 0 [glstate_matrix_mvp]
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float4 _glesVertex [[attribute(0)]];
    float4 _glesColor [[attribute(1)]];
};
struct xlatMtlShaderOutput {
    float4 gl_Position [[position]];
    half4 xlv_COLOR;
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);
    _mtl_o.xlv_COLOR = half4(_mtl_i._glesColor);
    return _mtl_o;
}
"
                }
            }
            Program "fp" {
                SubProgram "gles " { }
                SubProgram "gles3 " { }
                SubProgram "metal " {
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    half4 xlv_COLOR;
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o._glesFragData_0 = _mtl_i.xlv_COLOR;
    return _mtl_o;
}
"
                }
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
                SubProgram "metal " {
                    Bind "vertex" ATTR0
                    Bind "color" ATTR1
                    ConstBuffer "$Globals" 64
                    Matrix 0 [glstate_matrix_mvp]
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float4 _glesVertex [[attribute(0)]];
    float4 _glesColor [[attribute(1)]];
};
struct xlatMtlShaderOutput {
    float4 gl_Position [[position]];
    half4 xlv_COLOR;
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);
    _mtl_o.xlv_COLOR = half4(_mtl_i._glesColor);
    return _mtl_o;
}
"
                }
            }
            Program "fp" {
                SubProgram "gles " { }
                SubProgram "gles3 " { }
                SubProgram "metal " {
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    half4 xlv_COLOR;
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o._glesFragData_0 = _mtl_i.xlv_COLOR;
    return _mtl_o;
}
"
                }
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
                SubProgram "metal " {
                    Bind "vertex" ATTR0
                    Bind "color" ATTR1
                    ConstBuffer "$Globals" 64
                    Matrix 0 [glstate_matrix_mvp]
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float4 _glesVertex [[attribute(0)]];
    float4 _glesColor [[attribute(1)]];
};
struct xlatMtlShaderOutput {
    float4 gl_Position [[position]];
    half4 xlv_COLOR;
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);
    _mtl_o.xlv_COLOR = half4(_mtl_i._glesColor);
    return _mtl_o;
}
"
                }
            }
            Program "fp" {
                SubProgram "gles " { }
                SubProgram "gles3 " { }
                SubProgram "metal " {
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    half4 xlv_COLOR;
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o._glesFragData_0 = _mtl_i.xlv_COLOR;
    return _mtl_o;
}
"
                }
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
                SubProgram "metal " {
                    Bind "vertex" ATTR0
                    Bind "color" ATTR1
                    ConstBuffer "$Globals" 64
                    Matrix 0 [glstate_matrix_mvp]
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    float4 _glesVertex [[attribute(0)]];
    float4 _glesColor [[attribute(1)]];
};
struct xlatMtlShaderOutput {
    float4 gl_Position [[position]];
    half4 xlv_COLOR;
};
struct xlatMtlShaderUniform {
    float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o.gl_Position = (_mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex);
    _mtl_o.xlv_COLOR = half4(_mtl_i._glesColor);
    return _mtl_o;
}
"
                }
            }
            Program "fp" {
                SubProgram "gles " { }
                SubProgram "gles3 " { }
                SubProgram "metal " {
"#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
    half4 xlv_COLOR;
};
struct xlatMtlShaderOutput {
    half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
    xlatMtlShaderOutput _mtl_o;
    _mtl_o._glesFragData_0 = _mtl_i.xlv_COLOR;
    return _mtl_o;
}
"
                }
            }
        }
    }
    Fallback Off
}
