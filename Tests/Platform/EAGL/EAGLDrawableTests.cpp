/*
 * Takes a layer through its life as a render target: its pixel size gives the bound renderbuffer
 * its storage, GL draws into that storage, and presenting copies the result into the layer's
 * image. The order matters, since both the allocation and the presenting act on whichever
 * renderbuffer is bound in the current context.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "Platform/EAGL/EAGLContext.h"
#include "Platform/EAGL/EAGLDrawable.h"

TEST(EAGLDrawableTests, TheLayersStorageIsPresentedAsItsImage)
{
    EAGLContext* context = EAGLContext::Create(EAGLContext::kOpenGLES2);
    ASSERT_NE(nullptr, context);
    ASSERT_TRUE(EAGLContext::SetCurrentContext(context));
    EAGLDrawable layer;
    layer.SetPixelSize(6, 4);
    // Without a bound renderbuffer nothing is allocated.
    EXPECT_FALSE(context->RenderbufferStorageFromDrawable(&layer));
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    ASSERT_TRUE(context->RenderbufferStorageFromDrawable(&layer));
    GLint width = 0;
    GLint format = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    EXPECT_EQ(6, width);
    // The drawable chooses the format as well as the size, since the test passes neither to GL.
    EXPECT_EQ(GL_RGBA8_OES, format);
    EXPECT_EQ(&layer, context->GetDrawableOf(renderbuffer));

    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    // Full red and blue with no green become the bytes 255, 0, 255 in the presented image.
    glClearColor(1.f, 0.f, 1.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(context->PresentRenderbuffer());
    EXPECT_EQ(1, layer.GetPresentCount());
    // Tightly packed rows with four bytes per pixel: 6 * 4 * 4 = 96 bytes.
    ASSERT_EQ(6 * 4 * 4u, layer.GetPresentedImage().size());
    EXPECT_EQ(255, layer.GetPresentedImage()[0]);
    EXPECT_EQ(0, layer.GetPresentedImage()[1]);
    EXPECT_EQ(255, layer.GetPresentedImage()[2]);
    // The caller's framebuffer stays bound.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLint(framebuffer), bound);

    // Detached: the storage goes and nothing more is presented.
    EXPECT_TRUE(context->RenderbufferStorageFromDrawable(nullptr));
    // The renderbuffer itself is still bound and still has its name; only its storage is gone, so
    // its width reads 0.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    EXPECT_EQ(0, width);
    EXPECT_FALSE(context->PresentRenderbuffer());
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
    EAGLContext::SetCurrentContext(nullptr);
    delete context;
}
