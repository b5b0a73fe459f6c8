/*
 * Checks how sampled animation values are written into transforms, float fields and object
 * reference fields. A test lays out value arrays by hand, points a bindings struct at the
 * transforms or targets that should receive them, runs one write function, then reads back both
 * the stored value and the change report. That report is either the transform's pending-change
 * bits or the awake calls a fixture component recorded. Bits and calls left over from setup are
 * cleared before the write, so what is counted comes from the write alone. The bindings only
 * borrow the test's local arrays, which have to outlive the write call.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Animation/AnimatedValueWriters.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationEventHooks.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Animator/kinetra/Skeleton.h"
#include "Tests/Runtime/Animation/ClipBindingTestSupport.h"
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"

using namespace clipbinding;
using kinetra::float4;

namespace
{
// Value arrays laid out by hand: `positions`, `rotations`, `scales`, `floats`
// and `ints` values of each type.
class Values
{
public:
    // The index restarts at 0 for each type while the type ID keeps counting over the whole list.
    // Values(2, 2, 1) gives positions index 0 and 1 with IDs 0 and 1, rotations index 0 and 1 with
    // IDs 2 and 3, and the scale index 0 with ID 4. The record count has to be final before the
    // constant is copied, because the value array is sized from that constant.
    Values(uint32_t positions, uint32_t rotations, uint32_t scales, uint32_t floats = 0, uint32_t ints = 0)
    {
        std::vector<kinetra::ValueConstant> records;
        auto add = [&](uint32_t type, uint32_t count) {
            for (uint32_t i = 0; i < count; ++i)
            {
                kinetra::ValueConstant r;
                r.m_Type = type;
                r.m_Index = i;
                r.m_TypeID = (uint32_t)records.size();
                records.push_back(r);
            }
        };
        add(kinetra::kFloatType, floats);
        add(kinetra::kInt32Type, ints);
        add(kinetra::kPositionType, positions);
        add(kinetra::kQuaternionType, rotations);
        add(kinetra::kScaleType, scales);
        m_Constant = kinetra::CopyValueArrayConstant(records.data(), (uint32_t)records.size(), m_Heap);
        m_Values = kinetra::AllocateValueArray(m_Constant, m_Heap);
    }
    // Both blocks go back to the heap they came from. The heap is a member, so it is still alive
    // while this body runs.
    ~Values()
    {
        kinetra::DestroyValueArray(m_Values, m_Heap);
        kinetra::DestroyValueArrayConstant(m_Constant, m_Heap);
    }
    kinetra::ValueArray& operator*() { return *m_Values; }
    // The accessors take the index within one kind and check no bounds, so it must stay below the
    // count given to the constructor.
    float4& Position(uint32_t i) { return m_Values->m_PositionValues.Get()[i]; }
    float4& Rotation(uint32_t i) { return m_Values->m_QuaternionValues.Get()[i]; }
    float4& Scale(uint32_t i) { return m_Values->m_ScaleValues.Get()[i]; }
    float& Float(uint32_t i) { return m_Values->m_FloatValues.Get()[i]; }

private:
    kinetra::memory::KinetraAllocator m_Heap{kMemAnimation};
    kinetra::ValueArrayConstant* m_Constant = nullptr;
    kinetra::ValueArray* m_Values = nullptr;
};

class AnimatedValueWriterTest : public LegacyAnimationTest
{
protected:
    Transform& NewTransform(const char* name) { return *NewGameObject(name).GetTransformComponent(); }
    // The result points into the caller's vector. Taking a non-const reference keeps a temporary
    // from being passed, and the vector must not grow or die while the bindings are in use.
    AnimatorValueBindings With(std::vector<TransformValueBinding>& records)
    {
        AnimatorValueBindings b;
        b.transformCount = (uint32_t)records.size();
        b.transforms = records.data();
        return b;
    }
    // Path hash 0 stands for the object itself, the same object that is handed to the bind call. A
    // failed bind is reported with EXPECT because ASSERT cannot be used in a function that returns
    // a value; the caller then receives an unbound target.
    BoundValueTarget FloatTarget(Kemra::GameObject& gameObject, const char* attribute)
    {
        GenericBinding binding = FloatBinding(0, Crc(attribute), BindingFixture::kClassID);
        BoundValueTarget target;
        EXPECT_EQ(kBoundFloatValue, BindFloatValue(*GetAnimationBindingRegistry(), binding, gameObject, target)) << attribute;
        return target;
    }
};

TEST_F(AnimatedValueWriterTest, TransformValuesGoDirectlyWithPendingBitsOrThroughTheDeferredSetters)
{
    struct Row
    {
        uint8_t rect;
        float step;
        bool stored;
    };
    // A change far below the deferred setters' epsilon shows which path ran.
    for (const Row& row : {Row{0, 1e-7f, true}, Row{1, 1e-7f, false}, Row{1, 0.5f, true}})
    {
        Transform& t = NewTransform("T");
        t.SetLocalPosition(Vector3f(1, 1, 1));
        // Sending the change clears the bits set by the line above. Without it the check for 0
        // pending bits in the middle row would see the setup's own position change.
        t.SendTransformChangedRecursive();
        std::vector<TransformValueBinding> records = {{kBindTransformPosition, &t}, {kBindTransformScale, &t}};
        AnimatorValueBindings b = With(records);
        b.hasRectTransform = row.rect;
        Values values(1, 0, 1);
        // 1e-7 is a little under one float step above 1 (about 1.19e-7) but more than half of it,
        // so the sum rounds up to the next float and differs from 1. A much smaller step would
        // vanish in the addition and the first row could no longer tell a write from no write.
        values.Position(0) = float4{1.0f + row.step, 1, 1, 0};
        values.Scale(0) = float4{1.0f + row.step, 1, 1, 1};
        WriteTransformValues(b, *values, nullptr);
        EXPECT_EQ(row.stored, t.GetLocalPosition().x != 1.0f) << (int)row.rect << " " << row.step;
        EXPECT_EQ(row.stored, t.GetLocalScale().x != 1.0f) << (int)row.rect << " " << row.step;
        // Position is bit 1 and scale is bit 8, which together make 9. The bits still being set
        // shows that the write leaves sending the change to its caller.
        EXPECT_EQ(row.stored ? 9 : 0, t.GetPendingChanges()) << "position and scale bits, nothing sent";
    }
}

TEST_F(AnimatedValueWriterTest, IndicesRunPerKindPastSkippedTransformsAndEulerSharesTheRotations)
{
    Transform& a = NewTransform("A");
    Transform& b = NewTransform("B");
    Transform& skip = NewTransform("S");
    // Each record uses up one value of its kind even when nothing is written. The null record
    // takes position 0, so A reads position 1; the skipped transform takes rotation 0, so the
    // Euler record of B reads rotation 1. Kind 99 is unknown and must not use up the single scale,
    // which B still reads as scale 0.
    std::vector<TransformValueBinding> records = {{kBindTransformPosition, nullptr}, {kBindTransformRotation, &skip},
        {kBindTransformPosition, &a}, {kBindTransformEuler, &b}, {99, &a}, {kBindTransformScale, &b}};
    Values values(2, 2, 1);
    values.Position(1) = float4{5, 0, 0, 0};
    const float h = std::sqrt(0.5f);
    // A recognisable wrong value: if it reached the skipped transform its w would become 0, and if
    // B read it B's y would be 0 instead of h.
    values.Rotation(0) = float4{0, 0, 2, 0};
    // Both components are 2h, so the length is 2 and normalising has to bring each back to h,
    // about 0.7071.
    values.Rotation(1) = float4{0, 2 * h, 0, 2 * h};
    values.Scale(0) = float4{3, 3, 3, 1};
    WriteTransformValues(With(records), *values, &skip);
    EXPECT_EQ(5.0f, a.GetLocalPosition().x) << "the second position value";
    EXPECT_NEAR(h, b.GetLocalRotation().y, 1e-6f) << "the Euler binding reads rotation 1, normalised";
    EXPECT_NEAR(h, b.GetLocalRotation().w, 1e-6f);
    EXPECT_EQ(3.0f, b.GetLocalScale().x);
    EXPECT_EQ(1.0f, skip.GetLocalRotation().w) << "the skipped transform";
    EXPECT_EQ(0, skip.GetPendingChanges());
}

TEST_F(AnimatedValueWriterTest, ARotationOfZeroOrNonFiniteLengthIsNotWritten)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float4& q : {float4{0, 0, 0, 0}, float4{nan, 0, 0, 1}, float4{inf, 0, 0, 1}})
    {
        Transform& t = NewTransform("T");
        // Starts from a half turn about Y rather than identity, so that a fallback to identity
        // would also be noticed.
        t.SetLocalRotation(Quaternionf(0, 1, 0, 0));
        t.SendTransformChangedRecursive();
        std::vector<TransformValueBinding> records = {{kBindTransformRotation, &t}};
        Values values(0, 1, 0);
        values.Rotation(0) = q;
        WriteTransformValues(With(records), *values, nullptr);
        EXPECT_EQ(1.0f, t.GetLocalRotation().y) << q.x;
        EXPECT_EQ(0, t.GetPendingChanges()) << q.x;
        // Normalising works in place and needs a mutable value, while the loop variable is const.
        // The return value is what tells the writer to leave the transform alone.
        float4 copy = q;
        EXPECT_FALSE(NormalizeAnimatedRotation(copy));
    }
}

TEST_F(AnimatedValueWriterTest, BoundTransformsTakeThePoseFromTheFirstNodeWithoutScale)
{
    Transform& root = NewTransform("R");
    Transform& bone = NewTransform("B");
    // Three cases in one array: slot 0 lies before the start node, slot 1 has no transform and
    // must be stepped over, and slot 2 is written.
    Transform* slots[] = {&root, nullptr, &bone};
    AvatarTransformBindings bindings;
    bindings.nodeCount = 3;
    bindings.transforms = slots;
    kinetra::xform poses[3];
    for (kinetra::xform& x : poses)
    {
        x.t = float4{7, 8, 9, 0};
        // The length is 2, so the expected w of 1 shows that the pose rotation is normalised on
        // the way. The scale of 4 below must not arrive.
        x.q = float4{0, 0, 0, 2};
        x.s = float4{4, 4, 4, 1};
    }
    kinetra::SkeletonPose pose;
    pose.m_Count = 3;
    pose.m_X.Set(poses);
    WriteBoundTransforms(bindings, pose, 1);
    EXPECT_EQ(0.0f, root.GetLocalPosition().x) << "node 0 belongs to root motion";
    EXPECT_EQ(8.0f, bone.GetLocalPosition().y);
    EXPECT_EQ(1.0f, bone.GetLocalRotation().w);
    EXPECT_EQ(1.0f, bone.GetLocalScale().x);
    // Position bit 1 and rotation bit 2, without the scale bit 8.
    EXPECT_EQ(3, bone.GetPendingChanges());
}

TEST_F(AnimatedValueWriterTest, RootValuesAreAskedForAndWrittenThenAnnounced)
{
    struct Row
    {
        int32_t position, rotation, scale;
        bool skip, expected;
    };
    // An index of -1 means the clip has no such value. The skip flag hides a position, so the
    // second row has nothing left to write, but it does not hide a scale, as the third row shows.
    const Row rows[] = {{0, -1, -1, false, true}, {0, -1, -1, true, false}, {-1, -1, 0, true, true}, {-1, -1, -1, false, false},
        {-1, 0, -1, false, true}};
    for (const Row& row : rows)
    {
        AnimatorValueBindings b;
        b.rootPositionIndex = row.position;
        b.rootRotationIndex = row.rotation;
        b.rootScaleIndex = row.scale;
        EXPECT_EQ(row.expected, HasRootTransformValues(b, row.skip)) << row.position << row.rotation << row.scale << row.skip;
    }
    Kemra::GameObject& gameObject = NewGameObject("Root");
    BindingFixture& listener = Add<BindingFixture>(gameObject);
    Transform& t = *gameObject.GetTransformComponent();
    AnimatorValueBindings b;
    b.rootPositionIndex = 0;
    b.rootScaleIndex = 0;
    Values values(1, 0, 1);
    values.Position(0) = float4{2, 0, 0, 0};
    values.Scale(0) = float4{2, 2, 2, 1};
    SetTransformTRSFromAnimation(b, *values, t, true);
    EXPECT_EQ(0.0f, t.GetLocalPosition().x) << "position skipped";
    EXPECT_EQ(2.0f, t.GetLocalScale().x);
    // Unlike WriteTransformValues, this call sends the change itself, so no bits stay pending and
    // the listener has already received the scale bit 8.
    EXPECT_EQ(0, t.GetPendingChanges()) << "announced at once";
    EXPECT_NE(0u, listener.m_TransformChangeMask & 8);
}

TEST_F(AnimatedValueWriterTest, ChangedFieldsNotifyTheirObjectOncePerRun)
{
    struct Row
    {
        const char* name;
        std::vector<int> targets; // 0 A.m_Speed, 1 A.m_Color.r, 2 B.m_Speed
        std::vector<float> values;
        size_t callsA, callsB;
    };
    // The rows rely on the fields starting at 0, so writing 0 changes nothing. In the third row
    // the order A, B, A splits A's changes into two runs, giving A two calls. In the last row B's
    // value is unchanged and does not end A's run, so A gets one call.
    const Row rows[] = {
        {"unchanged", {0}, {0.0f}, 0, 0},
        {"consecutive", {0, 1}, {1.0f, 1.0f}, 1, 0},
        {"not consecutive", {0, 2, 1}, {1.0f, 1.0f, 1.0f}, 2, 1},
        {"an unchanged one between", {0, 2, 1}, {1.0f, 0.0f, 1.0f}, 1, 0},
    };
    for (const Row& row : rows)
    {
        Kemra::GameObject& a = NewGameObject("A");
        Kemra::GameObject& b = NewGameObject("B");
        BindingFixture& fa = Add<BindingFixture>(a);
        BindingFixture& fb = Add<BindingFixture>(b);
        const BoundValueTarget all[] = {FloatTarget(a, "m_Speed"), FloatTarget(a, "m_Color.r"), FloatTarget(b, "m_Speed")};
        std::vector<BoundValueTarget> targets;
        for (int i : row.targets)
            targets.push_back(all[i]);
        AnimatorValueBindings bindings;
        bindings.floatCount = (uint32_t)targets.size();
        bindings.floatTargets = targets.data();
        Values values(0, 0, 0, (uint32_t)targets.size());
        for (size_t i = 0; i < row.values.size(); ++i)
            values.Float((uint32_t)i) = row.values[i];
        // Drops calls recorded while the components were added, leaving only those caused by the
        // write.
        fa.m_AwakeModes.clear();
        fb.m_AwakeModes.clear();
        SetBoundFloatValues(bindings, *values);
        EXPECT_EQ(row.callsA, fa.m_AwakeModes.size()) << row.name;
        EXPECT_EQ(row.callsB, fb.m_AwakeModes.size()) << row.name;
        for (int mode : fa.m_AwakeModes)
            EXPECT_EQ(0x10, mode) << row.name;
    }
}

// Turns an instance ID into a fake pointer that is non-null for a non-zero ID: ID 5 becomes 80.
// The widening cast comes before the multiplication so that a large ID does not overflow 32 bits.
ScriptingObjectPtr ScriptObjectStandIn(Object* object)
{
    return reinterpret_cast<ScriptingObjectPtr>((intptr_t)object->GetInstanceID() * 16);
}

// Exact inverse of the function above, 80 back to 5. The pointer is never dereferenced, so no real
// script object is needed.
int32_t InstanceIDOfStandIn(ScriptingObjectPtr object)
{
    return (int32_t)(reinterpret_cast<intptr_t>(object) / 16);
}

TEST_F(AnimatedValueWriterTest, ChangedReferencesNotifyTheirObjectOncePerRun)
{
    AnimationEventHooks hooks{};
    hooks.scriptObjectOf = &ScriptObjectStandIn;
    hooks.instanceIDOf = &InstanceIDOfStandIn;
    SetAnimationEventHooks(&hooks);
    Object& material = NewObject(Material::kClassID);
    Kemra::GameObject& a = NewGameObject("A");
    Kemra::GameObject& b = NewGameObject("B");
    BindingFixture& fa = Add<BindingFixture>(a);
    BindingFixture& fb = Add<BindingFixture>(b);
    // The slots start as null, so the first write changes each of the three.
    ScriptingObjectPtr slots[3] = {};
    BindingFixture* owners[3] = {&fa, &fa, &fb};
    BoundValueTarget targets[3];
    for (int i = 0; i < 3; ++i)
    {
        targets[i].target = &slots[i];
        targets[i].kind = kBoundScriptObjectReference;
        targets[i].referencedClassID = Material::kClassID;
        targets[i].targetObject = owners[i];
    }
    AnimatorValueBindings bindings;
    bindings.referenceCount = 3;
    bindings.referenceTargets = targets;
    Values values(0, 0, 0, 0, 3);
    // References are read from the integer values, which carry instance IDs.
    for (int i = 0; i < 3; ++i)
        (*values).m_IntValues.Get()[i] = material.GetInstanceID();
    fa.m_AwakeModes.clear();
    fb.m_AwakeModes.clear();

    SetBoundObjectReferences(bindings, *values);
    EXPECT_EQ(1u, fa.m_AwakeModes.size()) << "two consecutive changed references of A";
    EXPECT_EQ(1u, fb.m_AwakeModes.size());
    EXPECT_EQ(material.GetInstanceID(), GetBoundObjectReference(targets[1]));
    // Repeats the same IDs. Change is judged against what the slot already holds, so the second
    // pass must not notify.
    SetBoundObjectReferences(bindings, *values);
    EXPECT_EQ(1u, fa.m_AwakeModes.size()) << "nothing changed";
    const AnimationEventHooks none{};
    SetAnimationEventHooks(&none);
}
}
