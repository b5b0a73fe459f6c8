// Clears parts of the target by drawing: pass f (0-7) writes colour when
// bit 0 of f is set, depth when bit 1 is, and the stencil reference when bit
// 2 is, always passing the depth test.
Shader "Hidden/InternalClear" {
    Properties {
        _Color ("Color", Color) = (0, 0, 0, 0)
        _Stencil ("Stencil", Float) = 0
    }
    SubShader {
        Pass {
            ColorMask 0 ZWrite Off ZTest Always Cull Off
            Program "vp" {
                SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
void main()
{
    gl_FragColor = _Color;
}
#endif
"
                }
            }
            Program "fp" {
                SubProgram "gles " {
"!!GLES"
                }
            }
        }
        Pass {
            ColorMask RGBA ZWrite Off ZTest Always Cull Off
            Program "vp" {
                SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
void main()
{
    gl_FragColor = _Color;
}
#endif
"
                }
            }
            Program "fp" {
                SubProgram "gles " {
"!!GLES"
                }
            }
        }
        Pass {
            ColorMask 0 ZWrite On ZTest Always Cull Off
            Program "vp" {
                SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
void main()
{
    gl_FragColor = _Color;
}
#endif
"
                }
            }
            Program "fp" {
                SubProgram "gles " {
"!!GLES"
                }
            }
        }
        Pass {
            ColorMask RGBA ZWrite On ZTest Always Cull Off
            Program "vp" {
                SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
void main()
{
    gl_FragColor = _Color;
}
#endif
"
                }
            }
            Program "fp" {
                SubProgram "gles " {
"!!GLES"
                }
            }
        }
        Pass {
            ColorMask 0 ZWrite Off ZTest Always Cull Off
        Stencil { Ref [_Stencil] Comp Always Pass Replace }
            Program "vp" {
                SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
void main()
{
    gl_FragColor = _Color;
}
#endif
"
                }
            }
            Program "fp" {
                SubProgram "gles " {
"!!GLES"
                }
            }
        }
        Pass {
            ColorMask RGBA ZWrite Off ZTest Always Cull Off
        Stencil { Ref [_Stencil] Comp Always Pass Replace }
            Program "vp" {
                SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
void main()
{
    gl_FragColor = _Color;
}
#endif
"
                }
            }
            Program "fp" {
                SubProgram "gles " {
"!!GLES"
                }
            }
        }
        Pass {
            ColorMask 0 ZWrite On ZTest Always Cull Off
        Stencil { Ref [_Stencil] Comp Always Pass Replace }
            Program "vp" {
                SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
void main()
{
    gl_FragColor = _Color;
}
#endif
"
                }
            }
            Program "fp" {
                SubProgram "gles " {
"!!GLES"
                }
            }
        }
        Pass {
            ColorMask RGBA ZWrite On ZTest Always Cull Off
        Stencil { Ref [_Stencil] Comp Always Pass Replace }
            Program "vp" {
                SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
void main()
{
    gl_FragColor = _Color;
}
#endif
"
                }
            }
            Program "fp" {
                SubProgram "gles " {
"!!GLES"
                }
            }
        }
    }
}
