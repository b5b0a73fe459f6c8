// Immediate drawing and particle control from script: the frustum planes and
// box tests over the engine's natives, the GL mode check, the Graphics
// forwarders' defaults and argument checks over stand-in natives, the
// particle walk over a hierarchy (to a depth of 100,000) and the emitter's
// random count.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/particles/Particles.h"
#include "ScriptAPI/rendering/Camera.h"
#include "ScriptAPI/rendering/Graphics.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "Tests/ScriptAPI/rendering/RenderingWorld.h"
#include "Tests/Support/GameObjectChain.h"

using namespace renderingtests;
namespace KE = KemraEngine;

namespace
{
std::vector<std::string>& Drawn()
{
    static std::vector<std::string> s_Drawn;
    return s_Drawn;
}

// Reduces an object to null or not null. The expected strings therefore cannot tell one object
// from another, which is what lets a test pass an unrelated object as the material.
std::string Name(ScriptingObjectPtr object)
{
    return object == nullptr ? "null" : "obj";
}

// Stand-ins for the blit rows, which the engine declares only: each records
// what the script side handed it.
void StandInBlit(ScriptingObjectPtr source, ScriptingObjectPtr dest)
{
    Drawn().push_back("Blit " + Name(source) + " " + Name(dest));
}
// The pass and the last flag are logged because script callers may leave them out, so the log
// shows which values the script side filled in.
void StandInBlitMaterial(ScriptingObjectPtr source, ScriptingObjectPtr dest, ScriptingObjectPtr mat, int32_t pass,
    bool setRT)
{
    Drawn().push_back("BlitMaterial " + Name(source) + " " + Name(dest) + " " + Name(mat) + " " +
        std::to_string(pass) + " " + (setRT ? "true" : "false"));
}
// Logs just the length of the offsets, so the array's contents do not matter to the test.
void StandInBlitMultiTap(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingArrayPtr offsets)
{
    Drawn().push_back("BlitMultiTap " + std::to_string(covane::ArrayLength(offsets)));
}
// The colour arrives by pointer and only its red channel is logged. std::to_string prints six
// decimals, so keeping four characters turns 0.500000 into 0.50 and 1.000000 into 1.00.
void StandInClear(bool clearDepth, bool clearColor, ColorRGBAf* colour, float depth)
{
    Drawn().push_back(std::string("Clear ") + (clearDepth ? "depth " : "") + (clearColor ? "colour " : "") +
        std::to_string(colour->r) .substr(0, 4) + " " + std::to_string(depth).substr(0, 4));
}
void StandInDrawTexture(KE::InternalDrawTextureArguments* arguments)
{
    // The width is cast to int so that 64.0 logs as 64. Width, border and material sit in
    // different parts of the record, so a layout that differs between script and engine is likely
    // to show.
    Drawn().push_back("DrawTexture " + std::to_string(int(arguments->screenRect.width)) + " " +
        std::to_string(arguments->leftBorder) + " " + Name(arguments->mat));
}

// Stand-ins for the particle natives: the play and stop record the system's
// game object; the emitter answers 2.0 and 2.9 and records what it emits.
std::vector<std::string>& Played()
{
    static std::vector<std::string> s_Played;
    return s_Played;
}
int& PlayCount()
{
    static int s_Count = 0;
    return s_Count;
}
void StandInPlay(ScriptingObjectPtr system)
{
    // Every play is counted, but only the first 16 names are kept. The small hierarchies fit
    // within that, and the chain of 100,000 does not build a log of that size.
    ++PlayCount();
    if (Played().size() < 16)
        Played().push_back(covane::StringToUTF8(static_cast<KE::Component*>(system)->get_gameObject()->get_name()));
}
void StandInStop(ScriptingObjectPtr system)
{
    // The prefix sets stops apart from plays in the shared list, so a single comparison checks
    // both and their order.
    Played().push_back("stop " + covane::StringToUTF8(static_cast<KE::Component*>(system)->get_gameObject()->get_name()));
}
float StandInMinEmission(ScriptingObjectPtr)
{
    return 2.0f;
}
// A count drawn between 2.0 and 2.9 becomes 2 when truncated, whatever the random number is, while
// rounding would give 3 for anything above 2.5.
float StandInMaxEmission(ScriptingObjectPtr)
{
    return 2.9f;
}
void StandInEmit2(ScriptingObjectPtr, int32_t count)
{
    Drawn().push_back("Emit2 " + std::to_string(count));
}

// A script callback for the walk: answers true at the system named "3".
struct WalkProbe : covane::Object
{
    static constexpr const char* kScriptTypeName = "ScriptAPIRenderingTests.WalkProbe";
    static bool StopAtThree(KE::ParticleSystem* system)
    {
        const std::string name = covane::StringToUTF8(system->get_gameObject()->get_name());
        // The name is logged before the answer is given, so the system that stops the walk still
        // appears in the list.
        Played().push_back(name);
        return name == "3";
    }
    static bool AnswerFalse(KE::ParticleSystem*) { return false; }
};
// Callback finds these methods by name and parameter count, so a new probe method needs a row here
// as well as its body.
constexpr covane::MethodDef kWalkProbeMethods[] = {
    COVANE_METHOD(WalkProbe, StopAtThree, covane::kMethodPublic | covane::kMethodStatic),
    COVANE_METHOD(WalkProbe, AnswerFalse, covane::kMethodPublic | covane::kMethodStatic),
};
constexpr covane::ClassDef kWalkProbe = covane::WithMethods(covane::DeclareClass("ScriptAPIRenderingTests.dll",
    "ScriptAPIRenderingTests", "WalkProbe", "System.Object", covane::kTypePublic, sizeof(WalkProbe)), kWalkProbeMethods);
// Without the registration ClassFromFullName could not find the probe, and Callback would have no
// method to bind.
COVANE_REGISTER_CLASS(WalkProbe, kWalkProbe)

covane::Delegate* Callback(const char* method)
{
    // The target is null because the probe methods are static. The 1 is the number of parameters
    // the lookup must match, and the delegate type is the one IterateParticleSystems takes.
    return covane::DelegateNew(covane::ClassFromFullName("KemraEngine.ParticleSystem/IteratorDelegate"), nullptr,
        covane::ClassGetMethod(covane::ClassFromFullName(WalkProbe::kScriptTypeName), method, 1));
}

class DrawingTests : public RenderingTest
{
protected:
    void SetUp() override
    {
        RenderingTest::SetUp();
        static bool s_Installed = false;
        if (!s_Installed)
        {
            s_Installed = true;
            covane::RegisterInternalCallTyped("KemraEngine.Graphics::Blit", &StandInBlit);
            covane::RegisterInternalCallTyped("KemraEngine.Graphics::Internal_BlitMaterial", &StandInBlitMaterial);
            covane::RegisterInternalCallTyped("KemraEngine.Graphics::Internal_BlitMultiTap", &StandInBlitMultiTap);
            covane::RegisterInternalCallTyped("KemraEngine.Graphics::DrawTexture", &StandInDrawTexture);
            covane::RegisterInternalCallTyped("KemraEngine.GL::INTERNAL_CALL_Internal_Clear", &StandInClear);
            covane::RegisterInternalCallTyped("KemraEngine.ParticleSystem::Internal_Play", &StandInPlay);
            covane::RegisterInternalCallTyped("KemraEngine.ParticleSystem::Internal_Stop", &StandInStop);
            covane::RegisterInternalCallTyped("KemraEngine.ParticleEmitter::get_minEmission", &StandInMinEmission);
            covane::RegisterInternalCallTyped("KemraEngine.ParticleEmitter::get_maxEmission", &StandInMaxEmission);
            covane::RegisterInternalCallTyped("KemraEngine.ParticleEmitter::Emit2", &StandInEmit2);
        }
        // The logs and the counter are static and would otherwise carry over from the test before,
        // making results depend on the order of the tests.
        Drawn().clear();
        Played().clear();
        PlayCount() = 0;
    }

