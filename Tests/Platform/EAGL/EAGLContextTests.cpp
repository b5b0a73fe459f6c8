/*
 * Creates GL contexts of versions 2 and 3, alone and in share groups, and checks which
 * combinations are refused. One context is made current to create a texture and the other to look
 * for it, so the calls in between depend on which context is current.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include "Platform/EAGL/EAGLContext.h"

TEST(EAGLContextTests, ContextsOfBothVersionsShareTheirGroupsObjects)
{
    for (int api : {EAGLContext::kOpenGLES2, EAGLContext::kOpenGLES3})
    {
        EAGLContext* first = EAGLContext::Create(api);
        ASSERT_NE(nullptr, first) << api;
        EXPECT_EQ(api, first->GetAPI());
        // A context created without a partner is the head of its own group.
        EXPECT_EQ(first, first->GetSharegroup());
        EAGLContext* second = EAGLContext::Create(api, first);
        ASSERT_NE(nullptr, second);
        EXPECT_EQ(first, second->GetSharegroup());
        // A texture made in the first is a texture in the second.
        ASSERT_TRUE(EAGLContext::SetCurrentContext(first));
        EXPECT_EQ(first, EAGLContext::GetCurrentContext());
        GLuint texture = 0;
        glGenTextures(1, &texture);
        // glGenTextures only reserves a name; glIsTexture answers true only once the name has been
        // bound.
        glBindTexture(GL_TEXTURE_2D, texture);
        // Completes the texture's creation before the other context looks at it.
        glFinish();
        ASSERT_TRUE(EAGLContext::SetCurrentContext(second));
        EXPECT_EQ(GL_TRUE, glIsTexture(texture));
        EAGLContext::SetCurrentContext(nullptr);
        EXPECT_EQ(nullptr, EAGLContext::GetCurrentContext());
        delete second;
        delete first;
    }
    EXPECT_EQ(0, EAGLContext::GetLiveCount());
}

TEST(EAGLContextTests, UnknownVersionsAndMixedGroupsMakeNoContext)
{
    EXPECT_EQ(nullptr, EAGLContext::Create(1));
    EXPECT_EQ(nullptr, EAGLContext::Create(4));
    EAGLContext* two = EAGLContext::Create(EAGLContext::kOpenGLES2);
    ASSERT_NE(nullptr, two);
    // A version 3 context cannot join a group that a version 2 context heads.
    EXPECT_EQ(nullptr, EAGLContext::Create(EAGLContext::kOpenGLES3, two));
    // Destroying the current context leaves none current.
    EAGLContext::SetCurrentContext(two);
    delete two;
    EXPECT_EQ(nullptr, EAGLContext::GetCurrentContext());
}
