#include <map>
#include <set>
#include <string>

#include "MonoTestSupport.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

namespace
{
std::string RowName(const InternalCallRow& row)
{
    char name[kMaxInternalCallNameLength];
    FormatInternalCallName(row, name, sizeof(name));
    return name;
}

// What a failed resolution raised: class and message.
struct Raised
{
    std::string className;
    std::string message;
};

template<class F>
Raised ResolveExpectingRaise(InternalCallSlot<F>& slot, const char* requested)
{
    try
    {
        slot.Get(requested);
    }
    catch (const covane::ExceptionCarrier& carrier)
    {
        covane::Exception* exception = carrier.Get();
        return Raised{exception->m_Class->fullName.c_str(), covane::ExceptionGetMessage(exception)};
    }
    return Raised{};
}

// What calling `call` raised: class and message; empty when it returned.
template<class Call>
Raised CallExpectingRaise(Call call)
{
    try
    {
        call();
    }
    catch (const covane::ExceptionCarrier& carrier)
    {
        covane::Exception* exception = carrier.Get();
        return Raised{exception->m_Class->fullName.c_str(), covane::ExceptionGetMessage(exception)};
    }
    return Raised{};
}

int32_t Twice(int32_t v)
{
    return 2 * v;
}
int32_t Thrice(int32_t v)
{
    return 3 * v;
}
float Half(float v)
{
    return v / 2;
}
}

TEST(InternalCallTableTests, HoldsEveryNameOnceWithTheListedCounts)
{
    const std::map<std::string, int> expectedPerClass = {
        {"KemraEngine.iOS.ADBannerView", 1},
        {"KemraEngine.iOS.ADInterstitialAd", 1},
        {"KemraEngine.Animation", 12},
        {"KemraEngine.AnimationClip", 1},
        {"KemraEngine.AnimationCurve", 5},
        {"KemraEngine.AnimationState", 8},
        {"KemraEngine.Animator", 1},
        {"KemraEngine.Application", 11},
        {"KemraEngine.AssetBundleCreateRequest", 2},
        {"KemraEngine.AssetBundleRequest", 2},
        {"KemraEngine.AsyncOperation", 7},
        {"KemraEngine.AudioClip", 1},
        {"KemraEngine.AudioSource", 10},
        {"KemraEngine.Behaviour", 2},
        {"KemraEngine.BitStream", 11},
        {"KemraEngine.Bounds", 1},
        {"KemraEngine.BoxCollider", 4},
        {"KemraEngine.Camera", 43},
        {"KemraEngine.Collider", 6},
        {"KemraEngine.Component", 9},
        {"KemraEngine.Coroutine", 1},
        {"KemraEngine.CullingGroup", 2},
        {"KemraEngine.Debug", 3},
        {"KemraEngine.DebugLogHandler", 1},
        {"KemraEngine.iOS.Device", 1},
        {"KemraEngine.Event", 14},
        {"KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform", 18},
        {"KemraEngine.GameObject", 19},
        {"KemraEngine.SocialPlatforms.GameCenter.GcLeaderboard", 4},
        {"KemraEngine.GeometryUtility", 2},
        {"KemraEngine.Gizmos", 5},
        {"KemraEngine.GL", 13},
        {"KemraEngine.Gradient", 2},
        {"KemraEngine.Graphics", 5},
        {"KemraEngine.GUI", 13},
        {"KemraEngine.GUIClip", 5},
        {"KemraEngine.GUILayer", 1},
        {"KemraEngine.GUILayoutUtility", 2},
        {"KemraEngine.GUISettings", 1},
        {"KemraEngine.GUIStyle", 53},
        {"KemraEngine.GUIStyleState", 6},
        {"KemraEngine.GUITexture", 3},
        {"KemraEngine.GUIUtility", 11},
        {"KemraEngine.Input", 15},
        {"KemraEngine.Joint", 3},
        {"KemraEngine.Light", 5},
        {"KemraEngine.iOS.LocalNotification", 25},
        {"KemraEngine.Material", 18},
        {"KemraEngine.MaterialPropertyBlock", 3},
        {"KemraEngine.Matrix4x4", 2},
        {"KemraEngine.Mesh", 11},
        {"KemraEngine.MeshFilter", 2},
        {"KemraEngine.MonoBehaviour", 14},
        {"KemraEngine.NetworkMessageInfo", 1},
        {"KemraEngine.NetworkPlayer", 9},
        {"KemraEngine.NetworkView", 1},
        {"KemraEngine.NetworkViewID", 5},
        {"KemraEngine.Object", 15},
        {"KemraEngine.ParticleAnimator", 1},
        {"KemraEngine.ParticleEmitter", 6},
        {"KemraEngine.ParticleSystem", 4},
        {"KemraEngine.Physics", 1},
        {"KemraEngine.Experimental.Director.Playable", 21},
        {"KemraEngine.PlayerPrefs", 9},
        {"KemraEngine.QualitySettings", 4},
        {"KemraEngine.Quaternion", 6},
        {"KemraEngine.Random", 3},
        {"KemraEngine.RectOffset", 13},
        {"KemraEngine.iOS.RemoteNotification", 6},
        {"KemraEngine.Renderer", 10},
        {"KemraEngine.Rendering.CommandBuffer", 20},
        {"KemraEngine.RenderSettings", 8},
        {"KemraEngine.RenderTexture", 14},
        {"KemraEngine.Resources", 3},
        {"KemraEngine.Rigidbody", 10},
        {"KemraEngine.SceneManagement.SceneManager", 1},
        {"KemraEngine.Screen", 5},
        {"KemraEngine.ScriptableObject", 3},
        {"KemraEngine.Shader", 4},
        {"KemraEngine.SpringJoint", 3},
        {"KemraEngine.SystemInfo", 16},
        {"KemraEngine.TextAsset", 2},
        {"KemraEngine.Texture", 6},
        {"KemraEngine.Texture2D", 9},
        {"KemraEngine.Time", 8},
        {"KemraEngine.TouchScreenKeyboard", 6},
        {"KemraEngine.Transform", 31},
        {"KemraEngine.UnhandledExceptionHandler", 1},
        {"KemraEngine.WWW", 8}
    };
    std::map<std::string, int> perClass;
    std::map<std::string, int> perNamespace;
    std::set<std::string> names;
    int accessors = 0, internalCallForms = 0, internalForms = 0;
    for (const InternalCallRow& row : kInternalCallTable)
    {
        std::string klass = row.className;
        std::string member = row.member;
        ++perClass[klass];
        ++perNamespace[klass.substr(0, klass.rfind('.'))];
        names.insert(RowName(row));
        accessors += member.rfind("get_", 0) == 0 || member.rfind("set_", 0) == 0;
        internalCallForms += member.rfind("INTERNAL_CALL_", 0) == 0;
        internalForms += member.rfind("Internal_", 0) == 0;
    }
    EXPECT_EQ(694u, names.size());
    EXPECT_EQ(89u, perClass.size());
    EXPECT_EQ(expectedPerClass, perClass);
    const std::map<std::string, int> expectedPerNamespace = {
        {"KemraEngine", 596},
        {"KemraEngine.iOS", 34},
        {"KemraEngine.Experimental.Director", 21},
        {"KemraEngine.SocialPlatforms.GameCenter", 22},
        {"KemraEngine.SceneManagement", 1},
        {"KemraEngine.Rendering", 20},
    };
    EXPECT_EQ(expectedPerNamespace, perNamespace);
    EXPECT_EQ(277, accessors);
    EXPECT_EQ(84, internalCallForms);
    EXPECT_EQ(79, internalForms);
}

