#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/gles/FramebufferCacheGLES.h"

// One image of the GL texture behind `texture` (`target` GL_TEXTURE_2D or
// a cube face's), level `level`, read as RGBA bytes through a framebuffer
// of its own; the framebuffer bound before is bound again.
inline std::vector<uint8_t> ReadGLTextureImage(TextureID texture, GLenum target, int level, int width, int height)
{
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, GetGLTextureName(texture), level);
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}

inline std::vector<uint8_t> ReadGLTextureLevel(TextureID texture, int level, int width, int height)
{
    return ReadGLTextureImage(texture, GL_TEXTURE_2D, level, width, height);
}

// Face `face` (0..5: +x, -x, +y, -y, +z, -z) of a square cube texture.
inline std::vector<uint8_t> ReadGLCubeFace(TextureID texture, int face, int size)
{
    return ReadGLTextureImage(texture, GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face), 0, size, size);
}
