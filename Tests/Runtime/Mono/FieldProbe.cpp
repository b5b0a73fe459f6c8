/*
 * Gives a script component known field values, checks them after loading, and registers it with
 * its helper classes in the script runtime. Construct fills six fields and leaves the other seven
 * to the scene description; Awake then compares all of them and logs a single summary line. The
 * tables at the end describe the classes to the runtime, and must agree with the structs in the
 * header.
 */
#include "Tests/Runtime/Mono/FieldProbe.h"

#include <cstring>
#include <string>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
namespace
{
// Both Construct and the checks read these two arrays, so the values change in one place; the
// lengths 3 and 2 are written out separately in each.
const float kSamples[] = {1.5f, 2.5f, 3.5f};
const char* const kWords[] = {"x", "yz"};

// A null string never matches, not even an empty expected text.
bool TextIs(covane::String* string, const char* expected)
{
    EngineString text;
    ScriptingStringToUTF8(text, string);
    return string != nullptr && text == expected;
}

// The game object name of the script component `object` belongs to.
std::string GameObjectNameOf(covane::Object* object)
{
    // The cast down to MonoBehaviour is unchecked, so the object must be a script component. A
    // missing native or game object gives an empty name, which cannot equal the "Other" that Awake
    // looks for.
    auto* native = static_cast<::MonoBehaviour*>(static_cast<::Object*>(ScriptingObjectGetCachedPtr(object)));
    return native != nullptr && native->GetGameObjectPtr() != nullptr ? native->GetGameObjectPtr()->GetName() : "";
}

bool SamplesAsBuilt(covane::Array* samples)
{
    // The length is tested before memcmp, so a shorter array is never read past its end. The
    // comparison is bytewise and exact, 12 bytes for three floats.
    return samples != nullptr && covane::ArrayLength(samples) == 3 &&
        std::memcmp(covane::ArrayElements(samples), kSamples, sizeof(kSamples)) == 0;
}

bool WordsAsBuilt(covane::Array* words)
{
    if (words == nullptr || covane::ArrayLength(words) != 2)
        return false;
    // Order matters: "yz" before "x" counts as wrong.
    for (size_t i = 0; i < 2; ++i)
        if (!TextIs(static_cast<covane::String*>(covane::ArrayGetObject(words, i)), kWords[i]))
            return false;
    return true;
}

bool CurveAsBuilt(KemraEngine::AnimationCurve* curve)
{
    // The check looks through m_Ptr at the native curve, so a script object without a native
    // behind it fails.
    const auto* native = curve != nullptr ? static_cast<const ::AnimationCurve*>(curve->m_Ptr) : nullptr;
    return native != nullptr && native->GetKeys().size() == 0 && native->GetPreInfinity() == 2;
}
}

void FieldProbe::Construct()
{
    position = KemraEngine::Vector3{1, 2, 3};
    tint = KemraEngine::Color32{10, 20, 30, 40};
    samples = covane::ArrayNew(covane::ClassFromFullName("System.Single"), 3);
    // Floats can be copied in as raw bytes; the strings below are references and go in one by one
    // through ArraySetObject.
    std::memcpy(covane::ArrayElements(samples), kSamples, sizeof(kSamples));
    words = covane::ArrayNew(covane::ClassFromFullName("System.String"), 2);
    for (size_t i = 0; i < 2; ++i)
        covane::ArraySetObject(words, i, covane::StringNew(kWords[i]));
    inner = static_cast<FieldProbeInner*>(covane::NewObject(covane::ClassFromFullName("KemraTests.FieldProbeInner")));
    // 11 differs from the 5 that FieldProbeInner's own constructor sets, so an inner object left
    // at its default is reported as wrong.
    if (inner != nullptr)
        inner->a = 11;
    curve = static_cast<KemraEngine::AnimationCurve*>(
        covane::NewObject(covane::ClassFromFullName("KemraEngine.AnimationCurve")));
    // Construct is called explicitly here, and CurveAsBuilt later expects a native curve with no
    // keys and a pre-infinity of 2.
    if (curve != nullptr)
        curve->Construct();
}

void FieldProbe::Awake()
{
    // Every comparison runs while the table is being built, so each row must guard its own
    // pointers: target and inner are tested for null before they are followed. A new field needs a
    // row here as well as an entry in kProbeFields.
    const struct
    {
        const char* name;
        bool asBuilt;
    } checks[] = {
        {"count", count == 3},
        {"label", TextIs(label, "abc")},
        {"target", target != nullptr && GameObjectNameOf(target) == "Other"},
        {"ratio", ratio == 0.5f},
        {"flag", flag},
        {"big", big == -7},
        {"small", small == 200},
        {"position", position.x == 1 && position.y == 2 && position.z == 3},
        {"tint", tint.r == 10 && tint.g == 20 && tint.b == 30 && tint.a == 40},
        {"samples", SamplesAsBuilt(samples)},
        {"words", WordsAsBuilt(words)},
        {"inner", inner != nullptr && inner->a == 11},
        {"curve", CurveAsBuilt(curve)},
    };
    int matching = 0;
    std::string wrong;
    for (const auto& check : checks)
    {
        // The first wrong name opens the bracket and later ones follow a comma. With label and big
        // wrong, the line ends "11 of 13 fields as built (wrong: label, big)".
        if (check.asBuilt)
            ++matching;
        else
            wrong += std::string(wrong.empty() ? " (wrong: " : ", ") + check.name;
    }
    if (!wrong.empty())
        wrong += ")";
    // The size is cast because %d takes an int, while std::size returns a size_t.
    const EngineString line =
        FormatString("FieldProbe: %d of %d fields as built%s", matching, (int)std::size(checks), wrong.c_str());
    LogString(line.c_str(), 0, __FILE__, __LINE__, kLogModeLog);
}

