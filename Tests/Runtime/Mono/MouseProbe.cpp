/*
 * Gathers the names of the mouse messages a component receives into one shared line and logs it at
 * LateUpdate, so a frame without messages logs nothing.
 */
#include "Tests/Runtime/Mono/MouseProbe.h"

#include "Platform/ScriptRuntime/ScriptString.h"
#include "ScriptAPI/core/Debug.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
using namespace covane;

std::string& MouseProbe::Frame()
{
    // The line is shared by all probes: the first to reach LateUpdate logs and clears what every
    // one of them noted.
    static std::string s_Frame;
    return s_Frame;
}

void MouseProbe::Note(const char* message)
{
    Frame() += Frame().empty() ? message : std::string(" ") + message;
}

void MouseProbe::LateUpdate()
{
    if (Frame().empty())
        return;
    KemraEngine::Debug::Log(StringNew(("MouseProbe: " + Frame()).c_str()));
    Frame().clear();
}

namespace
{
constexpr MethodDef kProbeMethods[] = {
    KEMRA_MOUSE_MESSAGE_ROWS(MouseProbe),
    COVANE_METHOD(MouseProbe, LateUpdate, kMethodPrivate),
};
constexpr ClassDef kProbe = WithMethods(DeclareClass(kAssembly, "KemraTests", "MouseProbe", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(MouseProbe)), kProbeMethods);
COVANE_REGISTER_CLASS(RegisteredMouseProbe, kProbe)
}
}
