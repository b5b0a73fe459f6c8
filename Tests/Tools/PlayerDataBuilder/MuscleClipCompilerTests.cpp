// The clip compiler: described transform curves become the key stream and
// constants the animator samples, with their bindings in curve order; the
// controller importer compiles a controller and names its clips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <string>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animator/kinetra/ClipSampling.h"
#include "Runtime/Animator/kinetra/HumanCurveNames.h"
#include "Runtime/Animator/kinetra/HumanPoseCurves.h"
#include "Runtime/Core/CRC32.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Animation/ClipBindingSet.h"
#include "Tests/Tools/PlayerDataBuilder/ImporterFixture.h"
#include "Tools/PlayerDataBuilder/MuscleClipCompiler.h"

namespace
{
// A flat-tangent key segment as the legacy curves evaluate it.
float Smooth(float v0, float v1, float s)
{
    // s is the position within the segment from 0 to 1, so callers divide the time since the key
    // by the segment's length. Halfway, at s = 0.5, the factor is 0.25 * 2 = 0.5, the middle of
    // the two values.
    return v0 + (v1 - v0) * s * s * (3.0f - 2.0f * s);
}

// Bindings hold a path as the CRC32 of its characters without the terminating zero, and human
// curves are looked up by the same hash of their names.
uint32_t Hash(const char* text)
{
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), text, std::strlen(text)));
}

// Each key is a time followed by the values. The three curves cover different cases: the position
// changes in x and z while y stays 1, the rotation never changes, and the scale's keys begin after
// the clip's start and end before its stop.
const char* const kMoveClip = R"({"name": "Move", "legacy": false, "loop": true,
    "positionCurves": [{"path": "Body", "keys": [[0, 0, 1, 0], [1, 3, 1, 0], [3, 1, 1, 2]]}],
    "rotationCurves": [{"path": "Body", "keys": [[0, 0, 0, 0, 1], [3, 0, 0, 0, 1]]}],
    "scaleCurves": [{"path": "", "keys": [[0.5, 1, 1, 1], [2, 2, 1, 1]]}]})";
}

TEST(MuscleClipCompilerTests, HermiteSegmentsTakeTheirValuesAndSlopesAtBothEnds)
{
    struct Case
    {
        float v0, v1, dt, out0, in1;
        bool stepped;
        StreamKeyCoefficients expected;
    };
    // The coefficients belong to a cubic in seconds since the key, not in a 0 to 1 fraction. In
    // the third row the value falls by 2 over 2 seconds with flat slopes: a = -2 * -2 / 8 = 0.5
    // and b = 3 * -2 / 4 = -1.5. A stepped segment keeps only d, its start value.
    const Case cases[] = {
        {0.0f, 3.0f, 1.0f, 0.0f, 0.0f, false, {-6.0f, 9.0f, 0.0f, 0.0f}},
        {0.0f, 3.0f, 1.0f, 1.0f, 2.0f, false, {-3.0f, 5.0f, 1.0f, 0.0f}},
        {2.0f, 0.0f, 2.0f, 0.0f, 0.0f, false, {0.5f, -1.5f, 0.0f, 2.0f}},
        {2.0f, 5.0f, 1.0f, 0.0f, 0.0f, true, {0.0f, 0.0f, 0.0f, 2.0f}},
    };
    for (const Case& c : cases)
    {
        const StreamKeyCoefficients k = HermiteSegment(c.v0, c.v1, c.dt, c.out0, c.in1, c.stepped);
        EXPECT_FLOAT_EQ(c.expected.a, k.a);
        EXPECT_FLOAT_EQ(c.expected.b, k.b);
        EXPECT_FLOAT_EQ(c.expected.c, k.c);
        EXPECT_FLOAT_EQ(c.expected.d, k.d);
        // A stepped segment holds its first value up to the next key, so it does not reach v1 and
        // the end checks do not apply to it.
        if (!c.stepped)
        {
            const float u = c.dt;
            // Evaluates the cubic and then its derivative at the segment's end. For the second row
            // that is -3 + 5 + 1 + 0 = 3, the next value, and -9 + 10 + 1 = 2, the next key's
            // slope.
            EXPECT_NEAR(c.v1, ((k.a * u + k.b) * u + k.c) * u + k.d, 1e-5f) << "the segment ends on its next key";
            EXPECT_NEAR(c.in1, (3.0f * k.a * u + 2.0f * k.b) * u + k.c, 1e-5f) << "with the next key's slope";
        }
    }
}