    // A game object with a particle system, under `parent` when given.
    KE::GameObject* WithSystem(const char* name, KE::GameObject* parent = nullptr, bool system = true)
    {
        KE::GameObject* gameObject = NewGameObject(name);
        auto* native = static_cast<Kemra::GameObject*>(gameObject->cachedPtr);
        // With system set to false the object still joins the hierarchy but has no particle
        // system, which gives the walk a gap to meet.
        if (system)
            AddComponentByName(*native, "ParticleSystem", nullptr);
        // The parent is set on the engine's transforms, reached through cachedPtr, and not through
        // the script API. A fault in the script's transform members thus cannot affect these
        // tests.
        if (parent != nullptr)
            native->QueryTransform()->SetParent(static_cast<Kemra::GameObject*>(parent->cachedPtr)->QueryTransform());
        return gameObject;
    }
    static KE::ParticleSystem* SystemOf(KE::GameObject* gameObject)
    {
        return gameObject->GetComponent<KE::ParticleSystem>();
    }
};

// The distance has its own tolerance because its size varies from plane to plane: 0 at the sides,
// 1000 at the far plane, where float error is much larger than in a unit normal.
void ExpectPlane(const KE::Plane& plane, float x, float y, float z, float d, float distanceTolerance, const char* which)
{
    EXPECT_NEAR(x, plane.normal.x, 1e-5f) << which;
    EXPECT_NEAR(y, plane.normal.y, 1e-5f) << which;
    EXPECT_NEAR(z, plane.normal.z, 1e-5f) << which;
    EXPECT_NEAR(d, plane.distance, distanceTolerance) << which;
}
}

