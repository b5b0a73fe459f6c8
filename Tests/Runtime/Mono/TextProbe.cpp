/*
 * Logs once what the target component answers to GetText. The method is looked up by name on the
 * target's runtime class, so the probe needs no knowledge of the widget's type. The tables at the
 * end describe the fields and Update to the script runtime.
 */
#include "Tests/Runtime/Mono/TextProbe.h"

#include <string>

#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "ScriptAPI/core/Debug.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
void TextProbe::Update()
{
    if (logged)
        return;
    // Set before the target is checked, so a missing target is reported once and not at every
    // Update.
    logged = true;
    std::string line = "TextProbe ";
    if (!KemraEngine::Object::op_Implicit(target))
    {
        KemraEngine::Debug::Log(covane::StringNew((line + "has no target").c_str()));
        return;
    }
    line += covane::StringToUTF8(target->get_name()) + ": ";
    const covane::Method* getText = covane::ClassGetMethod(target->m_Class, "GetText", 0);
    covane::Object* failure = nullptr;
    covane::Object* text = getText != nullptr ? covane::RuntimeInvoke(getText, target, nullptr, 0, nullptr, &failure) : nullptr;
    line += text != nullptr ? covane::StringToUTF8(static_cast<covane::String*>(text)) : std::string("<none>");
    KemraEngine::Debug::Log(covane::StringNew(line.c_str()));
}

namespace
{
using namespace covane;

// logged is marked as not serialized because it is state of the run, not scene data.
constexpr FieldDef kProbeFields[] = {
    COVANE_FIELD_TYPED(TextProbe, target, "KemraEngine.Component", kFieldPublic),
    COVANE_FIELD(TextProbe, logged, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kProbeMethods[] = {
    COVANE_METHOD(TextProbe, Update, kMethodPrivate),
};
constexpr ClassDef kProbe = With(DeclareClass(kAssembly, "KemraTests", "TextProbe", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(TextProbe)), kProbeFields, kProbeMethods);
COVANE_REGISTER_CLASS(RegisteredTextProbe, kProbe)
}
}