class MuscleClipCompilerImportTests : public ImporterFixture
{
protected:
    // Imports the text and returns the object made last, so it relies on the importer adding the
    // clip at the end of m_Made. EXPECT is used because gtest's ASSERT macros return without a
    // value and cannot stand in a function that returns one.
    AnimationClip& ImportClip(const std::string& path, const char* text)
    {
        std::string error;
        const AssetImportSource source = Source(path, text);
        EXPECT_TRUE(FindAssetImporter(path)->import(source, error)) << error;
        return *static_cast<AnimationClip*>(m_Made.back());
    }
};

TEST_F(MuscleClipCompilerImportTests, ADescribedClipSamplesAsItsCurvesWithStreamedBindingsFirst)
{
    AnimationClip& clip = ImportClip("Animations/Move.anim.json", kMoveClip);
    const ClipMuscleConstant* runtime = clip.GetRuntimeClip();
    ASSERT_NE(nullptr, runtime);
    const char* reason = nullptr;
    ASSERT_TRUE(kinetra::ValidateClip(*runtime, &reason)) << reason;
    EXPECT_FLOAT_EQ(0.0f, runtime->m_StartTime);
    // The clip spans the keys of all its curves: 0 and 3 come from the position and rotation,
    // although the scale runs only from 0.5 to 2.
    EXPECT_FLOAT_EQ(3.0f, runtime->m_StopTime);
    EXPECT_TRUE(runtime->m_LoopTime);
    // The clip has no muscle curves, so no human slot may point at a curve.
    for (int32_t slot : runtime->m_IndexArray)
        EXPECT_EQ(-1, slot);

    // The position and the scale change, the rotation holds: 3 + 3 stream
    // curves, then 4 constants.
    const dynamic_array<GenericBinding>& bindings = clip.GetBindingConstant().genericBindings;
    // Bindings are ordered by how their curves are stored, not by the kind of transform value:
    // position and scale are streamed and come first, the constant rotation comes last. The
    // attribute numbers checked below are 1 for position, 3 for scale and 2 for rotation.
    ASSERT_EQ(3u, bindings.size());
    EXPECT_EQ(Hash("Body"), bindings[0].path);
    EXPECT_EQ(1u, bindings[0].attribute);
    EXPECT_EQ(0u, bindings[1].path);
    EXPECT_EQ(3u, bindings[1].attribute);
    EXPECT_EQ(Hash("Body"), bindings[2].path);
    EXPECT_EQ(2u, bindings[2].attribute);
    for (const GenericBinding& binding : bindings)
        EXPECT_EQ(kTransformClassID, binding.classID);
    const Clip& curves = *runtime->m_Clip.Get();
    ASSERT_EQ(6u, curves.m_StreamedClip.curveCount);
    ASSERT_EQ(4u, curves.m_ConstantClip.data.size());
    ASSERT_EQ(10u, runtime->m_ValueArrayDelta.size());
    // Value 0 is the position's x, which is 1 at the last key. Value 3 is the scale's x, whose
    // last key at 2 seconds is held until the stop time of 3.
    EXPECT_FLOAT_EQ(1.0f, runtime->m_ValueArrayDelta[0].m_Stop);
    EXPECT_FLOAT_EQ(2.0f, runtime->m_ValueArrayDelta[3].m_Stop);

    kinetra::memory::KinetraAllocator heap(kMemAnimation);
    // The memory and the output are passed to every sample below, and both are given back to the
    // heap they came from, so the heap has to outlive them.
    kinetra::ClipMemory* memory = kinetra::CreateClipMemory(curves, curves.GetCurveCount(), heap);
    kinetra::ClipOutput* output = kinetra::CreateClipOutput(curves, heap);
    // The last time goes back from 3.0 to 0.1 with the same memory, so the sampler must also find
    // earlier keys again after having reached the end.
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f, 1.75f, 2.5f, 3.0f, 0.1f})
    {
        kinetra::SampleClip(curves, t, *memory, *output);
        // The expected curve is rebuilt from the keys, with each segment scaled to 0 to 1. At t =
        // 1.75 the second segment stands at 0.75 / 2 = 0.375, and x is 3 - 2 * 0.316 = 2.367.
        const float x = t <= 1.0f ? Smooth(0.0f, 3.0f, t) : Smooth(3.0f, 1.0f, (t - 1.0f) / 2.0f);
        const float z = t <= 1.0f ? 0.0f : Smooth(0.0f, 2.0f, (t - 1.0f) / 2.0f);
        // The first value is held up to 0.5 and the last from 2.0 on. Between them the ramp lasts
        // 1.5 seconds: at t = 1 a third of it is done and the scale is about 1.259.
        const float scale = t <= 0.5f ? 1.0f : t >= 2.0f ? 2.0f : Smooth(1.0f, 2.0f, (t - 0.5f) / 1.5f);
        EXPECT_NEAR(x, output->values[0], 1e-5f) << "t " << t;
        EXPECT_NEAR(1.0f, output->values[1], 1e-6f) << "t " << t;
        EXPECT_NEAR(z, output->values[2], 1e-5f) << "t " << t;
        EXPECT_NEAR(scale, output->values[3], 1e-5f) << "t " << t << ": held before its first key";
        // The six streamed values take indices 0 to 5 and the constant rotation 6 to 9, so w is
        // the last value.
        EXPECT_FLOAT_EQ(1.0f, output->values[9]) << "the rotation's w";
    }
    kinetra::DestroyClipOutput(output, heap);
    kinetra::DestroyClipMemory(memory, heap);
}

