/*
 * Plays the application shell for the display tests and gives them GL contexts and a surface
 * record to work on. What a test puts in the shell's static fields reaches the display code
 * through the app hooks, and assertion texts come back into a list the test can read. A fixture
 * test calls SetUpFor with its API first, may then run Build, and leaves the clean-up to TearDown.
 * As the shell's state is static, it is shared by every test in the process.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

#include "Classes/Display/DisplaySurface.h"
#include "Classes/Display/GlesHelper.h"
#include "Classes/Kemra/KemraApplication.h"
#include "Platform/EAGL/EAGLContext.h"
#include "Platform/EAGL/EAGLDrawable.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/UIKit/UITouch.h"
#include "Runtime/iOS/RenderSurfaceEntries.h"

// A rendering view: its layer is a GL drawable.
class LayerView : public UIView
{
public:
    explicit LayerView(CGSize bounds) : UIView(bounds) {}
    // The layer is part of the view, so the pointer is good only while the view lives and must not
    // be freed.
    void* GetLayer() const override { return &m_Layer; }
    EAGLDrawable& Layer() const { return m_Layer; }

private:
    // Mutable because the const getters hand out a layer that callers may change.
    mutable EAGLDrawable m_Layer;
};

// The shell's answers the surface steps ask for: the selected API, the
// master context and the main display's context.
struct DisplayTestShell
{
    // Read afresh at each hook call, so a test can switch the API halfway through by setting this
    // field alone.
    static inline int api = apiOpenGLES3;
    // The shell only points at the contexts and the device; whoever made them deletes them and
    // clears the field.
    static inline EAGLContext* master = nullptr;
    static inline EAGLContext* mainDisplay = nullptr;
    static inline void* metalDevice = nullptr;
    static inline std::vector<std::string> assertions;

    static int SelectedAPI() { return api; }
    static void* Master() { return master; }
    static void* MainDisplay() { return mainDisplay; }
    static void* MetalDevice() { return metalDevice; }
    // Keeps the text and returns, so the code after a failed assertion goes on running in tests.
    static void Assertion(const char*, int, const char* text) { assertions.push_back(text); }

    static const KemraAppHooks& Hooks()
    {
        // Made once and kept, so its address can be given to KemraSetAppHooks. Entries not set
        // here are null.
        static KemraAppHooks hooks = [] {
            KemraAppHooks made = {};
            made.selectedRenderingAPI = &SelectedAPI;
            made.initialGLESContext = &Master;
            made.mainDisplayGLESContext = &MainDisplay;
            made.metalDevice = &MetalDevice;
            return made;
        }();
        return hooks;
    }
};

// A master context of the API, one display context in its sharegroup and a
// layer, with the capability flags of the API.
class GLESSurfaceFixture : public ::testing::Test
{
protected:
    // Called by the test itself, not by the framework, so that each test can choose its API. A
    // failed ASSERT in here leaves only this function; the calling test goes on.
    void SetUpFor(int api)
    {
        DisplayTestShell::api = api;
        DisplayTestShell::assertions.clear();
        KemraSetAppHooks(&DisplayTestShell::Hooks());
        NSSetAssertionHandler(&DisplayTestShell::Assertion);
        m_Master = EAGLContext::Create(api);
        ASSERT_NE(nullptr, m_Master);
        DisplayTestShell::master = m_Master;
        // Made in the master's sharegroup, so textures and renderbuffers of one context can be
        // used in the other.
        m_Context = MakeSharegroupContext(m_Master, 0);
        ASSERT_NE(nullptr, m_Context);
        DisplayTestShell::mainDisplay = m_Context;
        EAGLContext::SetCurrentContext(m_Master);
        GetGLESCapabilityFlags() = GLESCapabilityFlags();
        InitRenderingGLES();
        // Zeroing makes every GL name 0 and every pointer null, so the release steps can run on a
        // record that was never built. It has to come before the fields below are filled in.
        std::memset(static_cast<void*>(&m_Surface), 0, sizeof(m_Surface));
        m_Surface.eaglLayer = &m_Layer;
        m_Surface.eaglContext = m_Context;
        m_Surface.api = api;
    }

    // Also called between the rows of a table: a second call does nothing.
    void TearDown() override
    {
        // Also covers a test that never called SetUpFor.
        if (m_Master == nullptr)
            return;
        // GL objects go while their contexts still exist, the blit program with the master
        // current. Then no context is left current and both can be deleted.
        ReleaseAll();
        EAGLContext::SetCurrentContext(m_Master);
        ReleaseDisplayBlitProgram();
        EAGLContext::SetCurrentContext(nullptr);
        delete m_Context;
        delete m_Master;
        m_Context = m_Master = nullptr;
        DisplayTestShell::master = DisplayTestShell::mainDisplay = nullptr;
        KemraSetAppHooks(nullptr);
        NSSetAssertionHandler(nullptr);
    }

    // The sizes and parameters, then every build step in order.
    void Build(int drawableWidth, int drawableHeight, int targetWidth, int targetHeight, int samples, int cvCache,
        int disableDepth)
    {
        // The layer is sized first, so that it agrees with the record when the system surface is
        // built on it.
        m_Layer.SetPixelSize(drawableWidth, drawableHeight);
        m_Surface.systemWidth = uint32_t(drawableWidth);
        m_Surface.systemHeight = uint32_t(drawableHeight);
        m_Surface.targetWidth = uint32_t(targetWidth);
        m_Surface.targetHeight = uint32_t(targetHeight);
        // A request for 4 samples becomes 0 where the device cannot multisample.
        m_Surface.sampleCount = GetGLESCapabilityFlags().multisample ? samples : 0;
        m_Surface.cvCacheTarget = cvCache;
        m_Surface.disableDepthAndStencilBuffers = disableDepth;
        BuildSystemSurfaceGLES(&m_Surface);
        BuildTargetBuffersGLES(&m_Surface);
        BuildDepthBufferGLES(&m_Surface);
        // Covers the wrap step only: the build steps above are called without making the display's
        // context current here.
        ScopedGLESContext scope(m_Context);
        WrapEngineSurfacesGLES(&m_Surface);
    }

    // Runs from TearDown whether or not Build did, so each release has to accept names that are
    // still 0.
    void ReleaseAll()
    {
        ReleaseSystemSurfaceGLES(&m_Surface);
        ReleaseTargetBuffersGLES(&m_Surface);
        ReleaseDepthBufferGLES(&m_Surface);
        ReleaseEngineSurfacesGLES(&m_Surface);
    }

    static GLenum Status(GLuint framebuffer)
    {
        // Framebuffers are not shared within a sharegroup, so the name has to belong to the
        // current context. It stays bound afterwards.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }

    static GLint RenderbufferParameter(GLuint renderbuffer, GLenum parameter)
    {
        // GL leaves the output alone when a query fails, so -1 tells a failure from a real value
        // of 0. The renderbuffer stays bound.
        GLint value = -1;
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, parameter, &value);
        return value;
    }

    EAGLContext* m_Master = nullptr;
    EAGLContext* m_Context = nullptr;
    EAGLDrawable m_Layer;
    // Points at the layer and the display context above without owning them.
    KemraDisplaySurfaceGLES m_Surface;
};
