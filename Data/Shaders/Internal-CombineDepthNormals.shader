// The deferred paths' depth-and-normals texture, in the encoding of the
// forward one (Camera-DepthNormalTexture): blitted over the camera's pixels
// from the resolved depth ("_CameraDepthTexture") and the world normals the
// geometry pass stored ("_CameraNormalsTexture", n x 0.5 + 0.5). The normal,
// turned into view space (toward the camera +z), goes stereographically into
// rg; the linear depth (0 at the eye, 1 at the far plane) into ba as two
// bytes. Where nothing was drawn the texture keeps its clear.
Shader "Hidden/Internal-CombineDepthNormals" {
    SubShader {
        Pass {
            ZTest Always ZWrite Off Cull Off
            Program "vp" {
                SubProgram "gles3 " {
"#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 vs_TEXCOORD0;
void main ()
{
    vs_TEXCOORD0 = in_TEXCOORD0.xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp mat4 kemra_CameraInvProjection;
uniform highp mat4 _WorldToCamera;
uniform highp vec4 _ProjectionParams;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main ()
{
    highp float depth = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
    if (depth >= 1.0)
        discard;
    highp vec4 view = kemra_CameraInvProjection * vec4(vs_TEXCOORD0 * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    highp float d = -(view.z / view.w) * _ProjectionParams.w;
    highp vec3 world = normalize(texture(_CameraNormalsTexture, vs_TEXCOORD0).xyz * 2.0 - 1.0);
    // _WorldToCamera looks along +z; the encoding wants the view space that looks along -z.
    highp vec3 n = normalize((_WorldToCamera * vec4(world, 0.0)).xyz * vec3(1.0, 1.0, -1.0));
    highp vec2 e = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    highp vec2 bytes = fract(vec2(1.0, 255.0) * clamp(d, 0.0, 0.999));
    bytes.x -= bytes.y / 255.0;
    SV_Target0 = vec4(e, bytes);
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
