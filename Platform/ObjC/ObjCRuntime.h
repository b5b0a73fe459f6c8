#pragma once

#include <string>

// The object runtime's classes as the shell uses them: a class has a name, an
// optional base class and instance methods, each a selector with a function
// and the type text that describes its arguments. Lookups walk the bases;
// adding puts a method on the class itself.
// Thread safety: classes are registered and changed on the main thread.
struct ObjCClass;
typedef void (*ObjCIMP)(void);

struct ObjCMethod
{
    ObjCIMP implementation;
    std::string types;
};

// Registers a class (its base registered before, or null); answers the one
// already registered under that name.
ObjCClass* ObjCRegisterClass(const char* name, ObjCClass* base);
ObjCClass* ObjCGetClass(const char* name);
const char* ObjCGetClassName(const ObjCClass* cls);
ObjCClass* ObjCGetBaseClass(const ObjCClass* cls);

// The method for `selector` on the class or its nearest base, or null.
const ObjCMethod* ObjCGetInstanceMethod(const ObjCClass* cls, const char* selector);
// The method the class itself defines (no base), or null.
const ObjCMethod* ObjCGetOwnInstanceMethod(const ObjCClass* cls, const char* selector);
bool ObjCRespondsToSelector(const ObjCClass* cls, const char* selector);
// Adds to the class itself; false (nothing changed) when the class itself
// already defines the selector.
bool ObjCAddMethod(ObjCClass* cls, const char* selector, ObjCIMP implementation, const char* types);
// Replaces the function of the class's own method and answers the old one;
// null (nothing changed) when the class itself does not define it.
ObjCIMP ObjCReplaceMethod(ObjCClass* cls, const char* selector, ObjCIMP implementation);

// Class methods ("+" methods), kept apart from the instance methods.
bool ObjCAddClassMethod(ObjCClass* cls, const char* selector, ObjCIMP implementation, const char* types);
const ObjCMethod* ObjCGetClassMethod(const ObjCClass* cls, const char* selector);

// Class loads: code that extends a class (adds or exchanges its methods)
// registers a load function for the class's name, typically from a static
// registrar of its library. The class's owner calls ObjCClassDidLoad once the
// class and its own methods are in place; each load function then runs once,
// in the order registered. A load registered after that runs at once.
typedef void (*ObjCLoadFunction)(ObjCClass* cls);
void ObjCRegisterLoad(const char* className, ObjCLoadFunction load);
void ObjCClassDidLoad(ObjCClass* cls);

// The implementation cast to the caller's signature.
template<class F>
F ObjCGetImplementation(const ObjCClass* cls, const char* selector)
{
    const ObjCMethod* method = ObjCGetInstanceMethod(cls, selector);
    return method != nullptr ? reinterpret_cast<F>(method->implementation) : nullptr;
}