TEST(InternalCallTableTests, EveryRowResolvesAfterRegistration)
{
    RegisterAllInternalCalls();
    int withNative = 0;
    for (const InternalCallRow& row : kInternalCallTable)
    {
        covane::InternalCallEntry entry{};
        std::string requested = RowName(row) + "()";
        ASSERT_TRUE(covane::ResolveInternalCall(requested.c_str(), entry)) << requested;
        EXPECT_EQ(row.function, entry.function) << requested;
        withNative += entry.function != nullptr;
    }
    // The unhandled-exception handler, the coroutine handle's release, the
    // handle classes of the math family (RectOffset's ten, Gradient's and
    // AnimationCurve's Init and Cleanup) and the five members the platform
    // side answers (touch count, GetTouch, acceleration, reachability,
    // device generation), the script log's Internal_Log, DrawLine and
    // Break, Object's cloning, immediate destruction, name and hide-flag
    // accessors, display text, keeping
    // through scene switches and instance-ID query, and
    // the owner, transform, enabled, layer, activation and tag members of
    // Component, Behaviour and GameObject, GameObject's creation and Find,
    // the nine PlayerPrefs members and the animation clip's length;
    // Object's delayed destruction and finding by type, the component
    // queries, messages and adding of Component and GameObject, Debug's
    // build flag, the eleven audio members (the clip's length; the source's
    // volume, pitch both ways, clip, Play, Stop, isPlaying and PlayOneShot), and the
    // particle system's play, stop, emit and start colour; the six rotation
    // and two matrix members of Quaternion and Matrix4x4 and the three of
    // Random; the 31 Transform members, Input's 15 and TouchScreenKeyboard's 6;
    // Application's platform and link opening, and the scene manager's load;
    // Light's colour, Time's 8, MonoBehaviour's 14, the log callback's
    // switch and ScriptableObject's 3;
    // the six Texture members and Texture2D's creation, Apply and format;
    // the 14 RenderTexture members; the eleven Mesh members; the 27 physics members and the 21 further
    // legacy animation and animator members; Resources' 3, TextAsset's 2,
    // the two bundle requests' 4 and AsyncOperation's 7; the 38 Camera members;
    // Application's quit, play state, paths and frame rate, SystemInfo's 16,
    // Screen's 5 and QualitySettings' 4; Shader's 4; Bounds', GeometryUtility's
    // 2, RectOffset's sums and growth and AnimationCurve's evaluation, length
    // and keys; Material's 18, Renderer's 10, MeshFilter's 2 and Graphics'
    // immediate mesh draw.
    // The seven legacy particle members and the eight fog members; GL's clear;
    // the six texture pixel and image-file members.
    // GL's twelve further members, Gizmos' 5, CullingGroup's 2 and Playable's 21.
    // The immediate-mode GUI's 105 (events, controls, windows, styles, clip).
    // Audio's pitch getter.
    // Graphics' three blits (the plain, the material and the multi-tap blit).
    // CommandBuffer's 17, the camera's 5 and the light's 3 command-buffer members;
    // MaterialPropertyBlock's 3.
    // The two ad releases and the 27 legacy networking members.
    // GUITexture's texture both ways and its pixel inset; GUILayer's hit test.
    // Application's data path.
    EXPECT_EQ(632, withNative);
}

