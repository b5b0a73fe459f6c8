/*
 * Moves and turns a transform over a fixed number of updates, then logs a single line with the
 * resulting pose, the child count and an input check. Update counts its calls in `frames` and
 * hands over to Report exactly once. Report gathers its values as boxed objects, because the
 * script-side Format reads them from an object array.
 */
#include "Tests/Runtime/Mono/TransformProbe.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/KemraString.h"
#include "ScriptAPI/input/Input.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
using namespace covane;
using KemraEngine::Input;

namespace
{
// Whether the call raised ArgumentException with exactly `message`.
template<class Call>
bool RaisesArgumentException(Call call, const char* message)
{
    // The class name is compared exactly, so an exception of a derived class counts as a failure.
    // Only ExceptionCarrier is caught; anything else thrown passes through to the caller.
    try
    {
        call();
    }
    catch (const ExceptionCarrier& carrier)
    {
        return carrier.Get()->m_Class->fullName == "System.ArgumentException" &&
            ExceptionGetMessage(carrier.Get()) == message;
    }
    return false;
}

covane::Object* Box(float value)
{
    return BoxValue(ClassFromFullName("System.Single"), &value);
}
}

void TransformProbe::Update()
{
    auto* transform = static_cast<KemraEngine::Transform*>(get_transform());
    ++frames;
    // The counter is raised before the test, so from zero the calls 1 to 30 move the transform, 30
    // * 3 = 90 degrees in total, and call 31 reports. Later calls only count.
    if (frames <= kMovingFrames)
    {
        transform->Rotate(0.0f, 3.0f, 0.0f);
        transform->Translate(0.0f, 0.0f, 1.0f);
    }
    else if (frames == kMovingFrames + 1)
    {
        Report(transform);
    }
}

void TransformProbe::Report(KemraEngine::Transform* transform)
{
    // Detaching comes before get_childCount below, so the logged count shows whether it worked.
    transform->DetachChildren();
    // Evaluation stops at the first failing check, and the log shows only the combined result.
    // Button 7 is there to provoke the exception.
    bool inputOk = Input::get_touchCount() == 0 && !Input::GetKey(KemraEngine::KeyCode::Space) &&
        RaisesArgumentException([] { Input::GetMouseButton(7); }, "Invalid mouse button index.");
    KemraEngine::Vector3 position = transform->get_position();
    int32_t children = transform->get_childCount();
    Array* args = ArrayNew(ClassFromFullName("System.Object"), 6);
    ArraySetObject(args, 0, Box(position.x));
    ArraySetObject(args, 1, Box(position.y));
    ArraySetObject(args, 2, Box(position.z));
    ArraySetObject(args, 3, Box(transform->get_eulerAngles().y));
    ArraySetObject(args, 4, BoxValue(ClassFromFullName("System.Int32"), &children));
    ArraySetObject(args, 5, StringNew(inputOk ? "ok" : "failed"));
    KemraEngine::Debug::Log(KemraEngine::KemraString::Format(
        StringNew("TransformProbe: ({0:F3}, {1:F3}, {2:F3}) y {3:F1} children {4} input {5}"), args));
}

namespace
{
constexpr FieldDef kProbeFields[] = {COVANE_FIELD(TransformProbe, frames, kFieldPrivate)};
constexpr MethodDef kProbeMethods[] = {COVANE_METHOD(TransformProbe, Update, kMethodPrivate)};
constexpr ClassDef kProbe = With(DeclareClass(kAssembly, "KemraTests", "TransformProbe", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(TransformProbe)), kProbeFields, kProbeMethods);
COVANE_REGISTER_CLASS(RegisteredTransformProbe, kProbe)
}
}
