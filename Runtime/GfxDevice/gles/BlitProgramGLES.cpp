/*
 * Draws a texture over the viewport with one small GL program. Create builds the sources, passes
 * the fragment text through an optional filter, compiles and links, then fills a record with
 * uniform locations, buffers and device states. Blit needs a record that Create filled, and binds
 * what it holds before one three-index draw. BlitRect wraps Blit with a source rectangle and a
 * temporary viewport. Destroy frees the GL objects and clears the record, so Create can build it
 * again.
 */
#include "Runtime/GfxDevice/gles/BlitProgramGLES.h"

#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"

namespace
{
constexpr int kArrayTarget = 1;
constexpr int kElementTarget = 0;
constexpr int kTexture2D = 2;
constexpr int kBlitSamplerKind = 4;
constexpr size_t kTextSize = 2048;

// The input's xy is already a clip-space position; its zw is the texture coordinate, scaled by
// uvOffsetAndScale.zw and then shifted by uvOffsetAndScale.xy.
const char* const kVertexFormat =
    "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\n"
    "VARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
    "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n";
// The slots are the version line, the defines, the optional conversion function and the output
// expression. Level 1 writes to the built-in gl_FragColor and leaves DECLARE_FRAG_COLOR undefined,
// so the declaration drops out.
const char* const kFragmentFormat =
    "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n"
    "    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\n%svoid main()\n{\n"
    "    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n";
const char* const kLevel1Defines =
    "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n"
    "#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
const char* const kDefines =
    "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n"
    "#define DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n#define SAMPLE_TEXTURE_2D texture\n";
const char* const kLinearToSRGB =
    "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), "
    "step(vec3(0.003130), c));\n}\n";
// Indexed by output mode. Modes 2 and 3 call LinearToSRGB, so they compile only when the
// conversion function is included; modes 0 and 2 force alpha to 1.
const char* const kOutputs[4] = {"vec4(c.rgb, 1.0)", "c", "vec4(LinearToSRGB(c.rgb), 1.0)",
    "vec4(LinearToSRGB(c.rgb), c.a)"};

// One triangle over the viewport: (x, y, u, v) per vertex.
const float kTriangle[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
const uint16_t kIndices[3] = {0, 1, 2};
static_assert(sizeof(kTriangle) == 48 && sizeof(kIndices) == 6, "the blit geometry's sizes");

// Shared by all blit programs and applied only in Create, so a change does not affect programs
// already built.
BlitFragmentFilterGLES s_FragmentFilter = nullptr;

const char* VersionLine(int apiLevel)
{
    // With no version line a GLSL ES compiler assumes 1.00, which has the attribute and varying
    // keywords that kLevel1Defines uses.
    if (apiLevel == 1)
        return "";
    if (apiLevel >= 2 && apiLevel <= 4)
        return "#version 300 es";
    return "#version 150";
}

// Asks the device for the states; the record only points to them, and Destroy drops the pointers
// without freeing the state objects.
void GetStates(BlitProgramGLES& record, GfxDevice& device)
{
    GfxDepthState depth = {};
    depth.depthWrite = false;
    depth.depthFunc = 0;
    record.depthState = device.CreateDepthState(depth);

    GfxStencilState stencil = {};
    stencil.stencilEnable = false;
    stencil.readMask = 255;
    stencil.writeMask = 255;
    stencil.stencilFuncFront = stencil.stencilFuncBack = 8;
    record.stencilState = device.CreateStencilState(stencil);

    GfxBlendState blend = {};
    for (uint8_t& mask : blend.renderTargetWriteMask)
        mask = 15;
    blend.srcBlend = blend.srcBlendAlpha = 1;
    blend.dstBlend = blend.dstBlendAlpha = 0;
    record.blendState = device.CreateBlendState(blend);

    GfxRasterState raster = {};
    record.rasterState = device.CreateRasterState(raster);
}

// Compile and link are checked: a broken blit would otherwise draw nothing
// and say nothing.
GLuint BuildProgram(GLLayerGLES& layer, const char* vertexText, const char* fragmentText)
{
    GLuint vertex = layer.CreateShader(0, vertexText);
    GLuint fragment = layer.CreateShader(4, fragmentText);
    // Both stages are checked, so a broken pair reports both logs.
    const bool vertexCompiled = layer.CheckShader(vertex);
    const bool fragmentCompiled = layer.CheckShader(fragment);
    if (!vertexCompiled || !fragmentCompiled)
    {
        layer.DeleteShader(vertex);
        layer.DeleteShader(fragment);
        return 0;
    }
    GLuint program = layer.CreateGraphicsProgram(vertex, 0, 0, 0, fragment);
    // Takes effect only at link time, so it has to come before LinkProgram. Blit feeds its
    // vertices to attribute 0.
    layer.m_Api.glBindAttribLocation(program, 0, "vertex");
    layer.LinkProgram(program);
    layer.DeleteShader(vertex);
    layer.DeleteShader(fragment);
    if (!layer.CheckProgram(program))
        return 0;
    return program;
}

GLuint LookupTexture(const BlitTargetGLES& target, TextureID texture)
{
    if (target.calls != nullptr && target.calls->lookupTexture != nullptr)
        return target.calls->lookupTexture(*target.device, texture);
    const void* record = FindNativeTexture(texture);
    GLuint name = 0;
    // Copies the GL name from the first bytes of the native record; without a record the name
    // stays 0.
    if (record != nullptr)
        std::memcpy(&name, record, sizeof(name));
    return name;
}

// Puts viewport and scissor back however the blit is left.
class ViewportScope
{
public:
    explicit ViewportScope(GfxDevice& device)
        : m_Device(device), m_Viewport(device.GetViewport()), m_ScissorEnabled(device.IsScissorEnabled()),
          m_Scissor(device.GetScissorRect())
    {
    }
    ~ViewportScope()
    {
        // A scissor that was off needs no call, since BlitRect has already left it off.
        m_Device.SetViewport(m_Viewport);
        if (m_ScissorEnabled)
            m_Device.SetScissorRect(m_Scissor);
    }
    ViewportScope(const ViewportScope&) = delete;
    ViewportScope& operator=(const ViewportScope&) = delete;

private:
    GfxDevice& m_Device;
    RectInt m_Viewport;
    bool m_ScissorEnabled;
    RectInt m_Scissor;
};
}

void BlitProgramGLES::BuildSources(int apiLevel, int outputMode, bool withConversionFunction, char* vertexText,
    size_t vertexSize, char* fragmentText, size_t fragmentSize)
{
    const char* version = VersionLine(apiLevel);
    const char* defines = apiLevel == 1 ? kLevel1Defines : kDefines;
    // An unknown mode such as -1 or 4 falls back to 0, opaque colour without conversion.
    const int mode = outputMode >= 0 && outputMode < 4 ? outputMode : 0;
    std::snprintf(vertexText, vertexSize, kVertexFormat, version, defines);
    std::snprintf(fragmentText, fragmentSize, kFragmentFormat, version, defines,
        withConversionFunction ? kLinearToSRGB : "", kOutputs[mode]);
}

bool BlitProgramGLES::Create(BlitProgramGLES& record, const BlitTargetGLES& target, int outputMode,
    bool withConversionFunction)
{
    // A built record is kept as it is, even if the mode now asked for differs; it has to be
    // destroyed first to change.
    if (record.program != 0)
        return true;
    GLLayerGLES& layer = *target.layer;
    char vertexText[kTextSize];
    char fragmentText[kTextSize];
    BuildSources(target.apiLevel, outputMode, withConversionFunction, vertexText, sizeof(vertexText), fragmentText,
        sizeof(fragmentText));
    if (s_FragmentFilter != nullptr)
        s_FragmentFilter(fragmentText, sizeof(fragmentText));

    const GLuint program = BuildProgram(layer, vertexText, fragmentText);
    if (program == 0)
    {
        record = BlitProgramGLES{};
        return false;
    }
    record.program = program;
    record.textureLocation = layer.m_Api.glGetUniformLocation(program, "tex");
    record.uvOffsetAndScaleLocation = layer.m_Api.glGetUniformLocation(program, "uvOffsetAndScale");
    record.vertexBuffer = layer.CreateBuffer(kArrayTarget, sizeof(kTriangle), kTriangle, GL_STATIC_DRAW);
    record.indexBuffer = layer.CreateBuffer(kElementTarget, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    GetStates(record, *target.device);
    return true;
}

void BlitProgramGLES::Destroy(BlitProgramGLES& record, GLLayerGLES& layer)
{
    if (record.program != 0)
        layer.DeleteProgram(record.program);
    if (record.vertexBuffer != 0)
        layer.DeleteBuffer(record.vertexBuffer);
    if (record.indexBuffer != 0)
        layer.DeleteBuffer(record.indexBuffer);
    record = BlitProgramGLES{};
}

void BlitProgramGLES::Blit(BlitProgramGLES& record, const BlitTargetGLES& target, TextureID texture,
    const float uvOffsetAndScale[4])
{
    GLLayerGLES& layer = *target.layer;
    GfxDevice& device = *target.device;
    if (target.calls != nullptr && target.calls->setProgram != nullptr)
        target.calls->setProgram(device, record.program);
    else
        layer.UseProgram(record.program, false);

    layer.EnableVertexAttrib(0, record.vertexBuffer, 0, 4, 0, 0, nullptr);
    layer.BindElementArrayBuffer(record.indexBuffer);

    const GLuint name = LookupTexture(target, texture);
    if (target.calls != nullptr && target.calls->bindTextureUnit != nullptr)
        target.calls->bindTextureUnit(device, 0, name, kTexture2D, kBlitSamplerKind);
    else
        layer.BindTextureOnUnit(0, name, kTexture2D);

    // Uniforms go to the program in use, so this follows the program switch. The value 0 names the
    // texture unit bound above.
    layer.m_Api.glUniform1i(record.textureLocation, 0);
    layer.m_Api.glUniform4fv(record.uvOffsetAndScaleLocation, 1, uvOffsetAndScale);

    device.SetBlendState(record.blendState);
    device.SetDepthState(record.depthState);
    device.SetStencilState(record.stencilState, 0);
    device.SetRasterState(record.rasterState);

    // The triangle reaches x = 3 and y = 3, so clipping leaves the full viewport, with coordinates
    // 0 to 1 before scale and offset and no diagonal seam.
    layer.DrawElements(0, 0, 3, 0, 1);
    // Only the index buffer binding is dropped; the program, texture and render states stay set
    // after the return.
    layer.BindElementArrayBuffer(0);
}

void BlitProgramGLES::BlitRect(BlitProgramGLES& record, const BlitTargetGLES& target, int textureWidth,
    int textureHeight, TextureID texture, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
    const RectInt& destination)
{
    const float width = static_cast<float>(textureWidth);
    const float height = static_cast<float>(textureHeight);
    // For a 256 x 128 texture, a 128 x 64 source at (64, 32) gives {0.25, 0.25, 0.5, 0.5}, so u
    // runs from 0.25 to 0.75. The texture sizes must not be zero, as they divide here.
    const float uv[4] = {static_cast<float>(sourceX) / width, static_cast<float>(sourceY) / height,
        static_cast<float>(sourceWidth) / width, static_cast<float>(sourceHeight) / height};
    GfxDevice& device = *target.device;
    // Has to be constructed before the viewport changes, because it saves the values it finds.
    ViewportScope restore(device);
    device.SetViewport(destination);
    device.DisableScissor();
    Blit(record, target, texture, uv);
}

void BlitTextureGLES(BlitProgramGLES& record, const BlitTargetGLES& target, TextureID texture)
{
    // Offset 0 and scale 1 leave the coordinates unchanged. Viewport and scissor apply as the
    // caller set them.
    static const float kWhole[4] = {0, 0, 1, 1};
    BlitProgramGLES::Blit(record, target, texture, kWhole);
}

void SetBlitFragmentFilterGLES(BlitFragmentFilterGLES filter)
{
    s_FragmentFilter = filter;
}