TEST(InternalCallSlotTests, ResolvesExactlyThenByTheTextBeforeTheParameters)
{
    RegisterInternalCall("Tests.Slots::Exact(System.Int32)", &Thrice);
    RegisterInternalCall("Tests.Slots::Exact", &Twice);
    InternalCallSlot<int32_t(int32_t)> exact;
    EXPECT_EQ(9, exact.Get("Tests.Slots::Exact(System.Int32)")(3));
    InternalCallSlot<int32_t(int32_t)> fallback;
    EXPECT_EQ(6, fallback.Get("Tests.Slots::Exact(System.Single)")(3));
}

TEST(InternalCallSlotTests, FillsOnceWithOneTableLookup)
{
    RegisterInternalCall("Tests.Slots::Once", &Twice);
    InternalCallSlot<int32_t(int32_t)> slot;
    uint64_t before = covane::InternalCallLookupCount();
    EXPECT_EQ(4, slot.Get("Tests.Slots::Once(System.Int32)")(2));
    EXPECT_EQ(8, slot.Get("Tests.Slots::Once(System.Int32)")(4));
    EXPECT_EQ(before + 1, covane::InternalCallLookupCount());
    EXPECT_TRUE(slot.IsFilled());
}

TEST(InternalCallSlotTests, ASecondRegistrationReplacesTheFirst)
{
    RegisterInternalCall("Tests.Slots::Replaced", &Twice);
    RegisterInternalCall("Tests.Slots::Replaced", &Thrice);
    InternalCallSlot<int32_t(int32_t)> slot;
    EXPECT_EQ(3, slot.Get("Tests.Slots::Replaced()")(1));
}

TEST(InternalCallSlotTests, FailuresRaiseAndLeaveTheSlotEmpty)
{
    const char* unknown = "Tests.Slots::Unknown(System.Int32,KemraEngine.Vector3&)";
    InternalCallSlot<int32_t(int32_t)> missing;
    for (int call = 0; call < 2; ++call)
    {
        Raised raised = ResolveExpectingRaise(missing, unknown);
        EXPECT_EQ("System.MissingMethodException", raised.className) << call;
        EXPECT_EQ(unknown, raised.message) << call;
        EXPECT_FALSE(missing.IsFilled());
    }

    RegisterInternalCallDeclared("Tests.Slots::Declared");
    InternalCallSlot<int32_t(int32_t)> declared;
    Raised notYet = ResolveExpectingRaise(declared, "Tests.Slots::Declared(System.Int32)");
    EXPECT_EQ("System.NotImplementedException", notYet.className);
    EXPECT_EQ("Tests.Slots::Declared(System.Int32) has no native implementation yet", notYet.message);
    EXPECT_FALSE(declared.IsFilled());
    // The later family only fills the row.
    RegisterInternalCall("Tests.Slots::Declared", &Twice);
    EXPECT_EQ(10, declared.Get("Tests.Slots::Declared(System.Int32)")(5));

    RegisterInternalCall("Tests.Slots::Typed", &Half);
    InternalCallSlot<int32_t(int32_t)> wrongType;
    Raised mismatch = ResolveExpectingRaise(wrongType, "Tests.Slots::Typed(System.Single)");
    EXPECT_EQ("System.InvalidCastException", mismatch.className);
    EXPECT_NE(std::string::npos, mismatch.message.find("float (*)(float)")) << mismatch.message;
    EXPECT_NE(std::string::npos, mismatch.message.find("int (*)(int)")) << mismatch.message;
    EXPECT_FALSE(wrongType.IsFilled());
}