TEST_F(MuscleClipCompilerImportTests, MuscleCurvesFillTheHumanSlotsAndTheBodysStartPlacement)
{
    // The body rises at one speed (its slopes), a muscle eases from 0 to 1,
    // a goal holds: streamed curves first, so the goal's constant is third.
    AnimationClip& clip = ImportClip("Animations/Stride.anim.json", R"({"name": "Stride", "legacy": false,
        "muscleCurves": [{"name": "RootT.y", "keys": [[0, 1, 0.5, 0.5], [2, 2, 0.5, 0.5]]},
                         {"name": "LeftFootT.x", "keys": [[0, -0.1], [2, -0.1]]},
                         {"name": "Left Upper Leg Front-Back", "keys": [[0, 0], [1, 1]]}]})");
    const ClipMuscleConstant* runtime = clip.GetRuntimeClip();
    ASSERT_NE(nullptr, runtime);
    const char* reason = nullptr;
    ASSERT_TRUE(kinetra::ValidateClip(*runtime, &reason)) << reason;
    EXPECT_TRUE(clip.HasHumanoidCurves());
    const int rootY = HumanCurveIndexFromHash(Hash("RootT.y"));
    const int goalX = HumanCurveIndexFromHash(Hash("LeftFootT.x"));
    const int muscle = HumanCurveIndexFromHash(Hash("Left Upper Leg Front-Back"));
    ASSERT_GE(rootY, 0);
    // Each human slot holds the index of its curve, or -1 when the clip does not drive it. The
    // goal is described second but never changes, so it moves behind the two streamed curves and
    // gets index 2.
    for (int slot = 0; slot < ClipMuscleConstant::kHumanCurveSlotCount; ++slot)
        EXPECT_EQ(slot == rootY ? 0 : slot == muscle ? 1 : slot == goalX ? 2 : -1, runtime->m_IndexArray[slot]) << slot;
    const dynamic_array<GenericBinding>& bindings = clip.GetBindingConstant().genericBindings;
    ASSERT_EQ(3u, bindings.size());
    // A muscle binding's attribute is the index of the human curve itself, not a hash of its name.
    EXPECT_EQ((uint32_t)rootY, bindings[0].attribute);
    EXPECT_EQ((uint32_t)muscle, bindings[1].attribute);
    EXPECT_EQ((uint32_t)goalX, bindings[2].attribute);
    for (const GenericBinding& binding : bindings)
    {
        EXPECT_EQ(95, binding.classID) << "an Animator binding";
        EXPECT_EQ(8, binding.customType) << "of the humanoid muscle type";
        // Every one of these bindings is one value wide, so the binding's position is also the
        // index of its sampled value. A transform binding takes three or four.
        EXPECT_EQ(1u, GetBindingCurveWidth(binding));
    }
    EXPECT_FLOAT_EQ(1.0f, runtime->m_StartX.t.y) << "the body's start placement";
    EXPECT_FLOAT_EQ(-0.1f, runtime->m_LeftFootStartX.t.x);
    // The body's height goes from 1 at the start to 2 at the stop.
    EXPECT_NEAR(1.0f, runtime->m_DeltaPose.m_RootX.t.y, 1e-6f) << "the start-to-stop change";
    // The muscle array begins at the first muscle, so the slot number is reduced by
    // kMuscleCurveSlot. The change is 1 because the muscle's last key, at 1 second, is held until
    // the stop at 2.
    EXPECT_NEAR(1.0f, runtime->m_DeltaPose.m_DoFArray[muscle - kinetra::kMuscleCurveSlot], 1e-6f);
    // A rise of 1 over the clip's 2 seconds gives 0.5 per second.
    EXPECT_NEAR(0.5f, runtime->m_AverageSpeed.y, 1e-6f);

    const Clip& curves = *runtime->m_Clip.Get();
    ASSERT_EQ(2u, curves.m_StreamedClip.curveCount);
    kinetra::memory::KinetraAllocator heap(kMemAnimation);
    kinetra::ClipMemory* memory = kinetra::CreateClipMemory(curves, curves.GetCurveCount(), heap);
    kinetra::ClipOutput* output = kinetra::CreateClipOutput(curves, heap);
    for (float t : {0.0f, 0.5f, 1.0f, 1.5f, 2.0f})
    {
        kinetra::SampleClip(curves, t, *memory, *output);
        // Both slopes equal the straight rise (2 - 1) / 2, so the cubic becomes a line; at t = 1.5
        // the height is 1.75.
        EXPECT_NEAR(1.0f + 0.5f * t, output->values[0], 1e-5f) << "t " << t << ": slopes of 0.5 make a line";
        EXPECT_NEAR(t <= 1.0f ? Smooth(0.0f, 1.0f, t) : 1.0f, output->values[1], 1e-5f) << "t " << t;
        EXPECT_FLOAT_EQ(-0.1f, output->values[2]);
    }
    kinetra::DestroyClipOutput(output, heap);
    kinetra::DestroyClipMemory(memory, heap);
}

