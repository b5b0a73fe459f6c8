/*
 * Keeps a registry of classes by name, each with its own tables of instance and class methods, and
 * runs the load functions registered for a class. Adding and replacing touch only the class's own
 * tables, while the general lookups climb the bases. Load functions wait under the class name, so
 * they may arrive before the class does; ObjCClassDidLoad runs those waiting, and ObjCRegisterLoad
 * runs later ones itself.
 */
#include "Platform/ObjC/ObjCRuntime.h"

#include <map>
#include <memory>
#include <vector>

struct ObjCClass
{
    std::string name;
    ObjCClass* base = nullptr;
    std::map<std::string, ObjCMethod> methods;
    std::map<std::string, ObjCMethod> classMethods;
    bool loaded = false;
    // The load functions already run on this class.
    std::vector<ObjCLoadFunction> ranLoads;
};

namespace
{
// A static inside a function is built on first use, so a registrar running during static
// initialization finds the map ready. The unique_ptr keeps a class at one address, which callers
// and derived classes hold.
std::map<std::string, std::unique_ptr<ObjCClass>>& Classes()
{
    static std::map<std::string, std::unique_ptr<ObjCClass>> s_Classes;
    return s_Classes;
}

// Registered before or after the class exists: static registrars of other
// libraries run in no fixed order with the class's own registration.
std::multimap<std::string, ObjCLoadFunction>& Loads()
{
    static std::multimap<std::string, ObjCLoadFunction> s_Loads;
    return s_Loads;
}

void RunLoad(ObjCClass* cls, ObjCLoadFunction load)
{
    for (ObjCLoadFunction ran : cls->ranLoads)
    {
        if (ran == load)
            return;
    }
    // Noted before the call, so a load function that leads back to ObjCClassDidLoad for this class
    // is not run again.
    cls->ranLoads.push_back(load);
    load(cls);
}
}

void ObjCRegisterLoad(const char* className, ObjCLoadFunction load)
{
    Loads().emplace(className, load);
    ObjCClass* cls = ObjCGetClass(className);
    if (cls != nullptr && cls->loaded)
        RunLoad(cls, load);
}

void ObjCClassDidLoad(ObjCClass* cls)
{
    if (cls == nullptr)
        return;
    // Set before the functions run: one that registers another load for this class then has it run
    // at once.
    cls->loaded = true;
    auto range = Loads().equal_range(cls->name);
    // Copied first because a running load function may add to the multimap. Equal keys keep their
    // order of insertion, which gives the order of registration.
    std::vector<ObjCLoadFunction> loads;
    for (auto it = range.first; it != range.second; ++it)
        loads.push_back(it->second);
    for (ObjCLoadFunction load : loads)
        RunLoad(cls, load);
}

ObjCClass* ObjCRegisterClass(const char* name, ObjCClass* base)
{
    std::unique_ptr<ObjCClass>& slot = Classes()[name];
    // A name already taken keeps its first base; the one passed now is ignored.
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
    // Points into the map, so it stays good when other methods are added and shows a later
    // ObjCReplaceMethod.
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
    // Only the class's own table counts, so a derived class can add a selector its base has and
    // hide the base's method.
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
    // The type text stays as it was, so the new function has to take the same arguments.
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