TEST(InternalCallSlotTests, DeclaredRowsOfTheTableRaiseNotImplemented)
{
    RegisterAllInternalCalls();
    int declared = 0;
    for (const InternalCallRow& row : kInternalCallTable)
    {
        if (row.function != nullptr)
            continue;
        ++declared;
        const std::string requested = std::string(row.className) + "::" + row.member + "()";
        InternalCallSlot<void()> slot;
        Raised raised = ResolveExpectingRaise(slot, requested.c_str());
        EXPECT_EQ("System.NotImplementedException", raised.className) << requested;
        EXPECT_EQ(requested + " has no native implementation yet", raised.message);
        EXPECT_FALSE(slot.IsFilled()) << requested;
    }
    EXPECT_EQ(694 - 632, declared);
}

TEST(BoundInternalCallTests, EachUseResolvesOnItsFirstCallAndThenCallsTheNativeStraight)
{
    RegisterInternalCall("Tests.Bound::Once", &Twice);
    RegisterInternalCall("Tests.Bound::Other", &Thrice);
    uint64_t before = covane::InternalCallLookupCount();
    int32_t sum = 0;
    for (int32_t call = 1; call <= 3; ++call)
        sum += KEMRA_INTERNAL_CALL("Tests.Bound::Once(System.Int32)", int32_t(int32_t))(call);
    EXPECT_EQ(2 + 4 + 6, sum);
    EXPECT_EQ(before + 1, covane::InternalCallLookupCount());
    // Another use with the same C++ type is a slot of its own.
    EXPECT_EQ(9, KEMRA_INTERNAL_CALL("Tests.Bound::Other(System.Int32)", int32_t(int32_t))(3));
    EXPECT_EQ(before + 2, covane::InternalCallLookupCount());
    // The exact requested text first, else the text before the parameters.
    RegisterInternalCall("Tests.Bound::Exact(System.Int32)", &Thrice);
    RegisterInternalCall("Tests.Bound::Exact", &Twice);
    EXPECT_EQ(9, KEMRA_INTERNAL_CALL("Tests.Bound::Exact(System.Int32)", int32_t(int32_t))(3));
    EXPECT_EQ(6, KEMRA_INTERNAL_CALL("Tests.Bound::Exact(System.Single)", int32_t(int32_t))(3));
}

TEST(BoundInternalCallTests, FailuresRaiseAndTheNextCallAsksAgain)
{
    auto missing = [] { return KEMRA_INTERNAL_CALL("Tests.Bound::Missing(System.Int32)", int32_t(int32_t))(5); };
    for (int call = 0; call < 2; ++call)
    {
        Raised raised = CallExpectingRaise(missing);
        EXPECT_EQ("System.MissingMethodException", raised.className) << call;
        EXPECT_EQ("Tests.Bound::Missing(System.Int32)", raised.message) << call;
    }
    RegisterInternalCall("Tests.Bound::Missing", &Twice);
    EXPECT_EQ(10, missing());

    RegisterInternalCallDeclared("Tests.Bound::Declared");
    auto declared = [] { return KEMRA_INTERNAL_CALL("Tests.Bound::Declared(System.Int32)", int32_t(int32_t))(4); };
    Raised notYet = CallExpectingRaise(declared);
    EXPECT_EQ("System.NotImplementedException", notYet.className);
    EXPECT_EQ("Tests.Bound::Declared(System.Int32) has no native implementation yet", notYet.message);
    RegisterInternalCall("Tests.Bound::Declared", &Thrice);
    EXPECT_EQ(12, declared());

    RegisterInternalCall("Tests.Bound::Typed", &Half);
    auto wrongType = [] { return KEMRA_INTERNAL_CALL("Tests.Bound::Typed(System.Single)", int32_t(int32_t))(1); };
    Raised mismatch = CallExpectingRaise(wrongType);
    EXPECT_EQ("System.InvalidCastException", mismatch.className);
    EXPECT_NE(std::string::npos, mismatch.message.find("float (*)(float)")) << mismatch.message;
    EXPECT_NE(std::string::npos, mismatch.message.find("int (*)(int)")) << mismatch.message;
    EXPECT_EQ(mismatch.message, CallExpectingRaise(wrongType).message);
}
