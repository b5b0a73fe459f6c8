/*
 * Start takes one object through creation, component lookup, messaging, cloning and destruction
 * with script API calls, and logs the tally as a single line. The steps build on each other: the
 * receiver added early counts the messages, and the same child is later cloned and destroyed, so
 * reordering them changes what the checks see. The registrations at the end describe both classes
 * to the script runtime, which makes them and the listed methods known by name.
 */
#include "Tests/Runtime/Mono/ApiProbe.h"

#include <string>

#include "Platform/ScriptRuntime/Invoker.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/KemraString.h"
#include "ScriptAPI/core/Transform.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
using namespace covane;
using KemraEngine::Ref;
using ScriptGameObject = KemraEngine::GameObject;
using ScriptObject = KemraEngine::Object;

void ApiProbe::Start()
{
    int passed = 0;
    std::string failed;
    int number = 0;
    // Checks are numbered from 1 in call order, so inserting one shifts the numbers after it.
    // Failures of the second and fifth leave " 2 5" in the string.
    auto check = [&](bool ok) {
        ++number;
        if (ok)
            ++passed;
        else
            failed += " " + std::to_string(number);
    };

    ScriptGameObject* child = ScriptGameObject::New(StringNew("ApiChild"));
    check(StringToUTF8(child->get_name()) == "ApiChild");
    check(child->GetComponent<KemraEngine::Transform>() != nullptr);
    ApiReceiver* receiver = child->AddComponent<ApiReceiver>();
    check(receiver != nullptr);
    check(receiver != nullptr && child->GetComponent<ApiReceiver>() == receiver);
    child->SendMessage(StringNew("Hit"), nullptr, KemraEngine::SendMessageOptions::RequireReceiver);
    check(receiver != nullptr && receiver->hits == 1);
    // The count going from 1 to 2 shows that a broadcast also reaches the object it starts from.
    child->BroadcastMessageNamed(StringNew("Hit"));
    check(receiver != nullptr && receiver->hits == 2);
    ScriptGameObject* clone = ScriptObject::Instantiate<ScriptGameObject>(child);
    check(clone != nullptr && StringToUTF8(clone->get_name()) == "ApiChild(Clone)");
    ApiReceiver* clonedReceiver = clone != nullptr ? clone->GetComponent<ApiReceiver>() : nullptr;
    check(clonedReceiver != nullptr && clonedReceiver != receiver);
    // The raw pointer stays non-null after destruction, so the next check compares through Ref,
    // which reports a destroyed object as null.
    ScriptObject::DestroyImmediateNow(clone);
    check(Ref<ScriptGameObject>(clone) == nullptr && Ref<ScriptGameObject>(child) != nullptr);
    check(ArrayLength(ScriptObject::FindObjectsOfType<ApiProbe>()) == 1);
    check(StringToUTF8(get_gameObject()->ToString()) == "Probe (KemraEngine.GameObject)");
    // Unlike the immediate form, this leaves the object alive for the rest of Start, and the last
    // check relies on that.
    ScriptObject::DestroyNow(child);
    check(Ref<ScriptGameObject>(child) != nullptr);

    Class* objectClass = ClassFromFullName("System.Object");
    Array* args = ArrayNew(objectClass, 3);
    const int32_t total = number;
    ArraySetObject(args, 0, BoxValue(ClassFromFullName("System.Int32"), &passed));
    ArraySetObject(args, 1, BoxValue(ClassFromFullName("System.Int32"), &total));
    // With checks 2 and 5 failed the line ends in "10 of 12 checks passed (failed: 2 5)"; with
    // none failed the third argument is empty.
    ArraySetObject(args, 2, StringNew(failed.empty() ? "" : (" (failed:" + failed + ")").c_str()));
    KemraEngine::Debug::Log(KemraEngine::KemraString::Format(StringNew("ApiProbe: {0} of {1} checks passed{2}"), args));
}

namespace
{
constexpr FieldDef kReceiverFields[] = {COVANE_FIELD(ApiReceiver, hits, kFieldPublic)};
// Hit is listed here because the messages name it by string.
constexpr MethodDef kReceiverMethods[] = {COVANE_METHOD(ApiReceiver, Hit, kMethodPrivate)};
constexpr ClassDef kReceiver = With(DeclareClass(kAssembly, "KemraTests", "ApiReceiver", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(ApiReceiver)), kReceiverFields, kReceiverMethods);
COVANE_REGISTER_CLASS(RegisteredApiReceiver, kReceiver)

constexpr MethodDef kProbeMethods[] = {COVANE_METHOD(ApiProbe, Start, kMethodPrivate)};
constexpr ClassDef kProbe = WithMethods(DeclareClass(kAssembly, "KemraTests", "ApiProbe", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(ApiProbe)), kProbeMethods);
COVANE_REGISTER_CLASS(RegisteredApiProbe, kProbe)
}
}