TEST_F(DrawingTests, TheFrustumPlanesOfACameraFacingForwardAreNewEachCallAndTestBoxes)
{
    KE::GameObject* eye = NewGameObject("Eye");
    auto* camera = eye->AddComponent<KE::Camera>();
    auto* native = static_cast<::Camera*>(camera->cachedPtr);
    // A field of view of 60 degrees puts each side plane 30 degrees off the view direction, so its
    // inward normal has 0.8660254 (cos 30) sideways and 0.5 (sin 30) forward. The aspect of 1
    // makes the horizontal planes match the vertical ones.
    native->SetFov(60.0f);
    native->SetAspect(1.0f);
    native->SetNear(0.3f);
    native->SetFar(1000.0f);

    covane::Array* planes = KE::GeometryUtility::CalculateFrustumPlanes(camera);
    ASSERT_EQ(6u, covane::ArrayLength(planes));
    // The planes lie inline in the script array, so they can be read as a plain C++ array. The
    // ASSERT above guards the six indexed reads.
    auto* plane = reinterpret_cast<KE::Plane*>(covane::ArrayElements(planes));
    ExpectPlane(plane[0], 0.8660254f, 0.0f, 0.5f, 0.0f, 1e-5f, "left");
    ExpectPlane(plane[1], -0.8660254f, 0.0f, 0.5f, 0.0f, 1e-5f, "right");
    ExpectPlane(plane[2], 0.0f, 0.8660254f, 0.5f, 0.0f, 1e-5f, "bottom");
    ExpectPlane(plane[3], 0.0f, -0.8660254f, 0.5f, 0.0f, 1e-5f, "top");
    // Normals point into the frustum and a point is inside where normal times point plus distance
    // is positive. At z = 10 the near plane gives 10 - 0.3 = 9.7 and the far plane -10 + 1000 =
    // 990.
    ExpectPlane(plane[4], 0.0f, 0.0f, 1.0f, -0.3f, 1e-5f, "near");
    ExpectPlane(plane[5], 0.0f, 0.0f, -1.0f, 1000.0f, 0.5f, "far");
    EXPECT_NE(planes, KE::GeometryUtility::CalculateFrustumPlanes(camera)) << "a new array on every call";

    const KE::Vector3 unit{0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(KE::GeometryUtility::TestPlanesAABB(planes, KE::Bounds{KE::Vector3{0.0f, 0.0f, 10.0f}, unit}));
    // Behind the camera at z = -10 the near plane gives -10 - 0.3 = -10.3. The box reaches only
    // 0.5 towards the plane, so all of it lies outside and the test must fail.
    EXPECT_FALSE(KE::GeometryUtility::TestPlanesAABB(planes, KE::Bounds{KE::Vector3{0.0f, 0.0f, -10.0f}, unit}));
    EXPECT_EQ("System.NullReferenceException", RaisedBy([] { KE::GeometryUtility::CalculateFrustumPlanes(nullptr); }).className);
}

TEST_F(DrawingTests, GLBeginRefusesAModeOutsideTheFour)
{
    // Modes are checked on the script side, and 2 is not one of the accepted values. The message
    // is compared as well, since scripts can see it.
    const Raised raised = RaisedBy([] { KE::GL::Begin(2); });
    EXPECT_EQ("KemraEngine.KemraException", raised.className);
    EXPECT_EQ("Invalid mode for GL.Begin", raised.message);
}

TEST_F(DrawingTests, GLClearWithoutADepthClearsToOne)
{
    // The first call names no depth and must hand 1.00 to the engine, while the second passes its
    // own 0.5. The flags are opposite in the two calls, so swapping them would show in the log.
    KE::GL::Clear(true, false, KE::Color::Make(0.5f, 0.0f, 0.0f, 1.0f));
    KE::GL::ClearWithDepth(false, true, KE::Color::Make(0.25f, 0.0f, 0.0f, 1.0f), 0.5f);
    EXPECT_EQ((std::vector<std::string>{"Clear depth 0.50 1.00", "Clear colour 0.25 0.50"}), Drawn());
}

TEST_F(DrawingTests, TheBlitsPassTheirDefaultsAndCheckTheirArguments)
{
    // The stand-ins see only whether the material is null: any script object serves.
    auto* material = reinterpret_cast<KE::Material*>(NewGameObject("Stand-in material"));
    KE::Graphics::Blit(nullptr, nullptr);
    // Without a pass the material blit must hand over -1, while BlitPass hands over its own 1.
    // Both are expected to send true as the last argument.
    KE::Graphics::BlitMaterial(nullptr, nullptr, material);
    KE::Graphics::BlitPass(nullptr, nullptr, material, 1);
    covane::Array* offsets = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Vector2"), 4);
    KE::Graphics::BlitMultiTap(nullptr, nullptr, material, offsets);
    EXPECT_EQ((std::vector<std::string>{"Blit null null", "BlitMaterial null null obj -1 true",
                  "BlitMaterial null null obj 1 true", "BlitMultiTap 4"}),
        Drawn());

    // The plus sign turns each lambda into a plain function pointer. Lambdas have distinct types,
    // and a braced list in a range-for needs elements of one type.
    for (auto call : {+[] { KE::Graphics::BlitMaterial(nullptr, nullptr, nullptr); },
             +[] { KE::Graphics::BlitPass(nullptr, nullptr, nullptr, 0); },
             +[] { KE::Graphics::BlitMultiTap(nullptr, nullptr, nullptr, nullptr); }})
    {
        const Raised raised = RaisedBy(call);
        EXPECT_EQ("System.ArgumentException", raised.className);
        // The multi-tap call lacks both its material and its offsets, yet the message names the
        // material, so that argument has to be checked first.
        EXPECT_EQ("material is null", raised.message);
    }
    // With a material given, the check goes on to the offsets and reports those instead.
    const Raised offsetsMissing = RaisedBy([&] { KE::Graphics::BlitMultiTap(nullptr, nullptr, material, nullptr); });
    EXPECT_EQ("offsets is null", offsetsMissing.message);

    // The braces zero the whole record, so the material nobody sets is null and shows as such in
    // the expected text.
    KE::InternalDrawTextureArguments arguments{};
    arguments.screenRect = KE::Rect{16.0f, 16.0f, 64.0f, 64.0f};
    arguments.leftBorder = 3;
    KE::Graphics::DrawTexture(&arguments);
    EXPECT_EQ("DrawTexture 64 3 null", Drawn().back()) << "the record reaches the engine in place";
}

TEST_F(DrawingTests, PlayWalksChildrenWithSystemsAndSkipsABranchWithout)
{
    KE::GameObject* root = WithSystem("Root");
    KE::GameObject* bare = WithSystem("Bare", root, false);
    // The grandchild has a system of its own but hangs below an object without one. The walk moves
    // from system to system, so it does not look past the bare object.
    WithSystem("Grandchild", bare);
    SystemOf(root)->Play();
    EXPECT_EQ((std::vector<std::string>{"Root"}), Played()) << "below a child without a system nothing is reached";

    KE::GameObject* child = WithSystem("Child", root);
    WithSystem("ChildsChild", child);
    // Clears the names of the first play, so the list below holds just the second play and the
    // stop.
    Played().clear();
    SystemOf(root)->Play();
    // Passing false keeps the stop to this one system, hence a single stop entry after three
    // plays. The plays list a parent before its children.
    SystemOf(root)->Stop(false);
    EXPECT_EQ((std::vector<std::string>{"Root", "Child", "ChildsChild", "stop Root"}), Played());
    // Read after the plays above, so the callback already exists. A later play from a different
    // system must find the same delegate and not make a new one.
    covane::Delegate* play = KE::ParticleSystem::s_PlayCallback;
    SystemOf(child)->Play(true);
    EXPECT_EQ(play, KE::ParticleSystem::s_PlayCallback) << "the play callback is made once";
}

TEST_F(DrawingTests, TheWalkStopsWhereTheCallbackAnswersTrueAndAnswersTheLastHandler)
{
    KE::GameObject* level = WithSystem("0");
    KE::ParticleSystem* root = SystemOf(level);
    // Each new object becomes the parent of the next, which gives a single chain from 0 down to 4.
    for (const char* name : {"1", "2", "3", "4"})
        level = WithSystem(name, level);
    // True tells the caller that the callback ended the walk. System 3 is logged because it was
    // visited, and 4 is missing because nothing below the stopping point is visited.
    EXPECT_TRUE(root->IterateParticleSystems(true, Callback("StopAtThree")));
    EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "3"}), Played());

    Played().clear();
    // A combined delegate calls its handlers in order and returns the answer of the last one, so
    // AnswerFalse has to be added second.
    covane::Delegate* both = covane::DelegateCombine(Callback("StopAtThree"), Callback("AnswerFalse"));
    EXPECT_FALSE(root->IterateParticleSystems(false, both)) << "the last handler's answer";

    // Static so that the lambda below can set it without a capture; a lambda with captures could
    // not be turned into the function pointer that DelegateNewNative is given.
    static bool reached = false;
    covane::Delegate* native = covane::DelegateNewNative(
        covane::ClassFromFullName("KemraEngine.ParticleSystem/IteratorDelegate"), +[](void*) { reached = true; });
    ASSERT_NE(nullptr, native);
    // A delegate over a native function would need the particle system converted to a native
    // argument. That is refused with an exception, and the flag checked at the end shows that the
    // function was not entered.
    const Raised raised = RaisedBy([&] { root->IterateParticleSystems(false, native); });
    EXPECT_EQ("System.NotSupportedException", raised.className);
    EXPECT_EQ("Cannot marshal type 'KemraEngine.ParticleSystem'.", raised.message);
    EXPECT_FALSE(reached);
}

