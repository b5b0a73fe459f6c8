/*
 * Reads the advertising identifier and the tracking setting through a manager object found by
 * run-time lookup. Both queries go through SharedManager, which hands back the class as well as
 * the object, because the instance methods are then looked up on that class. A missing class,
 * method or object ends in a fallback value.
 */
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVDIIDAHelper.h"

#include "Platform/ObjC/ObjCRuntime.h"

namespace
{
// Implementations are cast to these types before the call, so the signatures have to match the
// registered methods; a mismatch is undefined behaviour.
typedef void* (*SharedManagerFunction)();
typedef const char* (*IdentifierFunction)(void*);
typedef bool (*TrackingFunction)(void*);

std::string Joined(std::initializer_list<const char*> pieces)
{
    std::string out;
    for (const char* piece : pieces)
        out += piece;
    return out;
}

// The shared manager, or null without the class or its class method.
void* SharedManager(const ObjCClass*& cls)
{
    cls = ObjCGetClass(JQVDIIDAHelper::GetClassName().c_str());
    if (cls == nullptr)
        return nullptr;
    const ObjCMethod* method = ObjCGetClassMethod(cls, Joined({"shared", "Man", "ager"}).c_str());
    return method != nullptr ? reinterpret_cast<SharedManagerFunction>(method->implementation)() : nullptr;
}
}

std::string JQVDIIDAHelper::GetClassName()
{
    return Joined({"AS", "Ident", "ifier", "Man", "ager"});
}

std::optional<std::string> JQVDIIDAHelper::GetDIIDAFromHelper()
{
    const ObjCClass* cls = nullptr;
    void* manager = SharedManager(cls);
    if (manager == nullptr)
        return std::nullopt;
    auto identifier = ObjCGetImplementation<IdentifierFunction>(cls, Joined({"advert", "ising", "Identifier"}).c_str());
    const char* text = identifier != nullptr ? identifier(manager) : nullptr;
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

int JQVDIIDAHelper::IsLimitedUser()
{
    const ObjCClass* cls = nullptr;
    // Checked apart from SharedManager, whose null result does not tell a missing class from a
    // missing shared object: the first gives 2, the second 0.
    if (ObjCGetClass(GetClassName().c_str()) == nullptr)
        return 2;
    void* manager = SharedManager(cls);
    auto tracking =
        ObjCGetImplementation<TrackingFunction>(cls, Joined({"isAdvert", "ising", "Tracking", "Enabled"}).c_str());
    if (manager == nullptr || tracking == nullptr)
        return 0;
    return tracking(manager) ? 0 : 1;
}
