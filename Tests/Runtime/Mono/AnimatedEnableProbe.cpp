/*
 * Records engine time on each update and reports it through the log when the component is disabled
 * and when it is destroyed. Update writes the two fields and the other two callbacks read them, so
 * equal times in both log lines mean that no update ran in between. The tables at the end describe
 * the class to the script runtime.
 */
#include "Tests/Runtime/Mono/AnimatedEnableProbe.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "ScriptAPI/core/Time.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
void AnimatedEnableProbe::Update()
{
    lastUpdate = KemraEngine::Time::get_time();
    lastDeltaTime = KemraEngine::Time::get_deltaTime();
}

void AnimatedEnableProbe::OnDisable()
{
    const EngineString line =
        FormatString("AnimatedEnable: last Update at %.6f, deltaTime %.6f", lastUpdate, lastDeltaTime);
    LogString(line.c_str(), 0, __FILE__, __LINE__, kLogModeLog);
}

void AnimatedEnableProbe::OnDestroy()
{
    const EngineString line = FormatString("AnimatedEnable: updates ended at %.6f", lastUpdate);
    LogString(line.c_str(), 0, __FILE__, __LINE__, kLogModeLog);
}

namespace
{
using namespace covane;

// The class definition below is built from these tables, so a new field or callback needs its row
// here as well as its declaration in the struct. The rows mark members private for scripts, though
// the C++ struct leaves them public.
constexpr FieldDef kProbeFields[] = {
    COVANE_FIELD(AnimatedEnableProbe, lastUpdate, kFieldPrivate),
    COVANE_FIELD(AnimatedEnableProbe, lastDeltaTime, kFieldPrivate),
};
constexpr MethodDef kProbeMethods[] = {
    COVANE_METHOD(AnimatedEnableProbe, Update, kMethodPrivate),
    COVANE_METHOD(AnimatedEnableProbe, OnDisable, kMethodPrivate),
    COVANE_METHOD(AnimatedEnableProbe, OnDestroy, kMethodPrivate),
};
constexpr ClassDef kProbe = With(DeclareClass(kAssembly, "KemraTests", "AnimatedEnableProbe",
                                     "KemraEngine.MonoBehaviour", kTypePublic, sizeof(AnimatedEnableProbe)),
    kProbeFields, kProbeMethods);
COVANE_REGISTER_CLASS(RegisteredAnimatedEnableProbe, kProbe)
}
}
