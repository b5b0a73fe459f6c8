// The animation binding through which clips switch script components on and
// off, and its registration with the animation module.
#include <gtest/gtest.h>

#include "MonoTestSupport.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/GenericBinding.h"
#include "Runtime/Animation/IAnimation.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

namespace
{
// An animation module that keeps what was registered with it.
class RecordingAnimation : public IAnimation
{
public:
    bool GetSkeletonBoneIndices(Object&, const uint32_t*, int, uint16_t*) override { return false; }
    // Keeps the last arguments and counts the calls. The binding pointer is stored without taking
    // ownership.
    void RegisterBinding(int classID, int customBindingIndex, IAnimationBinding* binding) override
    {
        ++registrations;
        lastClassID = classID;
        lastIndex = customBindingIndex;
        lastBinding = binding;
    }
    const void* GetAnimatorPoseData(Object&) override { return nullptr; }

    int registrations = 0;
    // Starts at -1 so that a missing registration cannot pass for a real class ID or index.
    int lastClassID = -1;
    int lastIndex = -1;
    IAnimationBinding* lastBinding = nullptr;
};

// Gives each test a start without a binding and afterwards restores both the module and, if there
// was one, the binding.
class MonoBehaviourPropertyBindingTests : public monotests::ScriptingFixture
{
protected:
    void SetUp() override
    {
        monotests::ScriptingFixture::SetUp();
        // The class initialisation may have made one for the module in place.
        m_HadBinding = GetMonoBehaviourPropertyBinding() != nullptr;
        // Removes the existing binding while the module it was made for is still in place; the
        // tests swap the module later.
        UnregisterMonoBehaviourPropertyBinding();
        m_Previous = GetIAnimation();
    }
    void TearDown() override
    {
        UnregisterMonoBehaviourPropertyBinding();
        // The former module must be back before the binding is made again, because registration
        // goes to whichever module is set at that moment.
        SetIAnimation(m_Previous);
        if (m_HadBinding)
            RegisterMonoBehaviourPropertyBinding();
        monotests::ScriptingFixture::TearDown();
    }

    // Builds the stored form of a curve's target: the attribute as a hash, the class ID of script
    // components, and the curve kind as 0 or 1.
    static GenericBinding EnabledBinding(const char* attribute, bool isPPtrCurve)
    {
        GenericBinding binding;
        binding.attribute = BindingHash(attribute);
        binding.classID = MonoBehaviour::kClassID;
        binding.isPPtrCurve = isPPtrCurve ? 1 : 0;
        return binding;
    }

    IAnimation* m_Previous = nullptr;
    bool m_HadBinding = false;
};
}

TEST_F(MonoBehaviourPropertyBindingTests, CurveValuesBeyondOneThousandthEitherWayEnable)
{
    ::Object* native = monotests::NewNative(MonoBehaviour::kClassID);
    Behaviour& behaviour = *static_cast<Behaviour*>(native);
    const MonoBehaviourPropertyBinding binding;
    BoundValueTarget target;
    target.targetObject = native;
    const struct
    {
        // The expected states alternate, so from the second row on a call that did nothing would
        // be caught. Magnitude decides: -0.5 enables, while 0.0005 and -0.0009 lie within one
        // thousandth of zero and disable.
        float value;
        bool enabled;
    } rows[] = {{0.0005f, false}, {-0.5f, true}, {0.0f, false}, {0.002f, true}, {-0.0009f, false}, {1.0f, true}};
    for (const auto& row : rows)
    {
        binding.SetFloatValue(target, row.value);
        EXPECT_EQ(row.enabled, behaviour.GetEnabled()) << row.value;
        // Reading gives back the flag, not the number written: after -0.5 the value is 1.0.
        EXPECT_EQ(row.enabled ? 1.0f : 0.0f, binding.GetFloatValue(target)) << row.value;
    }
    // The last row left the component enabled, so the check after this call can tell whether the
    // object value switched it off.
    binding.SetPPtrValue(target, 1234);
    EXPECT_EQ(0, binding.GetPPtrValue(target));
    EXPECT_TRUE(behaviour.GetEnabled()) << "an object value changes nothing";
    monotests::DestroyNative(native);
}

TEST_F(MonoBehaviourPropertyBindingTests, OnlyTheEnabledFlagOnAFloatCurveOfAScriptComponentBinds)
{
    ::Object* script = monotests::NewNative(MonoBehaviour::kClassID);
    ::Object* other = monotests::NewNative(4);
    const MonoBehaviourPropertyBinding binding;
    const struct
    {
        // The first row is the one that binds; the others each change one thing about it: the
        // curve kind, the name, the letter case or the component.
        const char* attribute;
        bool isPPtrCurve;
        ::Object* component;
        bool binds;
    } rows[] = {
        {"m_Enabled", false, script, true},
        {"m_Enabled", true, script, false},
        {"m_Speed", false, script, false},
        {"m_enabled", false, script, false},
        {"m_Enabled", false, other, false},
    };
    for (const auto& row : rows)
    {
        // The binding is filled in beforehand, so BindValue is also tested on rows that
        // GenerateBinding refuses.
        GenericBinding generic = EnabledBinding(row.attribute, row.isPPtrCurve);
        // GenerateBinding is not given the component, so it could not tell the last row from the
        // first. That row is refused by BindValue alone.
        if (row.component == script)
        {
            EXPECT_EQ(row.binds, binding.GenerateBinding(row.attribute, row.isPPtrCurve, generic)) << row.attribute;
        }
        BoundValueTarget target;
        EXPECT_EQ(row.binds ? kBoundBoolValue : kNotBound, binding.BindValue(*row.component, generic, target))
            << row.attribute << " " << row.isPPtrCurve;
    }
    // Pins the number itself, so that renumbering the constant fails here.
    EXPECT_EQ(100001, kBoundBoolValue);
    monotests::DestroyNative(script);
    monotests::DestroyNative(other);
}

TEST_F(MonoBehaviourPropertyBindingTests, WithTheModuleOneBindingIsRegisteredForScriptComponentsAndFreed)
{
    RecordingAnimation animation;
    // The module has to be set before registering, as the call is recorded by the module in place.
    SetIAnimation(&animation);
    RegisterMonoBehaviourPropertyBinding();
    ASSERT_NE(nullptr, GetMonoBehaviourPropertyBinding());
    EXPECT_EQ(1, animation.registrations);
    // Literal numbers rather than constants, so a change to either the class ID or the binding
    // index is noticed.
    EXPECT_EQ(114, animation.lastClassID);
    EXPECT_EQ(24, animation.lastIndex);
    EXPECT_EQ(GetMonoBehaviourPropertyBinding(), animation.lastBinding);
    // A second call must leave the existing binding alone, so the count stays at 1.
    RegisterMonoBehaviourPropertyBinding();
    EXPECT_EQ(1, animation.registrations) << "made once";
    // Done inside the test, while the local animation module still exists.
    UnregisterMonoBehaviourPropertyBinding();
    EXPECT_EQ(nullptr, GetMonoBehaviourPropertyBinding());
}

TEST_F(MonoBehaviourPropertyBindingTests, WithoutTheModuleNothingIsMade)
{
    // With no module to register with, the call must return quietly and leave the binding null.
    SetIAnimation(nullptr);
    RegisterMonoBehaviourPropertyBinding();
    EXPECT_EQ(nullptr, GetMonoBehaviourPropertyBinding());
}