TEST(MuscleClipCompilerTests, MuscleCurvesAreRefusedWhereTheyCannotPlay)
{
    // These descriptions are refused while being parsed, before any clip is made. The first does
    // not say "legacy": false and so counts as a legacy clip, which takes no muscle curves. The
    // second fails on its name although it has no keys. The third has a key of three numbers,
    // where two or four are allowed.
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"({"name": "C", "muscleCurves": []})", "\"muscleCurves\": muscle curves are for animators' clips"},
        {R"({"name": "C", "legacy": false, "muscleCurves": [{"name": "Tail Wag", "keys": []}]})",
            "\"muscleCurves.name\": a curve names a human curve"},
        {R"({"name": "C", "legacy": false, "muscleCurves": [{"name": "RootT.x", "keys": [[0, 1, 2]]}]})",
            "\"muscleCurves.keys\": a key is [time, value] or [time, value, in slope, out slope]"},
    };
    for (const auto& c : cases)
    {
        AnimationClipDescription clip;
        std::string error;
        EXPECT_FALSE(ParseAnimationClipJson(c.text, "", clip, error)) << c.text;
        EXPECT_NE(std::string::npos, error.find(c.expected)) << error;
    }
}

TEST_F(MuscleClipCompilerImportTests, LegacyClipsGetNoRuntimeClip)
{
    // The text leaves out "legacy", and the clip is then a legacy one: its curves are not
    // compiled, so there is neither a runtime clip nor a binding.
    AnimationClip& clip = ImportClip("Animations/Old.anim.json",
        R"({"name": "Old", "positionCurves": [{"path": "", "keys": [[0, 0, 0, 0], [1, 1, 0, 0]]}]})");
    EXPECT_EQ(nullptr, clip.GetRuntimeClip());
    EXPECT_TRUE(clip.GetBindingConstant().genericBindings.empty());
}

