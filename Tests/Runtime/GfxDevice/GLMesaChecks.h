/*
 * Compares the capability record, the entry table and the start-up output with what a live driver
 * answers. The limit and format checks call the global GL functions, so an error in the layer's
 * table cannot hide itself; the clear check goes through that table on purpose. A context must be
 * current and the layer started before these helpers run. The format probes leave texture and
 * framebuffer 0 bound, without telling the layer.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"

// Checks shared by the Mesa programs: each compares the filled record with
// what the test reads from the driver itself.
namespace GLMesaChecks
{
inline GLint Raw(GLenum name)
{
    // glGetIntegerv writes nothing for a name the context does not know, so such a query yields 0.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

inline std::string RawString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    // glGetString may return null, from which a std::string must not be built.
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

inline void ExpectConsoleLines(const std::string& console, int glesVersion)
{
    // The line end belongs to the searched text, so a value has to match up to its last character:
    // version 3 is not found in a line that ends in 31.
    EXPECT_NE(console.find("Renderer: " + RawString(GL_RENDERER) + "\n"), std::string::npos) << console;
    EXPECT_NE(console.find("Vendor:   " + RawString(GL_VENDOR) + "\n"), std::string::npos);
    EXPECT_NE(console.find("Version:  " + RawString(GL_VERSION) + "\n"), std::string::npos);
    EXPECT_NE(console.find("GLES:     " + std::to_string(glesVersion) + "\n"), std::string::npos);
    EXPECT_NE(console.find("GL_EXT_debug_label"), std::string::npos);
}

inline void ExpectLimitsFromTheDriver(const GraphicsCaps& caps)
{
    // Expected values repeat the record's caps: a driver with 16 attributes must show up as 11,
    // one with 8 as 8. Texture units stop at 32 and uniform buffer bindings at 64.
    EXPECT_EQ(caps.gles.maxVertexAttributes, std::min(Raw(GL_MAX_VERTEX_ATTRIBS), 11));
    EXPECT_EQ(caps.maxTexUnits, std::min(Raw(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32));
    EXPECT_EQ(caps.maxTextureSize, Raw(GL_MAX_TEXTURE_SIZE));
    EXPECT_EQ(caps.maxCubeMapSize, Raw(GL_MAX_CUBE_MAP_TEXTURE_SIZE));
    EXPECT_EQ(caps.gles.maxRenderbufferSize, Raw(GL_MAX_RENDERBUFFER_SIZE));
    // Without multisampling the record holds 1, whatever the driver reports.
    EXPECT_EQ(caps.gles.maxSamples, caps.hasMultiSample ? Raw(GL_MAX_SAMPLES) : 1);
    if (caps.gles.hasUniformBuffers)
    {
        EXPECT_EQ(caps.gles.maxUniformBufferBindings, std::min(Raw(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64));
    }
}

// A complete framebuffer around a 16 x 16 texture of the sized format.
inline bool RawCanRender(GLenum internalFormat)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // If the driver refuses the format, the texture gets no storage, the framebuffer stays
    // incomplete and the answer is false.
    glTexStorage2D(GL_TEXTURE_2D, 1, internalFormat, 16, 16);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Binds 0 instead of restoring the earlier framebuffer, so a caller that needs its own binding
    // has to set it again.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    return complete;
}

inline void ExpectProbesAgreeWithTheDriver(const GraphicsCaps& caps)
{
    struct Probe
    {
        int format;
        GLenum internalFormat;
    };
    // Pairs the record's format index with the sized GL format to try, for example index 4 with
    // GL_RGB565. A wrong pair would compare two unrelated formats.
    const Probe probes[] = {{4, GL_RGB565}, {5, GL_RGBA4}, {6, GL_RGB5_A1}, {14, GL_R32F}, {12, GL_RG32F},
        {11, GL_RGBA32F}, {15, GL_R16F}, {13, GL_RG16F}, {2, GL_RGBA16F}, {8, GL_RGB10_A2}, {17, GL_RGBA32I},
        {18, GL_RG32I}, {19, GL_R32I}};
    for (const Probe& probe : probes)
        EXPECT_EQ(caps.supportsRenderTextureFormat[probe.format], RawCanRender(probe.internalFormat))
            << "render-texture format " << probe.format;
    // Formats 0 and 10 are not probed; their answers are expected to be fixed, yes and no.
    EXPECT_TRUE(caps.supportsRenderTextureFormat[0]);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[10]);
}

// Tests one direction: a set flag needs a loaded entry, since code that trusts the flag would
// otherwise call through null. An entry that is loaded while its flag is off passes.
inline void ExpectGuardedEntriesLoaded(const GraphicsCaps& caps, const GLEntryPointsGLES& api)
{
    const GraphicsCapsGLES& g = caps.gles;
    struct Guard
    {
        bool flag;
        const void* entry;
        const char* name;
    };
    // The casts bring entries of different signatures to one pointer type, so a single table and
    // loop can hold them.
    const Guard guards[] = {
        {g.hasUniformBuffers, reinterpret_cast<const void*>(api.glBindBufferBase), "glBindBufferBase"},
        {g.hasMapBufferRange, reinterpret_cast<const void*>(api.glMapBufferRange), "glMapBufferRange"},
        {g.hasCopyBuffers, reinterpret_cast<const void*>(api.glCopyBufferSubData), "glCopyBufferSubData"},
        {caps.hasInstancing, reinterpret_cast<const void*>(api.glDrawElementsInstanced), "glDrawElementsInstanced"},
        {g.hasFramebufferBlit, reinterpret_cast<const void*>(api.glBlitFramebuffer), "glBlitFramebuffer"},
        {g.hasImmutableTextureStorage, reinterpret_cast<const void*>(api.glTexStorage2D), "glTexStorage2D"},
        {g.hasSamplerObjects, reinterpret_cast<const void*>(api.glGenSamplers), "glGenSamplers"},
        {caps.hasComputeShaders, reinterpret_cast<const void*>(api.glDispatchCompute), "glDispatchCompute"},
        {caps.has3DTextures, reinterpret_cast<const void*>(api.glTexImage3D), "glTexImage3D"},
        {g.debugLabels, reinterpret_cast<const void*>(api.glLabelObjectEXT), "glLabelObjectEXT"},
        {g.hasInvalidateFramebuffer, reinterpret_cast<const void*>(api.glInvalidateFramebuffer),
            "glInvalidateFramebuffer"},
        {g.hasTessellation, reinterpret_cast<const void*>(api.glPatchParameteri), "glPatchParameteri"},
        {g.hasBaseVertexDraws, reinterpret_cast<const void*>(api.glDrawElementsBaseVertex),
            "glDrawElementsBaseVertex"},
        {g.hasMultipleRenderTargets, reinterpret_cast<const void*>(api.glDrawBuffers), "glDrawBuffers"},
        {caps.hasMultiSample, reinterpret_cast<const void*>(api.glRenderbufferStorageMultisample),
            "glRenderbufferStorageMultisample"},
        {caps.hasTransformFeedback, reinterpret_cast<const void*>(api.glBeginTransformFeedback),
            "glBeginTransformFeedback"},
        {g.hasMapBuffer, reinterpret_cast<const void*>(api.glMapBufferOES), "glMapBufferOES"},
        {g.hasBufferStorage, reinterpret_cast<const void*>(api.glBufferStorage), "glBufferStorage"},
    };
    for (const Guard& guard : guards)
    {
        if (guard.flag)
        {
            EXPECT_NE(guard.entry, nullptr) << guard.name;
        }
    }
}

// Clears the pbuffer through the layer's table and reads every pixel back.
inline void ExpectClearReadsBack(const GLEntryPointsGLES& api, int size)
{
    // Framebuffer 0 is the surface's own buffer, here the pbuffer.
    api.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    api.glViewport(0, 0, size, size);
    api.glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    api.glClear(GL_COLOR_BUFFER_BIT);
    // Four bytes a pixel, so 16 x 16 takes 1024. A row is a multiple of four bytes long, and the
    // default pack alignment adds no padding.
    std::string pixels(static_cast<size_t>(size * size * 4), '\0');
    api.glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Rounded to the nearest byte: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153. The comparison
    // allows no tolerance.
    const unsigned char expected[4] = {static_cast<unsigned char>(0.2f * 255.0f + 0.5f),
        static_cast<unsigned char>(0.4f * 255.0f + 0.5f), static_cast<unsigned char>(0.6f * 255.0f + 0.5f), 255};
    int wrong = 0;
    // Counts wrong pixels, so a bad clear gives one failure with a number instead of one per
    // pixel.
    for (int i = 0; i < size * size; ++i)
        wrong += std::memcmp(pixels.data() + i * 4, expected, 4) != 0;
    EXPECT_EQ(wrong, 0);
    // Literal values for red and blue do not rely on the formula above and would expose swapped
    // channels. The cast matters because 153 is negative in a signed char.
    EXPECT_EQ(static_cast<unsigned char>(pixels[0]), 51);
    EXPECT_EQ(static_cast<unsigned char>(pixels[2]), 153);
}
} // namespace GLMesaChecks
