/*
 * Runs GPU skinning through transform feedback on a GLES device and compares the captured vertices
 * with results worked out by hand, by a small reference routine or by the CPU kernels. A typical
 * test makes vertex buffers and a pose, uploads bones into the pose, requests a skin and reads the
 * destination back. The upload has to precede the request, and it is also where the pose settles
 * on a uniform array, a uniform block or a texture for its bones. Tests steer that choice by
 * overwriting the graphics capabilities in place, so those changes come before the upload.
 */
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/GfxDevice/gles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/gles/TransformFeedbackSkinningGLES.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Runtime/Mesh/SkinningKernels.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Two-bone influences as the mesh keeps them: weights, then indices.
struct Influence2
{
    // The struct is uploaded byte for byte as the influence buffer, so member order and size
    // matter: two floats and two 32-bit indices make 16 bytes a vertex.
    float weights[2];
    int32_t indices[2];
};

// Keeps a list of what its helpers create, so a test that stops early at a failed ASSERT still has
// its buffers and poses deleted in TearDown.
class TransformFeedbackSkinningMesaTests : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        StartDevice(3);
        // Fatal on purpose: without this capability no pose buffer is made, and a failure here
        // keeps the test body from running with null poses.
        ASSERT_TRUE(GetGraphicsCaps().hasTransformFeedback);
    }

    void TearDown() override
    {
        // Deletion goes through m_Device, so both loops have to come before the base class's
        // TearDown.
        for (VertexBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        for (void* pose : m_Poses)
            m_Device->DeleteGPUSkinPoseBuffer(pose);
        GLESDeviceFixture::TearDown();
    }

    // Creates and fills a vertex buffer and records it for TearDown, so callers must not delete
    // the result themselves. Capture destinations pass null data, since they need a size but no
    // starting contents, and use mode 3; sources and influences use mode 0.
    VertexBuffer* Buffer(size_t size, const void* data, int mode)
    {
        VertexBuffer* buffer = m_Device->CreateVertexBuffer();
        m_Device->UpdateBuffer(buffer, mode, 0, size, data, 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    // Recorded for TearDown in the same way as Buffer's results. A test that wants to delete a
    // pose itself has to create it straight from the device.
    void* Pose()
    {
        void* pose = m_Device->CreateGPUSkinPoseBuffer();
        m_Poses.push_back(pose);
        return pose;
    }

    // The cast goes by way of GPUSkinPoseBuffer because the void pointer stands for the base
    // class; only the second static_cast knows how to get from there to the derived object.
    static TransformFeedbackSkinPoseBuffer& AsPose(void* pose)
    {
        return *static_cast<TransformFeedbackSkinPoseBuffer*>(static_cast<GPUSkinPoseBuffer*>(pose));
    }

    // Copies out the first floatCount floats. The skinning must already have been drawn, by a
    // request whose last argument is true or by a frame end. If mapping fails the vector keeps its
    // full length and its zeros, so the trouble shows up as wrong values, not as a wrong size.
    std::vector<float> ReadBack(VertexBuffer* buffer, size_t floatCount)
    {
        std::vector<float> out(floatCount);
        const GLuint name = GetDrawBufferGLName(buffer);
        glBindBuffer(GL_COPY_READ_BUFFER, name);
        // A mapping without the unsynchronized flag waits for earlier GL writes to the buffer, so
        // the captured data is complete without a separate glFinish.
        const void* mapped = glMapBufferRange(GL_COPY_READ_BUFFER, 0, GLsizeiptr(floatCount * 4), GL_MAP_READ_BIT);
        if (mapped != nullptr)
            std::memcpy(out.data(), mapped, floatCount * 4);
        glUnmapBuffer(GL_COPY_READ_BUFFER);
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        return out;
    }

    // Bone i moves by (i, 2i - 7, i / 2), so no two bones agree on any axis and a wrong index
    // changes the result. Bone 29, for example, moves by (29, 51, 14.5).
    static std::vector<Matrix4x4f> Translations(int count)
    {
        std::vector<Matrix4x4f> bones(count);
        for (int i = 0; i < count; ++i)
            bones[i].SetTranslate(Vector3f(float(i), float(2 * i) - 7.0f, 0.5f * float(i)));
        return bones;
    }

    // Positions of `vertexCount` vertices, each between two bones of `bones`,
    // skinned by a pose of those bones; the captured positions.
    std::vector<float> SkinTwoBoneStrip(int boneCount, int vertexCount, void* pose)
    {
        std::vector<float> positions(vertexCount * 3);
        std::vector<Influence2> influences(vertexCount);
        for (int v = 0; v < vertexCount; ++v)
        {
            positions[v * 3 + 0] = float(v);
            positions[v * 3 + 1] = 1.0f;
            positions[v * 3 + 2] = -float(v) * 0.25f;
            // The second index runs seven times as fast as the first: with 30 bones, vertex 5
            // blends bones 5 and 8, as 38 % 30 is 8. For an even bone count the two never
            // coincide, because they differ by 6v + 3, which is odd.
            influences[v] = {{0.3f, 0.7f}, {v % boneCount, (v * 7 + 3) % boneCount}};
        }
        VertexBuffer* source = Buffer(positions.size() * 4, positions.data(), 0);
        VertexBuffer* weights = Buffer(influences.size() * sizeof(Influence2), influences.data(), 0);
        VertexBuffer* destination = Buffer(positions.size() * 4, nullptr, 3);
        const std::vector<Matrix4x4f> bones = Translations(boneCount);
        // Uploaded on each call, so a test can pass the same pose again with another bone count.
        m_Device->UpdateSkinPoseBuffer(pose, bones.data(), boneCount);
        // The 12 is the source stride, three packed floats. The final true draws the request at
        // once, which the read-back below depends on.
        m_Device->SkinOnGPU({source, 12}, weights, pose, destination, vertexCount, 2, kTFSkinPositions, true);
        return ReadBack(destination, positions.size());
    }

    // Repeats the positions, indices and weights of SkinTwoBoneStrip on the CPU, so the two must
    // be changed together. The weights add up to 1 and the bones only translate, so the blend
    // reduces to the position plus the weighted translations.
    static std::vector<float> ReferenceTwoBoneStrip(int boneCount, int vertexCount)
    {
        std::vector<float> out;
        const std::vector<Matrix4x4f> bones = Translations(boneCount);
        for (int v = 0; v < vertexCount; ++v)
        {
            // The matrix is stored by columns, so floats 12 to 14 are the translation. With 30
            // bones, vertex 1 blends bones 1 and 10, and its x becomes 1 + 0.3 * 1 + 0.7 * 10 =
            // 8.3.
            const float* a = bones[v % boneCount].GetPtr();
            const float* b = bones[(v * 7 + 3) % boneCount].GetPtr();
            const float p[3] = {float(v), 1.0f, -float(v) * 0.25f};
            for (int axis = 0; axis < 3; ++axis)
                out.push_back(p[axis] + 0.3f * a[12 + axis] + 0.7f * b[12 + axis]);
        }
        return out;
    }

    static void ExpectNear(const std::vector<float>& expected, const std::vector<float>& actual, float tolerance)
    {
        // Fatal because the loop indexes both vectors by the expected length. Inside a helper it
        // leaves only this function; the calling test goes on.
        ASSERT_EQ(expected.size(), actual.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(expected[i], actual[i], tolerance) << "float " << i;
    }

    // TearDown deletes each entry once, so an object that a test frees itself must stay out of
    // these lists.
    std::vector<VertexBuffer*> m_Buffers;
    std::vector<void*> m_Poses;
};

TEST_F(TransformFeedbackSkinningMesaTests, TwoBonesWeightedAQuarterAndThreeQuartersMoveTheOriginToOneSix)
{
    // Starting at the origin leaves only the blended translations: 0.25 * 4 = 1 in x and 0.75 * 8
    // = 6 in y.
    const float origin[3] = {0, 0, 0};
    const Influence2 influence = {{0.25f, 0.75f}, {0, 1}};
    VertexBuffer* source = Buffer(sizeof(origin), origin, 0);
    VertexBuffer* weights = Buffer(sizeof(influence), &influence, 0);
    VertexBuffer* destination = Buffer(12, nullptr, 3);
    Matrix4x4f bones[2];
    bones[0].SetTranslate(Vector3f(4, 0, 0));
    bones[1].SetTranslate(Vector3f(0, 8, 0));
    void* pose = Pose();
    m_Device->UpdateSkinPoseBuffer(pose, bones, 2);
    EXPECT_EQ(TFMethod::kUniformArray, AsPose(pose).GetMethod()->GetKind());
    m_Device->SkinOnGPU({source, 12}, weights, pose, destination, 1, 2, kTFSkinPositions, true);
    ExpectNear({1.0f, 6.0f, 0.0f}, ReadBack(destination, 3), 1e-6f);
}

TEST_F(TransformFeedbackSkinningMesaTests, ThirtyBonesAreStoredAsThirtyTwoInAnArrayOfExactly384Floats)
{
    void* pose = Pose();
    const std::vector<Matrix4x4f> bones = Translations(30);
    m_Device->UpdateSkinPoseBuffer(pose, bones.data(), 30);
    EXPECT_EQ(32u, AsPose(pose).GetBoneCount());
    // The unchecked cast needs the pose to have chosen the uniform array for its 30 bones.
    const auto& method = static_cast<const UniformTFMethod&>(*AsPose(pose).GetMethod());
    // A bone is stored as three rows of four floats, so 32 slots take 32 * 12 = 384. The check is
    // fatal because the lines below index into the array.
    ASSERT_EQ(384u, method.GetFloats().size());
    // Bone 29's third row carries its z translation in the fourth column.
    EXPECT_EQ(0.5f * 29.0f, method.GetFloats()[29 * 12 + 11]);
    // Slot 30 is padding. Its first row's fourth float, where an x translation would sit, has to
    // be zero.
    EXPECT_EQ(0.0f, method.GetFloats()[30 * 12 + 3]);
    // The shader has to declare the rounded count, not the 30 that were uploaded, to match the
    // stored array: 32 * 3 vec4 are the same 384 floats.
    const EngineString text =
        TransformFeedbackSkinningGLES::BuildVertexShaderSource(2, kTFSkinPositions, 2, TFMethod::kUniformArray, 32);
    EXPECT_NE(EngineString::npos, text.find("const int max_bone_count = 32;\n"));
    EXPECT_NE(EngineString::npos, text.find("uniform vec4 bones[max_bone_count*3];\n"));
}

TEST_F(TransformFeedbackSkinningMesaTests, TheMethodFollowsTheUniformBudgetTheBlockSizeAndTheBlockCapability)
{
    // A reference into the live capabilities, so what a row sets is seen by the next upload.
    GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    gles.maxVertexUniformComponents = 512;
    gles.hasUniformBufferSkinning = true;
    // A block needs 48 bytes a bone, so 40 bones just fit 1920 bytes and fall back to the texture
    // at 1919. Without the block capability the texture is chosen however large the block may be.
    // The uniform budget is not used to its last component: 32 bones (384 floats) keep the array,
    // while 39 bones come to 468, under 512, and still expect the block.
    struct Row
    {
        int bones;
        bool blockSkinning;
        int blockSize;
        int kind;
    } rows[] = {
        {32, true, 16384, TFMethod::kUniformArray},
        {39, true, 16384, TFMethod::kUniformBlock},
        {40, true, 16384, TFMethod::kUniformBlock},
        {40, true, 40 * 48, TFMethod::kUniformBlock},
        {40, true, 40 * 48 - 1, TFMethod::kTexture},
        {40, false, 16384, TFMethod::kTexture},
    };
    for (const Row& row : rows)
    {
        gles.hasUniformBufferSkinning = row.blockSkinning;
        gles.maxUniformBlockSize = row.blockSize;
        // A new pose for each row, so that no method chosen by an earlier row carries over.
        void* pose = Pose();
        const std::vector<Matrix4x4f> bones = Translations(row.bones);
        m_Device->UpdateSkinPoseBuffer(pose, bones.data(), row.bones);
        EXPECT_EQ(row.kind, AsPose(pose).GetMethod()->GetKind()) << row.bones << " bones, block " << row.blockSize;
    }
}

TEST_F(TransformFeedbackSkinningMesaTests, ThirtyBonesThroughEachMethodCaptureTheSameVertices)
{
    GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    const std::vector<float> reference = ReferenceTwoBoneStrip(30, 64);
    // Thirty bones are stored as 32 and need 384 floats, which 16384 components hold and 128 do
    // not. Once the array is ruled out, the flag decides between block and texture. The block size
    // stays as the device reports it; GLES 3 guarantees 16384 bytes, far above what these bones
    // take.
    struct Row
    {
        int components;
        bool blockSkinning;
        int kind;
    } rows[] = {
        {16384, true, TFMethod::kUniformArray},
        {128, true, TFMethod::kUniformBlock},
        {128, false, TFMethod::kTexture},
    };
    for (const Row& row : rows)
    {
        gles.maxVertexUniformComponents = row.components;
        gles.hasUniformBufferSkinning = row.blockSkinning;
        void* pose = Pose();
        const std::vector<float> captured = SkinTwoBoneStrip(30, 64, pose);
        // Checked only after skinning, because the upload inside SkinTwoBoneStrip is what chooses
        // the method.
        EXPECT_EQ(row.kind, AsPose(pose).GetMethod()->GetKind());
        ExpectNear(reference, captured, 1e-5f);
    }
}

TEST_F(TransformFeedbackSkinningMesaTests, TheTextureMethodMakesItsTextureAnewWhenTheBoneCountShrinks)
{
    GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    // Too small a budget even for 32 bones, and with blocks switched off only the texture remains
    // for both bone counts used here.
    gles.maxVertexUniformComponents = 128;
    gles.hasUniformBufferSkinning = false;
    void* pose = Pose();
    // Three frames at 64 bones fill the whole ring at height 64.
    for (int frame = 0; frame < 3; ++frame)
        ExpectNear(ReferenceTwoBoneStrip(64, 80), SkinTwoBoneStrip(64, 80, pose), 1e-5f);
    // The reference is used again after the shrink, so the test also relies on the pose keeping
    // the same method object while the kind stays the same.
    const auto& method = static_cast<const TextureTFMethod&>(*AsPose(pose).GetMethod());
    EXPECT_EQ(64u, method.GetHeight(0));
    // The fourth upload comes round to ring slot 0, whose texture must now be 32 high and not the
    // 64 left by the first round.
    ExpectNear(ReferenceTwoBoneStrip(32, 80), SkinTwoBoneStrip(32, 80, pose), 1e-5f);
    EXPECT_EQ(TFMethod::kTexture, AsPose(pose).GetMethod()->GetKind());
    EXPECT_EQ(32u, method.GetHeight(0));
}

TEST_F(TransformFeedbackSkinningMesaTests, TwoRequestsOfOneLayoutShareOneProgramAndDrawAtTheFlush)
{
    const float origin[3] = {0, 0, 0};
    const Influence2 influence = {{0.5f, 0.5f}, {0, 1}};
    VertexBuffer* source = Buffer(sizeof(origin), origin, 0);
    VertexBuffer* weights = Buffer(sizeof(influence), &influence, 0);
    VertexBuffer* first = Buffer(12, nullptr, 3);
    VertexBuffer* second = Buffer(12, nullptr, 3);
    Matrix4x4f bones[2];
    bones[0].SetTranslate(Vector3f(2, 0, 0));
    bones[1].SetTranslate(Vector3f(0, 2, 0));
    void* poseA = Pose();
    void* poseB = Pose();
    m_Device->UpdateSkinPoseBuffer(poseA, bones, 2);
    // poseA was uploaded before this change, so the differing results below also show that an
    // upload keeps its own copy of the matrices.
    bones[1].SetTranslate(Vector3f(0, 0, 4));
    m_Device->UpdateSkinPoseBuffer(poseB, bones, 2);
    // With false as the last argument the request is only queued.
    m_Device->SkinOnGPU({source, 12}, weights, poseA, first, 1, 2, kTFSkinPositions, false);
    const TransformFeedbackSkinningGLES& skinning = *m_Device->GetTransformFeedbackSkinning();
    EXPECT_EQ(1u, skinning.GetPendingCount());
    // The true here draws the queued request along with this one. Both have the same flags,
    // stride, bones per vertex and bone count, so one program serves them.
    m_Device->SkinOnGPU({source, 12}, weights, poseB, second, 1, 2, kTFSkinPositions, true);
    EXPECT_EQ(1u, skinning.GetProgramCount());
    EXPECT_EQ(0u, skinning.GetPendingCount());
    // Half of each translation: (2, 0, 0) and (0, 2, 0) give (1, 1, 0), while poseB's (0, 0, 4)
    // gives (1, 0, 2).
    ExpectNear({1, 1, 0}, ReadBack(first, 3), 1e-6f);
    ExpectNear({1, 0, 2}, ReadBack(second, 3), 1e-6f);
}

TEST_F(TransformFeedbackSkinningMesaTests, WithoutThePositionFlagOnlyTheNormalsAreRecorded)
{
    // Position then normal; one bone per vertex.
    const float vertex[6] = {5, 5, 5, 1, 0, 0};
    // With one bone per vertex an influence is a bare index without a weight, 4 bytes in all.
    const int32_t bone = 0;
    VertexBuffer* source = Buffer(sizeof(vertex), vertex, 0);
    VertexBuffer* influences = Buffer(sizeof(bone), &bone, 0);
    // Room for a single vector: with positions left out, the normal is captured at offset 0. A
    // recorded position would read (-5, 5, 5) instead.
    VertexBuffer* destination = Buffer(12, nullptr, 3);
    Matrix4x4f rotation;
    // A quarter turn about z: x goes to y.
    rotation.SetBasis(Vector3f(0, 1, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1));
    void* pose = Pose();
    m_Device->UpdateSkinPoseBuffer(pose, &rotation, 1);
    m_Device->SkinOnGPU({source, 24}, influences, pose, destination, 1, 1, kTFSkinNormals, true);
    ExpectNear({0, 1, 0}, ReadBack(destination, 3), 1e-6f);
}

TEST_F(TransformFeedbackSkinningMesaTests, TheProgramKeyIsComputedInSixtyFourBits)
{
    // The arguments sit at bits 0, 16, 19 and 25. 1024 << 25 is 2^35 and 256 << 25 is 2^33; in
    // 32-bit arithmetic both would vanish, and keys differing only in that argument would collide.
    EXPECT_EQ(uint64_t(0x83) + (uint64_t(4) << 16) + (uint64_t(2) << 19) + (uint64_t(1024) << 25),
        TransformFeedbackSkinningGLES::ProgramKey(0x83, 4, 2, 1024));
    EXPECT_GT(TransformFeedbackSkinningGLES::ProgramKey(1, 1, 0, 256), uint64_t(UINT32_MAX));
}

TEST_F(TransformFeedbackSkinningMesaTests, RequestsNamingAFreedBufferAreDroppedAndAFrameEndFlushesTheRest)
{
    const float origin[3] = {0, 0, 0};
    const int32_t bone = 0;
    VertexBuffer* source = Buffer(sizeof(origin), origin, 0);
    VertexBuffer* influences = Buffer(sizeof(bone), &bone, 0);
    VertexBuffer* kept = Buffer(12, nullptr, 3);
    // Made directly on the device, like freedPose below, because the test deletes both itself and
    // TearDown must not delete them again.
    VertexBuffer* freed = m_Device->CreateVertexBuffer();
    m_Device->UpdateBuffer(freed, 3, 0, 12, nullptr, 0);
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(3, 2, 1));
    void* pose = Pose();
    void* freedPose = m_Device->CreateGPUSkinPoseBuffer();
    m_Device->UpdateSkinPoseBuffer(pose, &moved, 1);
    m_Device->UpdateSkinPoseBuffer(freedPose, &moved, 1);
    // Of the three requests, one names only objects that stay alive, one the buffer to be freed
    // and one the pose to be freed, so each deletion has to remove exactly one.
    m_Device->SkinOnGPU({source, 12}, influences, pose, kept, 1, 1, kTFSkinPositions, false);
    m_Device->SkinOnGPU({source, 12}, influences, pose, freed, 1, 1, kTFSkinPositions, false);
    m_Device->SkinOnGPU({source, 12}, influences, freedPose, kept, 1, 1, kTFSkinPositions, false);
    const TransformFeedbackSkinningGLES& skinning = *m_Device->GetTransformFeedbackSkinning();
    EXPECT_EQ(3u, skinning.GetPendingCount());
    m_Device->DeleteBuffer(freed);
    EXPECT_EQ(2u, skinning.GetPendingCount());
    m_Device->DeleteGPUSkinPoseBuffer(freedPose);
    EXPECT_EQ(1u, skinning.GetPendingCount());
    // No request asked for an immediate draw, so the frame end is what draws the survivor and
    // moves the origin to (3, 2, 1).
    m_Device->EndFrame();
    EXPECT_EQ(0u, skinning.GetPendingCount());
    ExpectNear({3, 2, 1}, ReadBack(kept, 3), 1e-6f);

    // Queued again so that the release has a pending request to clear as well as a program.
    m_Device->SkinOnGPU({source, 12}, influences, pose, kept, 1, 1, kTFSkinPositions, false);
    m_Device->ReleaseTransformFeedbackPrograms();
    EXPECT_EQ(0u, skinning.GetPendingCount());
    EXPECT_EQ(0u, skinning.GetProgramCount());
}

TEST_F(TransformFeedbackSkinningMesaTests, AProgramThatCannotLinkPrintsItsMessageAndItsRequestIsDropped)
{
    // A uniform budget Mesa does not have: the array outgrows the vertex stage.
    GetGraphicsCaps().gles.maxVertexUniformComponents = 1 << 22;
    // 4096 bones need 49152 floats, well below the pretended 4194304 components, so the pose takes
    // the array and the failure is left to the shader build.
    const std::vector<Matrix4x4f> bones = Translations(4096);
    void* pose = Pose();
    m_Device->UpdateSkinPoseBuffer(pose, bones.data(), 4096);
    ASSERT_EQ(TFMethod::kUniformArray, AsPose(pose).GetMethod()->GetKind());
    const float origin[3] = {0, 0, 0};
    const int32_t bone = 0;
    VertexBuffer* source = Buffer(sizeof(origin), origin, 0);
    VertexBuffer* influences = Buffer(sizeof(bone), &bone, 0);
    VertexBuffer* destination = Buffer(12, nullptr, 3);
    // Emptied so that the searches below see only what this request prints.
    s_Console.clear();
    SetConsolePrintHook(Capture);
    {
        LogCapture log;
        // Queued with false, yet the message and the zero counts are expected straight after: the
        // program is built when the request is made, not at the flush.
        m_Device->SkinOnGPU({source, 12}, influences, pose, destination, 1, 1, kTFSkinPositions, false);
    }
    SetConsolePrintHook(nullptr);
    // Either message will do, since a driver may reject the oversized array while compiling or
    // only when linking.
    const bool compile = s_Console.find("ERROR: Unable to compile Transform Feedback vertex shader!\n") != std::string::npos;
    const bool link = s_Console.find("ERROR: Unable to link Transform Feedback shader!\n") != std::string::npos;
    EXPECT_TRUE(compile || link) << s_Console;
    EXPECT_EQ(0u, m_Device->GetTransformFeedbackSkinning()->GetPendingCount());
    EXPECT_EQ(0u, m_Device->GetTransformFeedbackSkinning()->GetProgramCount());
}

TEST_F(TransformFeedbackSkinningMesaTests, WithoutTransformFeedbackNoPoseBufferIsMade)
{
    // Switched off only here, because SetUp insists on the capability.
    GetGraphicsCaps().hasTransformFeedback = false;
    EXPECT_EQ(nullptr, m_Device->CreateGPUSkinPoseBuffer());
    // Deletion has to accept the null that creation has just returned.
    m_Device->DeleteGPUSkinPoseBuffer(nullptr);
}
} // namespace

// The CPU kernels and the GPU programs skin the same seeded vertices (1, 2 and
// 4 bones of rotation and translation, unit normals and tangents, weights
// summing to 1) to within 1e-5. The GPU program renormalises normals and
// tangents, the CPU kernels do not: a blend of differing rotations shortens
// them, so they are compared after normalising the CPU's.
TEST_F(TransformFeedbackSkinningMesaTests, CPUAndGPUSkinTheSameVerticesToWithin1e5)
{
    const int kVertices = 50;
    const int kBones = 6;
    // A fixed seed repeats the engine's sequence, but the standard leaves the distribution's
    // algorithm and the order of calls within an argument list open, so the vertices can differ
    // between toolchains.
    std::mt19937 random(114);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    std::vector<Matrix4x4f> bones(kBones);
    // Angles are drawn in degrees and scaled to radians. The scale stays at 1 so that a single
    // bone preserves the length of normals, which the one-bone check below counts on.
    for (Matrix4x4f& m : bones)
        m.SetTRS(Vector3f(value(random), value(random), value(random)),
            EulerToQuaternion(Vector3f(angle(random), angle(random), angle(random)) * (3.14159265f / 180.0f)),
            Vector3f(1, 1, 1));
    // Ten floats a vertex: position at 0, normal at 3, tangent at 6 and the tangent's fourth
    // component at 9.
    std::vector<float> vertices(size_t(kVertices) * 10);
    for (int v = 0; v < kVertices; ++v)
    {
        float* vertex = vertices.data() + size_t(v) * 10;
        for (int f = 0; f < 10; ++f)
            vertex[f] = value(random);
        for (float* direction : {vertex + 3, vertex + 6})
        {
            const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
            for (int axis = 0; axis < 3; ++axis)
                direction[axis] /= length;
        }
        // Replaces the random tenth float with an alternating sign, so both signs are compared.
        vertex[9] = v % 2 == 0 ? 1.0f : -1.0f;
    }
    for (int bonesPerVertex : {1, 2, 4})
    {
        SCOPED_TRACE(bonesPerVertex);
        // One bone is a bare index; otherwise each bone adds a 4-byte weight and a 4-byte index,
        // giving 16 bytes for two and 32 for four.
        const int influenceSize = bonesPerVertex == 1 ? 4 : bonesPerVertex * 8;
        std::vector<uint8_t> influences(size_t(influenceSize) * kVertices);
        const float weights[3][4] = {{1.0f}, {0.6f, 0.4f}, {0.4f, 0.3f, 0.2f, 0.1f}};
        // Maps 1, 2 and 4 bones to 0, 1 and 2, the index used for both the weight table and the
        // kernel table.
        const int row = bonesPerVertex == 1 ? 0 : bonesPerVertex == 2 ? 1 : 2;
        for (int v = 0; v < kVertices; ++v)
        {
            uint8_t* record = influences.data() + size_t(v) * size_t(influenceSize);
            for (int k = 0; k < bonesPerVertex; ++k)
            {
                // A bone may come up twice in one vertex; its weights then add up, on the CPU and
                // the GPU alike.
                const int32_t index = int32_t(random() % kBones);
                if (bonesPerVertex == 1)
                {
                    std::memcpy(record, &index, 4);
                }
                else
                {
                    // The weights come first, then the indices: with four bones, bytes 0 to 15 and
                    // 16 to 31.
                    std::memcpy(record + 4 * k, &weights[row][k], 4);
                    std::memcpy(record + 4 * bonesPerVertex + 4 * k, &index, 4);
                }
            }
        }
        std::vector<float> cpu(vertices.size());
        GetActiveVectorKernels().skin[row][kSkinPositionNormalTangent](
            bones.data(), vertices.data(), vertices.data() + vertices.size(), influences.data(), cpu.data());
        for (int v = 0; v < kVertices; ++v)
            for (float* direction : {cpu.data() + size_t(v) * 10 + 3, cpu.data() + size_t(v) * 10 + 6})
            {
                const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
                // A single bone is a pure rotation, so the kernel's output must already have unit
                // length. This is tested before the division below would hide a drift.
                if (bonesPerVertex == 1)
                {
                    EXPECT_NEAR(1.0f, length, 1e-5f);
                }
                for (int axis = 0; axis < 3; ++axis)
                    direction[axis] /= length;
            }

        VertexBuffer* source = Buffer(vertices.size() * 4, vertices.data(), 0);
        VertexBuffer* influenceBuffer = Buffer(influences.size(), influences.data(), 0);
        VertexBuffer* destination = Buffer(vertices.size() * 4, nullptr, 3);
        void* pose = Pose();
        m_Device->UpdateSkinPoseBuffer(pose, bones.data(), kBones);
        // With all three flags the capture has the same ten floats, or 40 bytes, a vertex as the
        // source, so it compares float by float with the CPU output.
        m_Device->SkinOnGPU({source, 40}, influenceBuffer, pose, destination, kVertices, bonesPerVertex,
            kTFSkinPositions | kTFSkinNormals | kTFSkinTangents, true);
        ExpectNear(cpu, ReadBack(destination, vertices.size()), 1e-5f);
    }
}