TEST_F(MuscleClipCompilerImportTests, AControllerIsCompiledWithTheClipsNamedBesideIt)
{
    // The state's "clip" is an index into "clips", and a clip's file name is resolved against the
    // controller's own folder: Move.anim.json is asked for as Animations/Move.anim.json.
    AssetImportSource source = Source("Animations/Mover.controller.json", R"({"name": "Mover",
        "clips": ["Move.anim.json"], "parameters": [],
        "layers": [{"name": "Base", "states": [{"name": "Go", "clip": 0}]}]})");
    std::vector<std::string> asked;
    // Stands in for the builder's asset lookup: it imports the clip at the moment the controller
    // asks for it and records the path. The controller is made before it asks, so it is at the
    // front of m_Made and the clip at the back.
    source.findAsset = [&](const std::string& path, Object*& found, std::string& error) {
        asked.push_back(path);
        found = &ImportClip(path, kMoveClip);
        error.clear();
        return true;
    };
    std::string error;
    ASSERT_TRUE(FindAssetImporter(source.path)->import(source, error)) << error;
    auto* controller = dynamic_cast<RuntimeAnimatorController*>(m_Made.front());
    ASSERT_NE(nullptr, controller);
    EXPECT_STREQ("Mover", controller->GetName());
    ASSERT_NE(nullptr, controller->GetControllerConstant());
    EXPECT_EQ(1u, controller->GetControllerConstant()->m_Layers.m_Count);
    ASSERT_EQ(std::vector<std::string>{"Animations/Move.anim.json"}, asked);
    ASSERT_EQ(1u, controller->GetClipReferences().size());
    // Has to be checked before the copy below is added to m_Made, since back() would then be the
    // copy and no longer the clip.
    EXPECT_EQ(m_Made.back(), controller->GetClipReferences()[0].Dereference());

    // Stored and read back, it keeps its constant and clips; the clip binding
    // set of its clips is built on first use.
    const std::vector<uint8_t> bytes = [&] {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        WriteObjectToVector(*controller, buffer, 0);
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }();
    auto* copy = static_cast<RuntimeAnimatorController*>(
        CreateObjectFromClassID(RuntimeAnimatorController::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    m_Made.push_back(copy);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // The reader works on this buffer, so the buffer is declared first and has to live until
    // reading has ended.
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader reader(buffer);
    StreamedReader stream(0, kMemTempAlloc);
    stream.GetCachedReader().InitRead(reader, 0, bytes.size());
    copy->VirtualRedirectTransfer(stream);
    stream.GetCachedReader().End();
    // Called once the transfer has filled the copy and the reader has ended, the order of a normal
    // load; the checks below look at the object after that step.
    copy->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(nullptr, copy->GetControllerConstant());
    EXPECT_EQ(1u, copy->GetControllerConstant()->m_Layers.m_Count);
    // Asked for before the animation set is looked at, because the set is built on first use.
    ASSERT_NE(nullptr, copy->GetAnimationSetBindings());
    EXPECT_EQ(1u, copy->GetAnimationSet()->m_ClipCount);
    EXPECT_EQ(3u, copy->GetAnimationSetBindings()->transformCount) << "the position and rotation of Body, the root's scale";
}
