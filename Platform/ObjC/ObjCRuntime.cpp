#include "Platform/ObjC/ObjCRuntime.h"

#include <map>
#include <memory>

struct ObjCClass
{
    std::string name;
    ObjCClass* base = nullptr;
    std::map<std::string, ObjCMethod> methods;
    std::map<std::string, ObjCMethod> classMethods;
};

namespace
{
std::map<std::string, std::unique_ptr<ObjCClass>>& Classes()
{
    static std::map<std::string, std::unique_ptr<ObjCClass>> s_Classes;
    return s_Classes;
}
}

ObjCClass* ObjCRegisterClass(const char* name, ObjCClass* base)
{
    std::unique_ptr<ObjCClass>& slot = Classes()[name];
    if (!slot)
    {
        slot = std::make_unique<ObjCClass>();
        slot->name = name;
        slot->base = base;
    }
    return slot.get();
}

ObjCClass* ObjCGetClass(const char* name)
{
    auto found = Classes().find(name != nullptr ? name : "");
    return found != Classes().end() ? found->second.get() : nullptr;
}

const char* ObjCGetClassName(const ObjCClass* cls)
{
    return cls != nullptr ? cls->name.c_str() : nullptr;
}

ObjCClass* ObjCGetBaseClass(const ObjCClass* cls)
{
    return cls != nullptr ? cls->base : nullptr;
}

const ObjCMethod* ObjCGetOwnInstanceMethod(const ObjCClass* cls, const char* selector)
{
    if (cls == nullptr || selector == nullptr)
        return nullptr;
    auto found = cls->methods.find(selector);
    return found != cls->methods.end() ? &found->second : nullptr;
}

const ObjCMethod* ObjCGetInstanceMethod(const ObjCClass* cls, const char* selector)
{
    for (; cls != nullptr; cls = cls->base)
    {
        if (const ObjCMethod* method = ObjCGetOwnInstanceMethod(cls, selector))
            return method;
    }
    return nullptr;
}

bool ObjCRespondsToSelector(const ObjCClass* cls, const char* selector)
{
    return ObjCGetInstanceMethod(cls, selector) != nullptr;
}

bool ObjCAddMethod(ObjCClass* cls, const char* selector, ObjCIMP implementation, const char* types)
{
    if (cls == nullptr || selector == nullptr || ObjCGetOwnInstanceMethod(cls, selector) != nullptr)
        return false;
    cls->methods[selector] = ObjCMethod{implementation, types != nullptr ? types : ""};
    return true;
}

ObjCIMP ObjCReplaceMethod(ObjCClass* cls, const char* selector, ObjCIMP implementation)
{
    if (cls == nullptr || selector == nullptr)
        return nullptr;
    auto found = cls->methods.find(selector);
    if (found == cls->methods.end())
        return nullptr;
    const ObjCIMP old = found->second.implementation;
    found->second.implementation = implementation;
    return old;
}

bool ObjCAddClassMethod(ObjCClass* cls, const char* selector, ObjCIMP implementation, const char* types)
{
    if (cls == nullptr || selector == nullptr || cls->classMethods.count(selector) != 0)
        return false;
    cls->classMethods[selector] = ObjCMethod{implementation, types != nullptr ? types : ""};
    return true;
}

const ObjCMethod* ObjCGetClassMethod(const ObjCClass* cls, const char* selector)
{
    for (; cls != nullptr && selector != nullptr; cls = cls->base)
    {
        auto found = cls->classMethods.find(selector);
        if (found != cls->classMethods.end())
            return &found->second;
    }
    return nullptr;
}
