/*
 * Drives the GL layer over a fake driver that counts calls by name and records buffer binds, draw
 * modes, index types and stencil operations, so that a test can tell a state change that reached
 * GL from one the cache dropped. The fixture fills the process-wide capabilities and loads the
 * entry points; most tests then call Reset(), which gives the cache a known state and empties the
 * call record, and compare counts afterwards. Some tests edit a capability midway, and the layer's
 * next call already follows it. The last two tests need no driver: they convert packed descriptors
 * into GL records.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"
#include "Tests/Runtime/GfxDevice/GLFakeDriver.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A layer on the counting driver, with the capabilities of an ES 3.0 device
// set by hand.
class GLStateCacheTests : public ::testing::Test
{
protected:
    // The order counts: the driver is configured before LoadEntryPoints, and the capabilities are
    // filled in before Init receives them.
    void SetUp() override
    {
        m_Driver.fullTable = true;
        GraphicsCaps& caps = GetGraphicsCaps();
        // `caps` refers to the global object, so this assignment wipes what an earlier test left
        // before the fields below are set.
        caps = GraphicsCaps();
        caps.gles.apiLevel = kGLES30;
        caps.gles.bufferCopyKind = 2;
        caps.gles.maxVertexAttributes = 11;
        caps.maxTexUnits = 8;
        caps.hasInstancing = true;
        caps.hasTwoSidedStencil = true;
        m_Layer.MakeCurrent();
        m_Layer.LoadEntryPoints(kGLES30);
        m_Layer.m_Translation->Init(kGLES30, caps);
    }
    // The capabilities outlive the fixture; restoring the defaults keeps one test's edits out of
    // the next.
    void TearDown() override { GetGraphicsCaps() = GraphicsCaps(); }

    // ResetState comes first because the calls it issues would otherwise be counted with the
    // test's own. `stencilOps`, `indexTypes` and `integers` are not emptied here.
    void Reset()
    {
        m_Layer.ResetState(nullptr);
        m_Driver.calls.clear();
        m_Driver.bufferBinds.clear();
        m_Driver.drawModes.clear();
    }

    GLFakeDriver m_Driver;
    GLLayerGLES m_Layer;
};

// The two compare bytes differ and the six operation bytes are all distinct, so a mix-up of fields
// or faces changes an expected value in the tests below.
const uint8_t kStencilDesc[12] = {1, 0xF0, 0x0F, 0, 3, 2, 1, 5, 4, 6, 7, 3};
} // namespace

// Until ResetState has run, the layer cannot know what GL holds, so it drops nothing: two equal
// enables give two calls. After it, the second of each pair is a repeat and is dropped.
TEST_F(GLStateCacheTests, BeforeTheFirstResetEveryEnableReachesGLAfterItRepeatsAreSkipped)
{
    m_Layer.Enable(6);
    m_Layer.Enable(6);
    EXPECT_EQ(m_Driver.Count("glEnable"), 2);
    Reset();
    m_Layer.Enable(6);
    m_Layer.Enable(6);
    EXPECT_EQ(m_Driver.Count("glEnable"), 1);
    m_Layer.Disable(6);
    m_Layer.Disable(6);
    EXPECT_EQ(m_Driver.Count("glDisable"), 1);
}

// Zero is a real buffer name here. A cache that took 0 as its starting value would mistake this
// first bind for a repeat and leave GL's binding as it was.
TEST_F(GLStateCacheTests, TheFirstBindOfATargetAfterAResetIsIssuedEvenForZero)
{
    // On Mali the bind is expected on GL_ARRAY_BUFFER itself; the next test covers the detour
    // taken elsewhere.
    GetGraphicsCaps().gles.isRendererMali = true;
    Reset();
    EXPECT_EQ(m_Layer.BindBuffer(0, 1), static_cast<GLenum>(GL_ARRAY_BUFFER));
    ASSERT_EQ(m_Driver.bufferBinds.size(), 1u);
    EXPECT_EQ(m_Driver.bufferBinds[0], std::make_pair(static_cast<GLenum>(GL_ARRAY_BUFFER), 0u));
    m_Layer.BindBuffer(0, 1);
    EXPECT_EQ(m_Driver.bufferBinds.size(), 1u);
}

// The returned target tells where the buffer really went. Kind 10 stands for GL_UNIFORM_BUFFER in
// the translation table, yet copy kind 2 puts it on GL_COPY_WRITE_BUFFER and copy kind 1 on
// GL_ARRAY_BUFFER, so a caller has to go on with the returned value.
TEST_F(GLStateCacheTests, GenericBindsOutsideMaliGoThroughTheCopyTarget)
{
    Reset();
    EXPECT_EQ(m_Layer.BindBuffer(5, 10), static_cast<GLenum>(GL_COPY_WRITE_BUFFER));
    ASSERT_EQ(m_Driver.bufferBinds.size(), 1u);
    EXPECT_EQ(m_Driver.bufferBinds[0].first, static_cast<GLenum>(GL_COPY_WRITE_BUFFER));
    GetGraphicsCaps().gles.bufferCopyKind = 1;
    EXPECT_EQ(m_Layer.BindBuffer(5, 10), static_cast<GLenum>(GL_ARRAY_BUFFER));
}

// Unlike BindBuffer, which drops a second bind of the same name, UnbindBuffer goes to GL on both
// calls.
TEST_F(GLStateCacheTests, UnbindsAreAlwaysIssued)
{
    Reset();
    m_Layer.UnbindBuffer(1);
    m_Layer.UnbindBuffer(1);
    EXPECT_EQ(m_Driver.bufferBinds.size(), 2u);
}

TEST_F(GLStateCacheTests, AnUnknownCullModeIsStoredAndIssuesNothing)
{
    Reset();
    m_Layer.SetCullMode(3);
    EXPECT_EQ(m_Driver.Count("glCullFace") + m_Driver.Count("glEnable") + m_Driver.Count("glDisable"), 0);
    // Mode 2 differs from the stored 3, so the face is sent. Had mode 3 been treated as "culling
    // off", a glEnable would show up here as well.
    m_Layer.SetCullMode(2);
    EXPECT_EQ(m_Driver.Count("glCullFace"), 1);
    EXPECT_EQ(m_Driver.Count("glEnable"), 0) << "cull face stayed enabled from the reset";
}

// A stencil change is a repeat when both record and reference value match. The two-sided path
// calls glStencilFuncSeparate once per face, hence 2 calls for the first set, 2 still after the
// repeat, and 4 once the reference goes from 3 to 4.
TEST_F(GLStateCacheTests, ARepeatedStencilRecordIsSkipped)
{
    Reset();
    const GLStencilRecordGLES record = ConvertStencilDescGLES(kStencilDesc);
    m_Layer.SetStencilState(&record, 3);
    const int first = m_Driver.Count("glStencilFuncSeparate");
    EXPECT_EQ(first, 2);
    m_Layer.SetStencilState(&record, 3);
    EXPECT_EQ(m_Driver.Count("glStencilFuncSeparate"), first);
    EXPECT_EQ(m_Driver.Count("glStencilMask"), 1);
    m_Layer.SetStencilState(&record, 4);
    EXPECT_EQ(m_Driver.Count("glStencilFuncSeparate"), first + 2);
}

TEST_F(GLStateCacheTests, OneSidedStencilTakesFailDepthFailPass)
{
    GetGraphicsCaps().hasTwoSidedStencil = false;
    Reset();
    const GLStencilRecordGLES record = ConvertStencilDescGLES(kStencilDesc);
    m_Layer.SetStencilState(&record, 1);
    // Reset() does not empty this list, so a size of 1 also shows that nothing before the call
    // under test recorded an operation.
    ASSERT_EQ(m_Driver.stencilOps.size(), 1u);
    // Byte 6 fail (1 zero), byte 7 depth-fail (5 invert), byte 5 pass (2 replace).
    EXPECT_EQ(m_Driver.stencilOps[0], (std::vector<GLenum>{GL_ZERO, GL_INVERT, GL_REPLACE}));
}

// The fourth argument is the base vertex. glDrawElements has no parameter for it, so without the
// capability the 5 is not handed to GL by this call.
TEST_F(GLStateCacheTests, BaseVertexWithoutSupportDrawsPlainShortIndices)
{
    Reset();
    m_Layer.DrawElements(0, 0, 6, 5, 1);
    EXPECT_EQ(m_Driver.Count("glDrawElements"), 1);
    EXPECT_EQ(m_Driver.Count("glDrawElementsBaseVertex"), 0);
    EXPECT_EQ(m_Driver.indexTypes.back(), static_cast<GLenum>(GL_UNSIGNED_SHORT));
    // The capability is looked at when drawing, so the switch works without another Reset().
    GetGraphicsCaps().gles.hasBaseVertexDraws = true;
    m_Layer.DrawElements(0, 0, 6, 5, 1);
    EXPECT_EQ(m_Driver.Count("glDrawElementsBaseVertex"), 1);
}

// The last argument is the instance count: 1 takes the plain calls even though the device has
// instancing, 2 takes the instanced ones.
TEST_F(GLStateCacheTests, InstancedDrawsStartAtTwoInstances)
{
    Reset();
    m_Layer.DrawArrays(0, 0, 3, 1);
    m_Layer.DrawElements(0, 0, 3, 0, 1);
    EXPECT_EQ(m_Driver.Count("glDrawArraysInstanced") + m_Driver.Count("glDrawElementsInstanced"), 0);
    m_Layer.DrawArrays(0, 0, 3, 2);
    m_Layer.DrawElements(0, 0, 3, 0, 2);
    EXPECT_EQ(m_Driver.Count("glDrawArraysInstanced"), 1);
    EXPECT_EQ(m_Driver.Count("glDrawElementsInstanced"), 1);
}

TEST_F(GLStateCacheTests, ATessellationProgramDrawsPatches)
{
    Reset();
    m_Layer.UseProgram(7, true);
    m_Layer.DrawArrays(3, 0, 3, 1);
    // The program name is unchanged, so glUseProgram is skipped, but the tessellation flag must
    // still be stored. If the early exit also skipped the flag, the second draw would go out as
    // GL_PATCHES again.
    m_Layer.UseProgram(7, false);
    m_Layer.DrawArrays(3, 0, 3, 1);
    EXPECT_EQ(m_Driver.drawModes, (std::vector<GLenum>{GL_PATCHES, GL_LINES}));
    EXPECT_EQ(m_Driver.Count("glUseProgram"), 1);
}

TEST_F(GLStateCacheTests, ClearWithNoBitsIssuesNothing)
{
    Reset();
    const float color[4] = {0, 0, 0, 1};
    m_Layer.Clear(0, color, 1.0f, 0);
    EXPECT_TRUE(m_Driver.calls.empty());
    GetGraphicsCaps().gles.hasFloatClearDepth = true;
    // With the depth bit alone the colour is not sent, so a partial clear leaves GL's clear colour
    // untouched.
    m_Layer.Clear(GL_DEPTH_BUFFER_BIT, color, 1.0f, 0);
    EXPECT_EQ(m_Driver.Count("glClearDepthf"), 1);
    EXPECT_EQ(m_Driver.Count("glClearColor"), 0);
    EXPECT_EQ(m_Driver.Count("glClear"), 1);
}

TEST_F(GLStateCacheTests, VertexAttributesSkipRepeatsAndUseTheIntegerPointerForKindTwo)
{
    Reset();
    m_Layer.EnableVertexAttrib(0, 4, 2, 4, 2, 16, nullptr);
    EXPECT_EQ(m_Driver.Count("glEnableVertexAttribArray"), 1);
    EXPECT_EQ(m_Driver.Count("glVertexAttribIPointer"), 1);
    EXPECT_EQ(m_Driver.bufferBinds.back(), std::make_pair(static_cast<GLenum>(GL_ARRAY_BUFFER), 4u));
    m_Layer.EnableVertexAttrib(0, 4, 2, 4, 2, 16, nullptr);
    EXPECT_EQ(m_Driver.Count("glEnableVertexAttribArray"), 1);
    EXPECT_EQ(m_Driver.Count("glVertexAttribIPointer"), 1);
    // Only the kind changes, from 2 to 1. That is enough to send the pointer again, now through
    // glVertexAttribPointer, while the array stays enabled and buffer 4 stays bound, so neither is
    // repeated.
    m_Layer.EnableVertexAttrib(0, 4, 1, 4, 2, 16, nullptr);
    EXPECT_EQ(m_Driver.Count("glVertexAttribPointer"), 1);
    EXPECT_EQ(m_Driver.bufferBinds.size(), 1u);
}

TEST_F(GLStateCacheTests, DisablingAttributesCallsGLOnlyForTheEnabledOnesOfTheMask)
{
    Reset();
    // A baseline, so that the differences below cover the DisableVertexAttribs calls alone.
    const int resetDisables = m_Driver.Count("glDisableVertexAttribArray");
    m_Layer.EnableVertexAttrib(0, 4, 0, 3, 0, 12, nullptr);
    m_Layer.EnableVertexAttrib(2, 4, 0, 2, 0, 8, nullptr);
    m_Layer.EnableVertexAttrib(5, 4, 0, 4, 0, 16, nullptr);
    // Bits 1-4: of those only 2 is enabled; 5 stays on, outside the mask.
    m_Layer.DisableVertexAttribs(0x1Eu);
    EXPECT_EQ(m_Driver.Count("glDisableVertexAttribArray") - resetDisables, 1);
    m_Layer.DisableVertexAttribs(0x1Eu);
    EXPECT_EQ(m_Driver.Count("glDisableVertexAttribArray") - resetDisables, 1);
    // 0x24 is bits 2 and 5. Attribute 2 is already off, so the one new call is for 5, and the
    // total goes from 1 to 2.
    m_Layer.DisableVertexAttribs(0x24u);
    EXPECT_EQ(m_Driver.Count("glDisableVertexAttribArray") - resetDisables, 2);
    // Enabled again after its disable, 2 is re-enabled through GL.
    const int enables = m_Driver.Count("glEnableVertexAttribArray");
    // The arguments equal those of the first call for attribute 2; the disable in between must
    // have cleared its cached enable, or this would be dropped as a repeat.
    m_Layer.EnableVertexAttrib(2, 4, 0, 2, 0, 8, nullptr);
    EXPECT_EQ(m_Driver.Count("glEnableVertexAttribArray"), enables + 1);
}

// In contrast to Enable, the cached framebuffer binding is trusted from the start and begins at 0,
// so binding 0 on a new layer makes no call.
TEST_F(GLStateCacheTests, FramebufferBindsSkipEqualNamesEvenBeforeTheFirstReset)
{
    m_Layer.BindFramebuffer(0, 0);
    EXPECT_EQ(m_Driver.Count("glBindFramebuffer"), 0);
    m_Layer.BindFramebuffer(0, 3);
    m_Layer.BindFramebuffer(0, 3);
    EXPECT_EQ(m_Driver.Count("glBindFramebuffer"), 1);
    // Without separate targets both cached bindings follow.
    EXPECT_EQ(m_Layer.GetFramebufferBinding(1), 3u);
}

TEST_F(GLStateCacheTests, TheElementArrayBindMarksTheDeviceDirtyBits)
{
    Reset();
    m_Layer.BindElementArrayBuffer(2);
    uint32_t dirty = 0x10;
    // Attached after the first bind, so that bind cannot touch the word. The layer keeps the
    // pointer, so the variable has to outlive the binds that follow.
    m_Layer.m_DeviceStateDirty = &dirty;
    m_Layer.BindElementArrayBuffer(2);
    EXPECT_EQ(dirty, 0x10u);
    // A real change ORs 0x07 into the word: 0x10 becomes 0x17, and the bit set beforehand
    // survives.
    m_Layer.BindElementArrayBuffer(3);
    EXPECT_EQ(dirty, 0x17u);
}

namespace
{
// A plain GL function pointer carries no object, so the count has to live outside the fixture, and
// the test zeroes it itself.
int g_Commits = 0;
// The layer calls this through the loaded pointer, so the parameter list and calling convention
// must match glTexPageCommitmentEXT.
void GL_APIENTRY CountCommit(GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLboolean)
{
    ++g_Commits;
}
} // namespace

TEST_F(GLStateCacheTests, ASparseTextureOfWholePagesCommitsItsMipTailAtOnce)
{
    m_Driver.extensionList = {"GL_EXT_sparse_texture"};
    m_Driver.extraSymbols["glTexPageCommitmentEXT"] = reinterpret_cast<void*>(CountCommit);
    // SetUp loaded the entry points before the extension was listed; loading them again picks up
    // the commitment function.
    m_Layer.LoadEntryPoints(kGLES30);
    ASSERT_NE(m_Layer.m_Api.glTexPageCommitment, nullptr);
    g_Commits = 0;
    Reset();
    m_Driver.integers[0x9195] = 128;
    m_Driver.integers[0x9196] = 64;
    m_Driver.integers[0x91AA] = 3;
    int pageWidth = 0, pageHeight = 0, sparseLevels = 0;
    // 512x256 is 4 by 4 pages of 128x64. Five levels of which three are sparse leave levels 3 and
    // 4 as the tail, committed in one call.
    EXPECT_TRUE(m_Layer.CreateSparseTexture(1, 2, 3, 5, 512, 256, pageWidth, pageHeight, sparseLevels));
    EXPECT_EQ(pageWidth, 128);
    EXPECT_EQ(pageHeight, 64);
    EXPECT_EQ(sparseLevels, 3);
    EXPECT_EQ(g_Commits, 1);
    m_Driver.integers[0x91AA] = 5;
    EXPECT_TRUE(m_Layer.CreateSparseTexture(1, 2, 3, 5, 512, 256, pageWidth, pageHeight, sparseLevels));
    EXPECT_EQ(g_Commits, 1) << "no tail when every level is sparse";
}

// Only the width is at fault: 64 is one page high, but 100 is no multiple of 128. The refusal
// comes before any storage is allocated.
TEST_F(GLStateCacheTests, ASparseTextureOfPartPagesIsRefused)
{
    Reset();
    m_Driver.integers[0x9195] = 128;
    m_Driver.integers[0x9196] = 64;
    LogCapture log;
    int pageWidth = 0, pageHeight = 0, sparseLevels = 0;
    EXPECT_FALSE(m_Layer.CreateSparseTexture(1, 2, 3, 1, 100, 64, pageWidth, pageHeight, sparseLevels));
    EXPECT_TRUE(log.Contains("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is "
                             "128x64; trying to create texture of size 100x64"));
    EXPECT_EQ(m_Driver.Count("glTexStorage2D"), 0);
}

TEST(GLStateConversionTests, BlendRecordsCarryTheirGLValuesAndOperationClass)
{
    struct Case
    {
        uint8_t colorOp;
        uint8_t alphaOp;
        uint8_t expectedClass;
    };
    // One class covers both operations, and a plain operation on one side does not lower it:
    // colour 4 with alpha 35 gives 3, and colour 21 with alpha 0 gives 2.
    for (const Case& c : {Case{0, 0, 0}, Case{3, 0, 1}, Case{0, 4, 1}, Case{21, 0, 2}, Case{4, 35, 3}})
    {
        // Bytes 4 to 7 are the source and destination factors for colour, then for alpha. The four
        // differ, so a swap of any two would be seen.
        const uint8_t desc[12] = {0xF, 0, 0, 0, 1, 10, 5, 0, c.colorOp, c.alphaOp, 0, 0};
        const GLBlendRecordGLES record = ConvertBlendDescGLES(desc);
        EXPECT_EQ(record.operationClass, c.expectedClass) << int(c.colorOp) << "/" << int(c.alphaOp);
        EXPECT_EQ(record.sourceColor, GL_ONE);
        EXPECT_EQ(record.destinationColor, GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_EQ(record.sourceAlpha, GL_SRC_ALPHA);
        EXPECT_EQ(record.destinationAlpha, GL_ZERO);
        EXPECT_EQ(record.desc[8], c.colorOp);
    }
}

// Within each face the descriptor runs compare, pass, fail, depth-fail: front in bytes 4 to 7,
// back in bytes 8 to 11.
TEST(GLStateConversionTests, StencilRecordsTranslateBothFaces)
{
    const GLStencilRecordGLES record = ConvertStencilDescGLES(kStencilDesc);
    EXPECT_EQ(record.frontCompare, GL_EQUAL);
    EXPECT_EQ(record.frontPass, GL_REPLACE);
    EXPECT_EQ(record.frontFail, GL_ZERO);
    EXPECT_EQ(record.frontDepthFail, GL_INVERT);
    EXPECT_EQ(record.backCompare, GL_LEQUAL);
    EXPECT_EQ(record.backPass, GL_INCR_WRAP);
    EXPECT_EQ(record.backFail, GL_DECR_WRAP);
    EXPECT_EQ(record.backDepthFail, GL_INCR);
}
