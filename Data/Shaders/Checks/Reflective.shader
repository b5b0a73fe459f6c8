// A mirror for check scenes: each pixel shows the top level of the
// renderer's first reflection cube map ("kemra_SpecCube0") in the direction
// the view ray leaves the surface, as it stands (no decode, no blend), so a
// picture of it shows what the reflection probe rendered. Deferred, it is a
// black surface of white specular colour, so the reflections pass alone
// gives its picture.
Shader "Checks/Reflective" {
    SubShader {
        Tags { "Queue" = "Geometry" "RenderType" = "Opaque" }
        Pass {
            Program "vp" {
                SubProgram "gles " {
"#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
varying highp vec3 xlv_NORMAL;
varying highp vec3 xlv_WORLD;
void main ()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_NORMAL = (_Object2World * vec4(_glesNormal, 0.0)).xyz;
    xlv_WORLD = (_Object2World * _glesVertex).xyz;
}
#endif
#ifdef FRAGMENT
uniform highp vec3 _WorldSpaceCameraPos;
uniform lowp samplerCube kemra_SpecCube0;
varying highp vec3 xlv_NORMAL;
varying highp vec3 xlv_WORLD;
void main ()
{
    highp vec3 view = normalize(xlv_WORLD - _WorldSpaceCameraPos);
    highp vec3 direction = reflect(view, normalize(xlv_NORMAL));
    gl_FragData[0] = vec4(textureCube(kemra_SpecCube0, direction).rgb, 1.0);
}
#endif
"
                }
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out highp vec3 vs_NORMAL0;
out highp vec3 vs_WORLD0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_NORMAL0 = (_Object2World * vec4(in_NORMAL0, 0.0)).xyz;
    vs_WORLD0 = (_Object2World * in_POSITION0).xyz;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp vec3 _WorldSpaceCameraPos;
uniform lowp samplerCube kemra_SpecCube0;
in highp vec3 vs_NORMAL0;
in highp vec3 vs_WORLD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp vec3 view = normalize(vs_WORLD0 - _WorldSpaceCameraPos);
    highp vec3 direction = reflect(view, normalize(vs_NORMAL0));
    SV_Target0 = vec4(textureLod(kemra_SpecCube0, direction, 0.0).rgb, 1.0);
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
            Name "Deferred"
            Tags { "LightMode" = "Deferred" }
            Program "vp" {
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out highp vec3 vs_NORMAL0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_NORMAL0 = (_Object2World * vec4(in_NORMAL0, 0.0)).xyz;
}
#endif
#ifdef FRAGMENT
#version 300 es
in highp vec3 vs_NORMAL0;
layout(location = 0) out highp vec4 SV_Target0;
layout(location = 1) out highp vec4 SV_Target1;
layout(location = 2) out highp vec4 SV_Target2;
layout(location = 3) out highp vec4 SV_Target3;
void main ()
{
    SV_Target0 = vec4(0.0);
    SV_Target1 = vec4(1.0);
    SV_Target2 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 1.0);
    SV_Target3 = vec4(1.0);
}
#endif
"
                }
                SubProgram "gles3 " {
Keywords { "KEMRA_HDR_ON" }
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out highp vec3 vs_NORMAL0;
void main ()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vs_NORMAL0 = (_Object2World * vec4(in_NORMAL0, 0.0)).xyz;
}
#endif
#ifdef FRAGMENT
#version 300 es
in highp vec3 vs_NORMAL0;
layout(location = 0) out highp vec4 SV_Target0;
layout(location = 1) out highp vec4 SV_Target1;
layout(location = 2) out highp vec4 SV_Target2;
layout(location = 3) out highp vec4 SV_Target3;
void main ()
{
    SV_Target0 = vec4(0.0);
    SV_Target1 = vec4(1.0);
    SV_Target2 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 1.0);
    SV_Target3 = vec4(0.0);
}
#endif
"
                }
            }
            Program "fp" {
                SubProgram "gles3 " { }
            }
        }
    }
    Fallback Off
}
