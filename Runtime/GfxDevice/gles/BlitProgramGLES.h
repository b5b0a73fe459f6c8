#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/gles/GLEntryPointsGLES.h"

class GfxDevice;
struct GLLayerGLES;

// What a blit asks of the device beyond the common interface. The OpenGL ES
// device fills the members with its own program and texture-unit binds and
// its texture lookup; a null member goes straight to the layer's cache (the
// lookup then takes the first word of the texture map's record as the GL
// name).
struct BlitDeviceCallsGLES
{
    void (*setProgram)(GfxDevice& device, GLuint program);
    void (*bindTextureUnit)(GfxDevice& device, int unit, GLuint texture, int dimension, int samplerKind);
    GLuint (*lookupTexture)(GfxDevice& device, TextureID texture);
};

// Where a blit runs: the device (states, viewport, scissor), the layer its GL
// calls go through, the API level the texts are written for and the device's
// own calls.
struct BlitTargetGLES
{
    GfxDevice* device;
    GLLayerGLES* layer;
    int apiLevel;
    const BlitDeviceCallsGLES* calls;
};

// Output modes of the blit's fragment text.
enum BlitOutputModeGLES
{
    kBlitOpaqueCopy = 0,
    kBlitPlainCopy = 1,
    kBlitLinearToSRGBOpaque = 2,
    kBlitLinearToSRGB = 3,
};

// A full-screen textured triangle that copies a texture into the current
// render target. One record per user (the device's and each context's),
// zero-initialised and filled on its first Create; the state records belong
// to the device.
// Thread safety: the GL context's thread.
struct BlitProgramGLES
{
    GLuint program;
    GLuint vertexBuffer;
    GLuint indexBuffer;
    GLint textureLocation;
    GLint uvOffsetAndScaleLocation;
    const DeviceDepthState* depthState;
    const DeviceStencilState* stencilState;
    const DeviceBlendState* blendState;
    const DeviceRasterState* rasterState;

    // Builds the program on the first call; false (record left empty) when
    // either stage fails to compile or the program fails to link, with the
    // driver's log reported. A created record answers true at once.
    static bool Create(BlitProgramGLES& record, const BlitTargetGLES& target, int outputMode,
        bool withConversionFunction);
    static void Destroy(BlitProgramGLES& record, GLLayerGLES& layer);
    static void Blit(BlitProgramGLES& record, const BlitTargetGLES& target, TextureID texture,
        const float uvOffsetAndScale[4]);
    // The source rectangle in texels into the destination rectangle of the
    // current target; viewport and scissor are restored, also on unwinding.
    static void BlitRect(BlitProgramGLES& record, const BlitTargetGLES& target, int textureWidth, int textureHeight,
        TextureID texture, int sourceX, int sourceY, int sourceWidth, int sourceHeight, const RectInt& destination);

    // The texts Create compiles, for the level, mode and conversion choice.
    static void BuildSources(int apiLevel, int outputMode, bool withConversionFunction, char* vertexText,
        size_t vertexSize, char* fragmentText, size_t fragmentSize);
};

// The whole texture over the whole target.
void BlitTextureGLES(BlitProgramGLES& record, const BlitTargetGLES& target, TextureID texture);

// Test seam: when set, the fragment text Create compiles is passed through it
// (a test breaks it to see the failure reported). Null in the engine.
typedef void (*BlitFragmentFilterGLES)(char* fragmentText, size_t size);
void SetBlitFragmentFilterGLES(BlitFragmentFilterGLES filter);