TEST_F(DrawingTests, PlayReachesEverySystemOfAChainOneHundredThousandDeep)
{
    // Deep enough that a walk using a stack frame for each level would be in danger of overflowing
    // the stack.
    constexpr int kDepth = 100000;
    std::vector<Kemra::GameObject*> chain = BuildGameObjectChain(kDepth, "Level", "ParticleSystem");
    auto* top = static_cast<KE::GameObject*>(ScriptingObjectFromNative(chain.front()));
    SystemOf(top)->Play();
    // Compares the counter and not the names, because the list of names stops growing at 16.
    EXPECT_EQ(kDepth, PlayCount());
    // Destroying the top object takes the chain below it along, so this large hierarchy is gone
    // before the next test starts.
    DestroyObjectImmediate(chain.front(), false);
}

TEST_F(DrawingTests, TheEmitterEmitsTheTruncatedRandomCount)
{
    KE::GameObject* holder = NewGameObject("Emitter");
    AddComponentByName(*static_cast<Kemra::GameObject*>(holder->cachedPtr), "EllipsoidParticleEmitter", nullptr);
    // The component is added as the ellipsoid emitter but looked up by its base class, the type
    // that declares Emit.
    auto* emitter = holder->GetComponent<KE::ParticleEmitter>();
    ASSERT_NE(nullptr, emitter);
    // One draw could give 2 by luck even if the count were rounded, so the emission is repeated
    // eight times and each one must log 2.
    for (int i = 0; i < 8; ++i)
        emitter->Emit();
    EXPECT_EQ(std::vector<std::string>(8, "Emit2 2"), Drawn());
}

TEST_F(DrawingTests, TheAnimatorsAutodestructReachesTheEngine)
{
    KE::GameObject* holder = NewGameObject("Animated");
    auto* native = static_cast<Kemra::GameObject*>(holder->cachedPtr);
    // The emitter is added before the animator on the same object, so the animator joins an object
    // that already has particles to work on.
    AddComponentByName(*native, "EllipsoidParticleEmitter", nullptr);
    AddComponentByName(*native, "ParticleAnimator", nullptr);
    auto* animator = holder->GetComponent<KE::ParticleAnimator>();
    ASSERT_NE(nullptr, animator) << "the engine's animator has its script class";
    animator->set_autodestruct(true);
    // Reads the state from the engine's component, not back through the script property. Setting
    // true must give the armed state, and setting false must return it to off.
    EXPECT_EQ(::ParticleAnimator::kAutodestructArmed, native->QueryComponent<::ParticleAnimator>()->GetAutodestructState());
    animator->set_autodestruct(false);
    EXPECT_EQ(::ParticleAnimator::kAutodestructOff, native->QueryComponent<::ParticleAnimator>()->GetAutodestructState());
}