namespace
{
using namespace covane;

// Fills in the assembly and namespace shared by all the classes here. The size passed must be that
// of the C++ struct, which is why callers use sizeof.
constexpr ClassDef Declare(const char* name, const char* parent, size_t size, uint32_t flags = kTypePublic)
{
    return DeclareClass(kAssembly, "KemraTests", name, parent, flags, size);
}

constexpr FieldDef kInnerFields[] = {COVANE_FIELD(FieldProbeInner, a, kFieldPublic)};
constexpr MethodDef kInnerMethods[] = {COVANE_METHOD_NAMED(".ctor", &FieldProbeInner::Construct, kMethodPublic)};
// The one class here that adds kTypeSerializable; the others keep the public default.
constexpr ClassDef kInner = With(Declare("FieldProbeInner", "System.Object", sizeof(FieldProbeInner),
                                     kTypePublic | kTypeSerializable),
    kInnerFields, kInnerMethods);
COVANE_REGISTER_CLASS(RegisteredFieldProbeInner, kInner)

constexpr FieldDef kTargetFields[] = {COVANE_FIELD(FieldTarget, id, kFieldPublic)};
constexpr ClassDef kTarget = WithFields(Declare("FieldTarget", "KemraEngine.MonoBehaviour", sizeof(FieldTarget)), kTargetFields);
COVANE_REGISTER_CLASS(RegisteredFieldTarget, kTarget)

constexpr FieldDef kLinkFields[] = {
    COVANE_FIELD_TYPED(SceneLinkProbe, owner, "KemraEngine.Object", kFieldPublic),
    COVANE_FIELD_TYPED(SceneLinkProbe, parentPose, "KemraEngine.Transform", kFieldPublic),
    COVANE_FIELD(SceneLinkProbe, sibling, kFieldPublic),
    COVANE_FIELD_TYPED(SceneLinkProbe, anything, "KemraEngine.Component", kFieldPublic),
    COVANE_FIELD_TYPED(SceneLinkProbe, targets, "KemraTests.FieldTarget[]", kFieldPublic),
    COVANE_FIELD_TYPED(SceneLinkProbe, offsets, "KemraEngine.Vector3[]", kFieldPublic),
    COVANE_FIELD(SceneLinkProbe, record, kFieldPublic),
    COVANE_FIELD(SceneLinkProbe, tint, kFieldPublic),
    COVANE_FIELD(SceneLinkProbe, code, kFieldPublic),
    COVANE_FIELD(SceneLinkProbe, precise, kFieldPublic),
    COVANE_FIELD_TYPED(SceneLinkProbe, text, "KemraEngine.Object", kFieldPublic),
    COVANE_FIELD_TYPED(SceneLinkProbe, described, "KemraEngine.Object", kFieldPublic),
    COVANE_FIELD_TYPED(SceneLinkProbe, prefab, "KemraEngine.Object", kFieldPublic),
};
// COVANE_FIELD_TYPED spells out the script type where the C++ member does not tell it: targets is
// a plain Array pointer, and only the name says that it holds FieldTarget elements.
constexpr ClassDef kLink =
    WithFields(Declare("SceneLinkProbe", "KemraEngine.MonoBehaviour", sizeof(SceneLinkProbe)), kLinkFields);
COVANE_REGISTER_CLASS(RegisteredSceneLinkProbe, kLink)

constexpr FieldDef kProbeFields[] = {
    COVANE_FIELD(FieldProbe, count, kFieldPublic),
    COVANE_FIELD(FieldProbe, label, kFieldPublic),
    COVANE_FIELD(FieldProbe, target, kFieldPublic),
    COVANE_FIELD(FieldProbe, ratio, kFieldPublic),
    COVANE_FIELD(FieldProbe, flag, kFieldPublic),
    COVANE_FIELD(FieldProbe, big, kFieldPublic),
    COVANE_FIELD(FieldProbe, small, kFieldPublic),
    COVANE_FIELD(FieldProbe, position, kFieldPublic),
    COVANE_FIELD(FieldProbe, tint, kFieldPublic),
    COVANE_FIELD_TYPED(FieldProbe, samples, "System.Single[]", kFieldPublic),
    COVANE_FIELD_TYPED(FieldProbe, words, "System.String[]", kFieldPublic),
    COVANE_FIELD(FieldProbe, inner, kFieldPublic),
    COVANE_FIELD(FieldProbe, curve, kFieldPublic),
};
// Construct is registered as ".ctor", the script name of a constructor. Awake keeps its own name
// and is declared private, although the C++ member is public.
constexpr MethodDef kProbeMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &FieldProbe::Construct, kMethodPublic),
    COVANE_METHOD(FieldProbe, Awake, kMethodPrivate),
};
constexpr ClassDef kProbe =
    With(Declare("FieldProbe", "KemraEngine.MonoBehaviour", sizeof(FieldProbe)), kProbeFields, kProbeMethods);
COVANE_REGISTER_CLASS(RegisteredFieldProbe, kProbe)
}
}
