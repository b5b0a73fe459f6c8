/*
 * Gives a class its own implementation of a method it has or inherits, leaving an inherited method
 * as it was for the base class.
 */
#include "Classes/Kemra/ObjCRuntime.h"

#include <string>

#include "Platform/Foundation/NSException.h"

void ObjCSetKnownInstanceMethod(ObjCClass* cls, const char* selector, ObjCIMP implementation)
{
    const ObjCMethod* method = ObjCGetInstanceMethod(cls, selector);
    if (method == nullptr)
    {
        NSHandleAssertionFailure(__FILE__, __LINE__, "m");
        return;
    }
    if (ObjCGetOwnInstanceMethod(cls, selector) != nullptr)
    {
        ObjCReplaceMethod(cls, selector, implementation);
        return;
    }
    // Copied before the class's methods change.
    const std::string types = method->types;
    ObjCAddMethod(cls, selector, implementation, types.c_str());
}
