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

// Level 0 of the depth texture behind `texture`, as bytes of 255 x depth
// (row by row, bottom first): OpenGL ES reads no depth back, so a triangle
// covering a colour target of the same size samples it with comparison off.
// The GL state this touches (program, framebuffer, texture unit 0, viewport,
// blending, depth and scissor tests, culling, colour mask, the texture's
// compare mode) is left changed: call it once drawing is done.
inline std::vector<uint8_t> ReadGLDepthTexture(TextureID texture, int width, int height)
{
    static const char* const kVertex = "#version 300 es\n"
                                       "void main() {\n"
                                       "    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
                                       "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
                                       "}\n";
    static const char* const kFragment = "#version 300 es\n"
                                         "precision highp float;\n"
                                         "uniform highp sampler2D depthTexture;\n"
                                         "out vec4 color;\n"
                                         "void main() { color = vec4(texelFetch(depthTexture, ivec2(gl_FragCoord.xy), 0).r); }\n";
    const auto compile = [](GLenum kind, const char* source) {
        const GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint compiled = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        EXPECT_EQ(GL_TRUE, compiled);
        return shader;
    };
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertex);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragment);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(GL_TRUE, linked);

    GLuint color = 0, framebuffer = 0, vertexArray = 0;
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, GetGLTextureName(texture));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "depthTexture"), 0);
    glViewport(0, 0, width, height);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<uint8_t> rgba(size_t(width) * height * 4, 0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &color);
    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    std::vector<uint8_t> depth(size_t(width) * height);
    for (size_t i = 0; i < depth.size(); ++i)
        depth[i] = rgba[i * 4];
    return depth;
}
