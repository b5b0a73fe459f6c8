/*
 * Checks animation clips as stored objects: their exact byte layout, reading them back through the
 * plain stream, the type tree and the byte-swapping reader, and what loading makes of old, damaged
 * or oversized data. It also covers the values derived from a clip, such as its time range, event
 * order, humanoid state and binding set, and the messages sent to its users. The usual path is to
 * fill a clip, write it to bytes, sometimes patch the bytes or the tree's version, and read the
 * result into a fresh clip. Byte offsets used for patching follow from the layout of a default
 * clip, which the first test pins down. Recorded messages and callbacks live in static lists that
 * a test empties before it counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipBindingSet.h"
#include "Runtime/Animator/kinetra/ControllerMemory.h"
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"
#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/TextAsset.h"
#include "Tests/Runtime/Animation/AnimationTransferSupport.h"
#include "Tests/Runtime/Objects/ObjectsStartup.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

namespace
{
// Text assets stand in for the users of a clip: they record the motion
// messages they are sent.
std::vector<std::pair<void*, int>>& UserMessages()
{
    // One list for the whole run, created on first use. It keeps growing until a test clears it.
    static std::vector<std::pair<void*, int>> messages;
    return messages;
}

void RecordUserMessage(void* receiver, int messageID, MessageData&)
{
    UserMessages().push_back({receiver, messageID});
}

// Handlers belong to a class ID, so each text asset in the run records the two motion messages
// once this has been called.
void RegisterClipUserHandlers()
{
    MessageRegistry::RegisterMessageCallback(TextAsset::kClassID, kDidModifyMotion, RecordUserMessage, 0);
    MessageRegistry::RegisterMessageCallback(TextAsset::kClassID, kDidDeleteMotion, RecordUserMessage, 0);
}

// Runs during static initialisation so that the environment is known before the tests start. The
// test framework takes ownership of the object.
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new ObjectsStartup(&RegisterClipUserHandlers));

// Owns one clip for a scope. It must not be copied, since both copies would delete the same clip.
// The constructor does not call AwakeFromLoad; tests that need the state it computes call it
// themselves.
struct ClipHandle
{
    AnimationClip* clip;
    ClipHandle()
        : clip(static_cast<AnimationClip*>(CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault)))
    {
    }
    ~ClipHandle() { DeleteObject(clip); }
    AnimationClip* operator->() const { return clip; }
};

// CompleteWriting has to come before the copy, because the cached writer may still hold the last
// bytes. Writing is not free of side effects: a clip without a muscle clip gets a default one.
std::vector<uint8_t> WriteClip(AnimationClip& clip, TransferInstructionFlags flags = 0)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer(flags);
    writer.GetCachedWriter().InitWrite(sink);
    clip.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// Returns the position where reading ended. Comparing it with the number of bytes shows whether
// reader and writer agree on the layout. The flags must be those used for writing, since they can
// leave fields out.
uint64_t StreamClip(const std::vector<uint8_t>& bytes, AnimationClip& clip, TransferInstructionFlags flags = 0)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    StreamedReader reader(flags, kMemAnimation);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    clip.VirtualRedirectTransfer(reader);
    return reader.GetCachedReader().End();
}

// Runs the clip's own transfer function with a generator, so the tree describes the same fields in
// the same order as the written bytes. Tests may then lower the version in the root node to make
// current bytes pass for older data.
void TreeOfClip(AnimationClip& clip, TypeTree& tree)
{
    tree.Reset();
    TypeTreeGenerator generator(tree, 0, &clip, sizeof(AnimationClip));
    clip.VirtualRedirectTransfer(generator);
}

// Reads the way data of another version is read, with the layout taken from the tree instead of
// the code. Conversions that depend on the version, and the building of generic bindings, are
// reached through this path.
void ReadClipWithTree(const TypeTree& tree, const std::vector<uint8_t>& bytes, AnimationClip& clip)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    TypeTreeReader reader;
    reader.SetupRead(TypeTreeIterator(tree), 0, bytes.size(), 0, kMemAnimation).InitRead(source, 0, bytes.size());
    clip.VirtualRedirectTransfer(reader);
}

// Copies bytes because the offset need not be aligned for T. T must be trivially copyable and the
// offset must leave sizeof(T) bytes, which is not checked.
template<class T>
T ReadAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value;
    memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The two numbers are key times, not values. The values are fixed at 0 for the first key and 1 for
// the second.
FloatCurve MakeFloatCurve(const char* attribute, int classID, float from, float to)
{
    FloatCurve curve;
    curve.attribute = attribute;
    curve.classID = classID;
    const Keyframe keys[2] = {Keyframe(from, 0.0f), Keyframe(to, 1.0f)};
    curve.curve.Assign(keys, keys + 2);
    return curve;
}

AnimationEvent MakeEvent(float time, const char* function)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = function;
    return event;
}

// The numbers are key times here too. The second rotation has unit length, 0.36 + 0.64 = 1, so
// normalising does not disturb comparisons.
QuaternionCurve MakeRotationCurve(float from, float to)
{
    QuaternionCurve curve;
    curve.path = "Body/Arm";
    const KeyframeTpl<Quaternionf> keys[2] = {
        KeyframeTpl<Quaternionf>(from, Quaternionf::identity()), KeyframeTpl<Quaternionf>(to, Quaternionf(0, 0.6f, 0, 0.8f))};
    curve.curve.Assign(keys, keys + 2);
    return curve;
}
}

TEST(AnimationClipTests, ADefaultClipStreamsToItsKnownBytes)
{
    ClipHandle clip;
    const std::vector<uint8_t> bytes = WriteClip(*clip.clip);
    // The other tests patch bytes at fixed places, so a change of this size means their offsets
    // need checking too. The muscle clip's memory size is at byte 68 and its data starts at 72.
    ASSERT_EQ(1960u, bytes.size());
    EXPECT_EQ(0, bytes[4]);
    EXPECT_EQ(0, bytes[5]);
    EXPECT_EQ(1, bytes[6]);
    // Little-endian 0x42700000, which is 60.0 as a float.
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00, 0x70, 0x42}), std::vector<uint8_t>(bytes.begin() + 36, bytes.begin() + 40));
    EXPECT_EQ(0u, ReadAt<uint32_t>(bytes, 68));
    EXPECT_EQ(1.0f, ReadAt<float>(bytes, 72 + 1212));
    EXPECT_EQ(155u, ReadAt<uint32_t>(bytes, 72 + 1232));
    // A written clip keeps the default muscle clip it wrote, but no runtime clip.
    EXPECT_NE(nullptr, clip->GetMuscleClip());
    EXPECT_EQ(nullptr, clip->GetRuntimeClip());
    EXPECT_EQ(1.0f, clip->GetMuscleClipDuration());
}

TEST(AnimationClipTests, AnEventStreamsToFortyBytes)
{
    AnimationEvent event = MakeEvent(0.5f, "Hit");
    const std::vector<uint8_t> bytes = WriteBytes(event);
    // 0.5 as a float, the length 3, then "Hit" with one zero byte to pad it to four: 12 bytes. The
    // remaining 28 bytes are zero for the fields left at their defaults.
    std::vector<uint8_t> expected = {0x00, 0x00, 0x00, 0x3F, 0x03, 0x00, 0x00, 0x00, 0x48, 0x69, 0x74, 0x00};
    expected.resize(40, 0);
    EXPECT_EQ(expected, bytes);
}

TEST(AnimationClipTests, CurvesAndEventsRoundTripThroughTheStreamAndTheTypeTree)
{
    ClipHandle source;
    source->SetLegacy(true);
    source->SetSampleRate(30.0f);
    source->SetWrapMode(2);
    source->GetRotationCurves().push_back(MakeRotationCurve(0.0f, 1.0f));
    Vector3Curve position;
    position.path = "Body";
    const KeyframeTpl<Vector3f> keys[1] = {KeyframeTpl<Vector3f>(0.25f, Vector3f(1, 2, 3))};
    position.curve.Assign(keys, keys + 1);
    source->GetPositionCurves().push_back(std::move(position));
    source->GetFloatCurves().push_back(MakeFloatCurve("m_Alpha", 114, 0.0f, 2.0f));
    PPtrCurve references;
    references.attribute = "m_Sprite";
    references.curve.push_back({0.0f, PPtr<Object>::FromInstanceID(0)});
    source->GetPPtrCurves().push_back(references);
    source->GetEvents().push_back(MakeEvent(0.5f, "Hit"));
    const std::vector<uint8_t> bytes = WriteClip(*source.clip);

    ClipHandle streamed;
    EXPECT_EQ(bytes.size(), StreamClip(bytes, *streamed.clip));
    TypeTree tree;
    // The same bytes are read a second time through the tree, so both readers are held to the same
    // expectations in the loop below.
    TreeOfClip(*source.clip, tree);
    ClipHandle typed;
    ReadClipWithTree(tree, bytes, *typed.clip);
    for (AnimationClip* back : {streamed.clip, typed.clip})
    {
        EXPECT_TRUE(back->IsLegacy());
        EXPECT_EQ(30.0f, back->GetSampleRate());
        EXPECT_EQ(2, back->GetWrapMode());
        ASSERT_EQ(1u, back->GetRotationCurves().size());
        EXPECT_EQ("Body/Arm", back->GetRotationCurves()[0].path);
        ASSERT_EQ(2, back->GetRotationCurves()[0].curve.GetKeyCount());
        EXPECT_EQ(0.8f, back->GetRotationCurves()[0].curve.GetKey(1).value.w);
        ASSERT_EQ(1u, back->GetPositionCurves().size());
        EXPECT_EQ(Vector3f(1, 2, 3), back->GetPositionCurves()[0].curve.GetKey(0).value);
        ASSERT_EQ(1u, back->GetFloatCurves().size());
        EXPECT_EQ("m_Alpha", back->GetFloatCurves()[0].attribute);
        EXPECT_EQ(114, back->GetFloatCurves()[0].classID);
        EXPECT_EQ(2.0f, back->GetFloatCurves()[0].curve.GetKey(1).time);
        ASSERT_EQ(1u, back->GetPPtrCurves().size());
        EXPECT_EQ("m_Sprite", back->GetPPtrCurves()[0].attribute);
        ASSERT_EQ(1u, back->GetEvents().size());
        EXPECT_EQ("Hit", back->GetEvents()[0].functionName);
        // Writing the copy again and comparing all bytes catches differences in fields that have
        // no check of their own.
        EXPECT_EQ(bytes, WriteClip(*back));
    }
}

TEST(AnimationClipTests, CompressedRotationCurvesRoundTripUnlessTheOptionLeavesThemOut)
{
    ClipHandle source;
    source->SetCompressed(true);
    source->GetRotationCurves().push_back(MakeRotationCurve(0.0f, 0.5f));
    const std::vector<uint8_t> bytes = WriteClip(*source.clip);
    ClipHandle back;
    StreamClip(bytes, *back.clip);
    ASSERT_EQ(1u, back->GetRotationCurves().size());
    ASSERT_EQ(2, back->GetRotationCurves()[0].curve.GetKeyCount());
    EXPECT_EQ(0.5f, back->GetRotationCurves()[0].curve.GetKey(1).time);
    // Compression loses precision in the rotation, hence the tolerance, while the key time of 0.5
    // comes back exactly.
    EXPECT_NEAR(0.6f, back->GetRotationCurves()[0].curve.GetKey(1).value.y, 0.004f);

    const std::vector<uint8_t> without = WriteClip(*source.clip, kDontTransferCompressedRotationCurves);
    EXPECT_LT(without.size(), bytes.size());
    ClipHandle left;
    // The reader needs the same flag. Without it, it would look for compressed curves in bytes
    // that do not hold them.
    StreamClip(without, *left.clip, kDontTransferCompressedRotationCurves);
    EXPECT_TRUE(left->GetRotationCurves().empty());
}

TEST(AnimationClipTests, CompressingNegativeTimesLogsOncePerCompression)
{
    ClipHandle source;
    source->SetName("Swing");
    source->SetCompressed(true);
    // Two curves with negative keys but one message, so the warning belongs to the pass over the
    // clip and not to each curve. Each further write compresses again and logs again.
    source->GetRotationCurves().push_back(MakeRotationCurve(-0.5f, 0.5f));
    source->GetRotationCurves().push_back(MakeRotationCurve(-0.25f, 0.5f));
    LogCapture log;
    const std::vector<uint8_t> bytes = WriteClip(*source.clip);
    EXPECT_EQ(1u, log.CountContaining("Animation Clip Swing contains negative time keys."));
    WriteClip(*source.clip);
    EXPECT_EQ(2u, log.CountContaining("Animation Clip Swing contains negative time keys."));
    ClipHandle back;
    StreamClip(bytes, *back.clip);
    // The curve is shifted to begin at 0: its keys at -0.5 and 0.5 come back as 0 and 1, with the
    // distance of one second kept.
    EXPECT_EQ(0.0f, back->GetRotationCurves()[0].curve.GetKey(0).time);
    EXPECT_EQ(1.0f, back->GetRotationCurves()[0].curve.GetKey(1).time);
}

TEST(AnimationClipTests, TimeRangesCoverKeysReferencesAndEvents)
{
    {
        ClipHandle clip;
        // Before AwakeFromLoad the range is still the initial 0 to 0. Awaking a clip without any
        // curves gives it a range of 0 to 1, so its length is not zero.
        EXPECT_EQ(std::make_pair(0.0f, 0.0f), clip->GetCurveTimeRange());
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(std::make_pair(0.0f, 1.0f), clip->GetCurveTimeRange());
        clip->SetLegacy(true);
        EXPECT_EQ(1.0f, clip->GetLength());
    }
    {
        ClipHandle clip;
        clip->SetSampleRate(30.0f);
        PPtrCurve references;
        references.curve.push_back({0.0f, PPtr<Object>()});
        references.curve.push_back({1.0f, PPtr<Object>()});
        clip->GetPPtrCurves().push_back(references);
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(0.0f, clip->GetCurveTimeRange().first);
        // The last reference is held for one more frame. With keys at 0 and 1 and 30 samples per
        // second the end is 1 + 1/30, about 1.0333.
        EXPECT_FLOAT_EQ(1.0333333f, clip->GetCurveTimeRange().second);
    }
    {
        ClipHandle clip;
        clip->SetLegacy(true);
        clip->GetFloatCurves().push_back(MakeFloatCurve("m_Alpha", 114, 0.5f, 2.0f));
        clip->GetEvents().push_back(MakeEvent(3.0f, "End"));
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        // The start comes from the first key at 0.5 and the end from the event at 3, which lies
        // beyond the last key at 2. The length is that end time, 3, not the 2.5 between start and
        // end.
        EXPECT_EQ(std::make_pair(0.5f, 3.0f), clip->GetCurveTimeRange());
        EXPECT_EQ(3.0f, clip->GetLength());
        // Cached until the next AwakeFromLoad.
        clip->GetEvents().push_back(MakeEvent(5.0f, "Later"));
        EXPECT_EQ(3.0f, clip->GetLength());
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(5.0f, clip->GetLength());
    }
}

TEST(AnimationClipTests, EventsStoredOutOfOrderAreSortedByTime)
{
    ClipHandle source;
    source->GetEvents().push_back(MakeEvent(0.8f, "Late"));
    source->GetEvents().push_back(MakeEvent(0.2f, "Early"));
    // Shares its time with "Late" and must stay behind it, so events of equal time keep their
    // stored order.
    source->GetEvents().push_back(MakeEvent(0.8f, "LateToo"));
    const std::vector<uint8_t> bytes = WriteClip(*source.clip);
    ClipHandle back;
    StreamClip(bytes, *back.clip);
    ASSERT_EQ(3u, back->GetEvents().size());
    EXPECT_EQ("Early", back->GetEvents()[0].functionName);
    EXPECT_EQ("Late", back->GetEvents()[1].functionName);
    EXPECT_EQ("LateToo", back->GetEvents()[2].functionName);
}

TEST(AnimationClipTests, AHugeMuscleClipSizeReservesNoMoreThanTheDataCanHold)
{
    ClipHandle source;
    std::vector<uint8_t> bytes = WriteClip(*source.clip);
    const uint32_t huge = 0xFFFFFFFFu;
    // Overwrites the stored size of the muscle clip's memory, leaving the data itself intact.
    memcpy(bytes.data() + 68, &huge, 4);
    LogCapture log;
    BaseAllocator* animation = GetMemoryManager().GetAllocator(kMemAnimation);
    ASSERT_NE(nullptr, animation);
    // The peak never goes down, so it has to be taken before the read. The read may then raise it
    // by less than 1 MiB, which a reservation of the claimed 4 GiB would far exceed.
    const size_t before = animation->GetPeakAllocatedMemorySize();
    ClipHandle back;
    StreamClip(bytes, *back.clip);
    EXPECT_EQ(1u, log.CountContaining("more than its data can hold"));
    EXPECT_LT(animation->GetPeakAllocatedMemorySize(), before + (1u << 20));
    // The claimed size is cut down rather than the clip being refused, so the runtime clip and the
    // length are still there.
    ASSERT_NE(nullptr, back->GetRuntimeClip());
    EXPECT_EQ(1.0f, back->GetLength());
}

TEST(AnimationClipTests, OldDataWithoutAnAnimationTypeIsLegacy)
{
    ClipHandle source;
    const std::vector<uint8_t> bytes = WriteClip(*source.clip);
    TypeTree tree;
    TreeOfClip(*source.clip, tree);
    ASSERT_EQ(6, tree.Nodes()[0].m_Version);
    ClipHandle current;
    ReadClipWithTree(tree, bytes, *current.clip);
    EXPECT_FALSE(current->IsLegacy());
    // Only the version in the tree changes; the bytes are the same. This shows that the version
    // alone decides that older data is legacy.
    tree.Nodes()[0].m_Version = 5;
    ClipHandle old;
    ReadClipWithTree(tree, bytes, *old.clip);
    EXPECT_TRUE(old->IsLegacy());
}

TEST(AnimationClipTests, VersionFourRenamesMotionCurvesUnlessTheClipIsHumanoid)
{
    struct Case
    {
        int version;
        bool withMuscle;
        const char* expected;
    };
    // Renaming needs both an old version and a clip without muscle curves. Version 4 alone turns
    // "MotionT.x" into "RootT.x"; version 6, or version 4 with a muscle curve present, leaves the
    // name as it is.
    const Case cases[] = {{4, false, "RootT.x"}, {6, false, "MotionT.x"}, {4, true, "MotionT.x"}};
    for (const Case& c : cases)
    {
        ClipHandle source;
        source->GetFloatCurves().push_back(MakeFloatCurve("MotionT.x", 95, 0.0f, 1.0f));
        source->GetFloatCurves().push_back(MakeFloatCurve("MotionQ.w", 95, 0.0f, 1.0f));
        if (c.withMuscle)
            source->GetFloatCurves().push_back(MakeFloatCurve("Spine Front-Back", 95, 0.0f, 1.0f));
        const std::vector<uint8_t> bytes = WriteClip(*source.clip);
        TypeTree tree;
        TreeOfClip(*source.clip, tree);
        tree.Nodes()[0].m_Version = (int16_t)c.version;
        ClipHandle back;
        ReadClipWithTree(tree, bytes, *back.clip);
        ASSERT_GE(back->GetFloatCurves().size(), 2u);
        EXPECT_EQ(c.expected, back->GetFloatCurves()[0].attribute) << c.version << c.withMuscle;
        // Derives the second name from the first: both curves are renamed or neither is.
        EXPECT_EQ(EngineString(c.expected).substr(0, 4) == "Root" ? "RootQ.w" : "MotionQ.w",
            back->GetFloatCurves()[1].attribute);
    }
}

namespace
{
// A default clip's stored form with `constant` as its muscle clip (4096 bytes
// reserved).
std::vector<uint8_t> ClipBytesWithMuscleClip(ClipMuscleConstant& constant, kinetra::memory::ChainedAllocator& chain)
{
    // The constant is streamed on its own first, to be spliced into a default clip's bytes
    // afterwards.
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer;
    writer.SetAllocator(&chain);
    writer.GetCachedWriter().InitWrite(sink);
    constant.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();

    ClipHandle source;
    std::vector<uint8_t> bytes = WriteClip(*source.clip);
    // This is memory for the loaded clip, not the number of bytes that follow, so it need not
    // match the buffer's length. It must be large enough for the constants the tests build.
    const uint32_t size = 4096;
    memcpy(bytes.data() + 68, &size, 4);
    // A default clip has 1876 bytes of muscle clip data from byte 72 on. Removing them leaves 72
    // bytes in front and 1960 - 72 - 1876 = 12 behind, and the new data goes between the two.
    bytes.erase(bytes.begin() + 72, bytes.begin() + 72 + 1876);
    bytes.insert(bytes.begin() + 72, buffer.begin(), buffer.end());
    return bytes;
}

// A muscle clip in `chain` whose runtime clip's binding holds `values`.
ClipMuscleConstant* ConstantWithBinding(kinetra::memory::ChainedAllocator& chain, const ValueConstant* values, uint32_t count)
{
    // The parts are placed in the chain's memory, so the result is valid as long as the chain is,
    // and nobody deletes it. Callers must keep the chain alive until the bytes have been written.
    ClipMuscleConstant* constant = new (chain.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    Clip* runtime = new (chain.Allocate(sizeof(Clip), 4)) Clip();
    ValueArrayConstant* binding = new (chain.Allocate(sizeof(ValueArrayConstant), 4)) ValueArrayConstant();
    // Each link can fail and says so. The chain of conditions stops at the first failure, before a
    // part that was not linked is used.
    const bool linked = constant->m_Clip.Set(runtime) && runtime->m_Binding.Set(binding) && binding->m_ValueArray.Assign(values, count, &chain);
    EXPECT_TRUE(linked);
    return constant;
}
} // namespace

TEST(AnimationClipTests, MuscleClipValuesBecomeGenericBindingsWhenReadThroughTheTree)
{
    using kinetra::ValueTypeIDFromIndex;
    kinetra::memory::ChainedAllocator chain;
    std::vector<ValueConstant> values;
    // A negative index gives type 0, a value that belongs to no transform component.
    auto add = [&values](uint32_t id, int typeIndex) { values.push_back({id, typeIndex < 0 ? 0u : ValueTypeIDFromIndex(typeIndex), 0, 0}); };
    // The components of one transform property share an ID and follow each other, which is how
    // they are recognised as a group. In all, 3 + 4 + 3 + 1 + 2 = 13 values become 5 bindings.
    for (int i = 0; i < 3; ++i)
        add(10, kinetra::kPositionXValueIndex + i);
    for (int i = 0; i < 4; ++i)
        add(20, kinetra::kQuaternionXValueIndex + i);
    for (int i = 0; i < 3; ++i)
        add(30, kinetra::kScaleXValueIndex + i);
    add(40, -1);
    // A rotation group cut short by the end of the list.
    add(50, kinetra::kQuaternionXValueIndex);
    add(50, kinetra::kQuaternionXValueIndex + 1);
    ClipMuscleConstant* constant = ConstantWithBinding(chain, values.data(), (uint32_t)values.size());

    ClipHandle source;
    const std::vector<uint8_t> bytes = ClipBytesWithMuscleClip(*constant, chain);
    TypeTree tree;
    TreeOfClip(*source.clip, tree);

    ClipHandle streamed;
    StreamClip(bytes, *streamed.clip);
    // Plain streaming keeps the muscle clip but builds no generic bindings; that is done only when
    // reading through the tree.
    EXPECT_TRUE(streamed->GetBindingConstant().genericBindings.empty());
    EXPECT_NE(nullptr, streamed->GetRuntimeClip());
    EXPECT_FALSE(streamed->HasHumanoidCurves());

    ClipHandle typed;
    ReadClipWithTree(tree, bytes, *typed.clip);
    const auto& bindings = typed->GetBindingConstant().genericBindings;
    struct Expected
    {
        uint32_t path, attribute;
        uint16_t classID;
    };
    // A group turns into one binding on class 4 with its ID as the path and attribute 1, 2 or 3
    // for position, rotation or scale. The value without a type keeps its ID 40 as the attribute,
    // with path 0 and class 95. The cut-off rotation still yields one whole rotation binding and
    // nothing is read past the end of the list.
    const Expected expected[] = {{10, 1, 4}, {20, 2, 4}, {30, 3, 4}, {0, 40, 95}, {50, 2, 4}};
    ASSERT_EQ(5u, bindings.size());
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(expected[i].path, bindings[i].path) << i;
        EXPECT_EQ(expected[i].attribute, bindings[i].attribute) << i;
        EXPECT_EQ(expected[i].classID, bindings[i].classID) << i;
        EXPECT_EQ(0u, bindings[i].customType) << i;
    }
    EXPECT_TRUE(typed->HasHumanoidCurves());
}

TEST(AnimationClipTests, OnlyMuscleCurvesMakeAClipHumanoid)
{
    ClipHandle clip;
    // Neither of the first two curves counts: "RootQ.w" is root motion rather than a muscle, and
    // the spine curve has a muscle's name but the wrong class, 114 instead of 95. The foot goal on
    // class 95 does count.
    clip->GetFloatCurves().push_back(MakeFloatCurve("RootQ.w", 95, 0.0f, 1.0f));
    clip->GetFloatCurves().push_back(MakeFloatCurve("Spine Front-Back", 114, 0.0f, 1.0f));
    EXPECT_FALSE(clip->HasHumanoidCurves());
    clip->GetFloatCurves().push_back(MakeFloatCurve("LeftFootT.x", 95, 0.0f, 1.0f));
    EXPECT_TRUE(clip->HasHumanoidCurves());
}

TEST(AnimationClipTests, AClipSwappedAlongItsTreeReadsBackWithTheSwappingReader)
{
    ClipHandle source;
    source->SetLegacy(true);
    source->SetCompressed(true);
    source->GetRotationCurves().push_back(MakeRotationCurve(0.0f, 0.5f));
    source->GetFloatCurves().push_back(MakeFloatCurve("m_Alpha", 114, 0.25f, 2.0f));
    source->GetEvents().push_back(MakeEvent(0.5f, "Hit"));
    const std::vector<uint8_t> plain = WriteClip(*source.clip);
    std::vector<uint8_t> swapped = plain;
    TypeTree tree;
    TreeOfClip(*source.clip, tree);
    size_t consumed = 0;
    // Swaps in place, with the tree telling where each number starts and how wide it is. Consuming
    // exactly the whole buffer shows that tree and bytes agree to the end, compressed curves
    // included.
    ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), swapped.data(), swapped.size(), false, &consumed));
    EXPECT_EQ(swapped.size(), consumed);
    EXPECT_NE(plain, swapped);

    ClipHandle back;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(swapped.data(), swapped.data() + swapped.size());
    MemoryCacheReader sourceCache(buffer);
    StreamedSwapReader reader(0, kMemAnimation);
    reader.GetCachedReader().InitRead(sourceCache, 0, swapped.size());
    back->VirtualRedirectTransfer(reader);
    EXPECT_EQ(swapped.size(), reader.GetCachedReader().End());
    EXPECT_TRUE(back->IsLegacy());
    ASSERT_EQ(1u, back->GetFloatCurves().size());
    EXPECT_EQ(2.0f, back->GetFloatCurves()[0].curve.GetKey(1).time);
    ASSERT_EQ(1u, back->GetEvents().size());
    EXPECT_EQ("Hit", back->GetEvents()[0].functionName);
    // Written in native order again, the clip must give the original bytes, which also covers the
    // compressed rotation that is not checked above.
    EXPECT_EQ(plain, WriteClip(*back.clip));
}

TEST(AnimationClipTests, UsersHearOfRenamesLoadsAndTheClipGoingAway)
{
    Object* first = CreateObjectFromClassID(TextAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    Object* second = CreateObjectFromClassID(TextAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->LinkUser(*first);
    clip->LinkUser(*second);
    // Linking a user again adds no second entry, so the count stays at 2 and the user is told only
    // once per change.
    clip->LinkUser(*first);
    EXPECT_EQ(2u, clip->GetUserCount());
    UserMessages().clear();

    clip->SetName("Run");
    ASSERT_EQ(2u, UserMessages().size());
    // The last linked hears first.
    EXPECT_EQ(second, UserMessages()[0].first);
    EXPECT_EQ(kDidModifyMotion.messageID, UserMessages()[0].second);
    // Setting the name it already has sends nothing, so the count stays at 2.
    clip->SetName("Run");
    EXPECT_EQ(2u, UserMessages().size());

    clip->UnlinkUser(*second);
    // A load counts as a modification. Only the first asset is still linked, so a single message
    // is added, at index 2.
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(3u, UserMessages().size());
    EXPECT_EQ(first, UserMessages()[2].first);

    // Sends the delete message to the users still linked and then forgets them. No user is linked
    // any more when the objects are deleted.
    clip->MainThreadCleanup();
    ASSERT_EQ(4u, UserMessages().size());
    EXPECT_EQ(kDidDeleteMotion.messageID, UserMessages()[3].second);
    EXPECT_EQ(0u, clip->GetUserCount());
    DeleteObject(clip);
    DeleteObject(first);
    DeleteObject(second);
}

namespace
{
std::vector<AnimationClip*>& ChangedClips()
{
    // Kept outside the callback because a plain function pointer cannot carry state of its own.
    static std::vector<AnimationClip*> clips;
    return clips;
}
void RecordClipChange(AnimationClip* clip, AnimationStateList&)
{
    ChangedClips().push_back(clip);
}
}

TEST(AnimationClipTests, TheChangedCallbackHearsLoadsAndThenNullBeforeTheClipGoes)
{
    ChangedClips().clear();
    SetAnimationClipChangedCallback(&RecordClipChange);
    AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Cleanup calls the callback with null instead of the clip, so receivers have no pointer to
    // keep to something about to vanish.
    clip->MainThreadCleanup();
    // Removes the callback, which would otherwise stay in place for later tests. The load after it
    // must add no entry, so the list ends with exactly two.
    SetAnimationClipChangedCallback(nullptr);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ((std::vector<AnimationClip*>{clip, nullptr}), ChangedClips());
    EXPECT_TRUE(clip->GetStates().empty());
    DeleteObject(clip);
}

TEST(AnimationClipTests, MuscleClipWithADamagedBindingIsRefused)
{
    const struct
    {
        const char* name;
        std::vector<ValueConstant> values;
    } cases[] = {
        {"index 3 of 3 floats", {{1, 0, kinetra::kFloatType, 0}, {2, 0, kinetra::kFloatType, 1}, {3, 0, kinetra::kFloatType, 3}}},
        {"a slot used twice", {{1, 0, kinetra::kFloatType, 0}, {2, 0, kinetra::kFloatType, 0}}},
    };
    for (const auto& c : cases)
    {
        kinetra::memory::ChainedAllocator chain;
        ClipMuscleConstant* constant = ConstantWithBinding(chain, c.values.data(), (uint32_t)c.values.size());
        const std::vector<uint8_t> bytes = ClipBytesWithMuscleClip(*constant, chain);

        LogCapture log;
        ClipHandle streamed;
        StreamClip(bytes, *streamed.clip);
        // Only the runtime clip is dropped. The read itself completes and explains the refusal
        // with a single message.
        EXPECT_EQ(nullptr, streamed->GetRuntimeClip()) << c.name;
        EXPECT_EQ(1u, log.Count()) << c.name;
        EXPECT_TRUE(log.Contains("damaged curve binding")) << c.name;
    }

    // The same clip with a sound binding keeps its runtime clip.
    kinetra::memory::ChainedAllocator chain;
    // The indices are in reverse order but cover 0 and 1 once each. Order is not part of the
    // check, only that each slot is used exactly once.
    const ValueConstant sound[2] = {{1, 0, kinetra::kFloatType, 1}, {2, 0, kinetra::kFloatType, 0}};
    ClipMuscleConstant* constant = ConstantWithBinding(chain, sound, 2);
    LogCapture log;
    ClipHandle streamed;
    StreamClip(ClipBytesWithMuscleClip(*constant, chain), *streamed.clip);
    EXPECT_NE(nullptr, streamed->GetRuntimeClip());
    EXPECT_EQ(0u, log.Count());
}

TEST(AnimationClipTests, AClipsBindingsAndObjectReferencesReachItsBindingSet)
{
    kinetra::memory::ChainedAllocator chain;
    ClipMuscleConstant* constant = new (chain.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    Clip* runtime = new (chain.Allocate(sizeof(Clip), 16)) Clip();
    ASSERT_TRUE(constant->m_Clip.Set(runtime));
    // One frame of two curves, so the sample array needs 1 x 2 entries.
    const float samples[2] = {0.5f, 1.0f};
    runtime->m_DenseClip.m_FrameCount = 1;
    runtime->m_DenseClip.m_CurveCount = 2;
    runtime->m_DenseClip.m_SampleRate = 1.0f;
    runtime->m_DenseClip.m_SampleArray.Assign(samples, 2, &chain);
    const ValueConstant curves[2] = {{7, 0, 0, 0}, {7, 0, 0, 0}};
    ValueArrayConstant* curveBinding = new (chain.Allocate(sizeof(ValueArrayConstant), 4)) ValueArrayConstant();
    ASSERT_TRUE(runtime->m_Binding.Set(curveBinding) && curveBinding->m_ValueArray.Assign(curves, 2, &chain));
    ClipHandle bound;
    StreamClip(ClipBytesWithMuscleClip(*constant, chain), *bound.clip);
    ASSERT_NE(nullptr, bound->GetRuntimeClip());
    // Added by hand because streaming builds no generic bindings. There is one per curve in curve
    // order: the first drives a float field, the second an object reference.
    GenericBinding field;
    field.attribute = 7;
    field.classID = 23;
    GenericBinding sprite = field;
    sprite.classID = 114;
    sprite.isPPtrCurve = 1;
    bound->GetBindingConstant().genericBindings.push_back(field);
    bound->GetBindingConstant().genericBindings.push_back(sprite);
    bound->GetBindingConstant().pptrCurveMapping.push_back(PPtr<Object>::FromInstanceID(77));
    ClipHandle plain;

    kinetra::memory::KinetraAllocator heap{kMemAnimation};
    // Covers a clip without a runtime clip, an empty place and a complete clip.
    AnimationClip* clips[] = {plain.clip, nullptr, bound.clip};
    ClipBindingSet* set = CreateClipBindingSet(clips, 3, 1, nullptr, heap);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(1u, set->floatCount);
    EXPECT_EQ(1u, set->referenceCount);
    // The table keeps an entry even for the null clip, so an entry's position matches the position
    // in the clip list and the bound clip is found at 2.
    ASSERT_EQ(3u, set->clipTable->m_ClipCount);
    EXPECT_EQ(plain.clip, set->clipTable->m_ClipArray[0].m_Clip);
    EXPECT_EQ(nullptr, set->clipTable->m_ClipArray[0].m_Bindings.m_FloatCurves) << "no runtime clip, no maps";
    const kinetra::AnimationSetClip& entry = set->clipTable->m_ClipArray[2];
    EXPECT_EQ(bound.clip, entry.m_Clip);
    EXPECT_EQ(2u, entry.m_Bindings.m_CurveCount);
    // The maps go from a slot of the set to a curve of the clip. Float slot 0 is fed by curve 0,
    // and integer slot 0, which carries the reference, by curve 1.
    EXPECT_EQ(0, entry.m_Bindings.m_FloatCurves[0]);
    EXPECT_EQ(1, entry.m_Bindings.m_IntCurves[0]);
    ASSERT_EQ(1u, entry.m_Bindings.m_ObjectReferenceCount);
    // The clip's reference mapping arrives as plain instance IDs, here the 77 given above.
    EXPECT_EQ(77, entry.m_Bindings.m_ObjectReferences[0]);
    EXPECT_EQ(4, set->clipTable->m_ObjectReferenceEntrySize);
    // The set has to be released to the heap it was created from, while that heap still exists.
    DestroyBoundValues(set, heap);
}
