/*
 * Checks that values chosen by the first GLTranslationGLES::Init of a process also hold for later
 * records. The first is built at level 2 with separate read and draw framebuffers; the second, at
 * level 1 with default capabilities, still answers GL_DRAW_FRAMEBUFFER.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"

// Alone in its program: the first record built in the process fixes these values.
TEST(GLTranslationTests, TheFirstDeviceFixesTheProcessWideValues)
{
    GraphicsCaps first;
    first.gles.hasSeparateReadDrawFramebuffers = true;
    GLTranslationGLES a;
    a.Init(2, first);
    GraphicsCaps second;
    GLTranslationGLES b;
    // This must stay the second Init: run first, it would fix the values from its own level and
    // capabilities.
    b.Init(1, second);
    EXPECT_EQ(a.GetFramebufferTarget(0), static_cast<uint32_t>(GL_DRAW_FRAMEBUFFER));
    EXPECT_EQ(b.GetFramebufferTarget(0), static_cast<uint32_t>(GL_DRAW_FRAMEBUFFER));
    EXPECT_EQ(b.GetFramebufferTarget(1), static_cast<uint32_t>(GL_READ_FRAMEBUFFER));
    EXPECT_EQ(b.GetVertexComponentType(1), static_cast<uint32_t>(GL_HALF_FLOAT));
    EXPECT_EQ(b.GetObjectLabelKind(0), static_cast<uint32_t>(GL_BUFFER_OBJECT_EXT));
    EXPECT_EQ(b.GetObjectLabelKind(10), static_cast<uint32_t>(GL_FRAMEBUFFER));
    EXPECT_EQ(b.GetBufferTarget(10), static_cast<uint32_t>(GL_UNIFORM_BUFFER));
}
