/*
 * Builds managed exceptions, throws them through C++ inside a carrier, and turns whatever was
 * caught back into a managed object. Raising first writes the thread's recorded frames into the
 * exception as text, then throws a carrier whose strong handle keeps the object alive during
 * unwinding.
 */
#include "Platform/ScriptRuntime/ScriptException.h"

#include <exception>

#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptString.h"

namespace covane
{
namespace detail
{
__thread FrameStack t_Frames;
}

namespace
{
using detail::kMaxRecordedFrames;
using detail::t_Frames;
using detail::FrameStack;

Class* ExceptionClass()
{
    static Class* klass = ClassFromFullName("System.Exception");
    return klass;
}
}

ExceptionCarrier::ExceptionCarrier(Exception* exception) : m_Handle(GCHandleNew(exception))
{
}

// Each copy takes a handle of its own, since every carrier frees its handle when destroyed; a
// shared one would be freed twice.
ExceptionCarrier::ExceptionCarrier(const ExceptionCarrier& other) : m_Handle(GCHandleNew(other.Get()))
{
}

ExceptionCarrier::~ExceptionCarrier()
{
    GCHandleFree(m_Handle);
}

Exception* ExceptionCarrier::Get() const
{
    return static_cast<Exception*>(GCHandleGetTarget(m_Handle));
}

Exception* ExceptionNew(Class* klass, const char* message)
{
    if (klass == nullptr || !ClassIsSubclassOf(klass, ExceptionClass(), false))
        return nullptr;
    Exception* exception = static_cast<Exception*>(NewObject(klass));
    if (exception == nullptr)
        return nullptr;
    exception->_message = StringNew(message != nullptr ? message : "");
    static Class* argumentClass = ClassFromFullName("System.ArgumentException");
    static Class* nullReferenceClass = ClassFromFullName("System.NullReferenceException");
    // Subclasses count too, so a class derived from System.ArgumentException also gets
    // kHResultArgument.
    if (argumentClass != nullptr && ClassIsSubclassOf(klass, argumentClass, false))
        exception->_HResult = kHResultArgument;
    else if (nullReferenceClass != nullptr && ClassIsSubclassOf(klass, nullReferenceClass, false))
        exception->_HResult = kHResultPointer;
    else
        exception->_HResult = kHResultException;
    return exception;
}

Exception* ExceptionFromName(Image* image, const char* nameSpace, const char* name, const char* message)
{
    return ExceptionNew(ClassFromName(image != nullptr ? image : GetCorlib(), nameSpace, name), message);
}

void Raise(Exception* exception)
{
    // The trace must be taken before the throw, because unwinding pops the frames it is read from.
    // An exception raised again keeps its first trace.
    if (exception != nullptr && exception->_stackTrace == nullptr)
        exception->_stackTrace = StringNew(CurrentStackTrace().c_str());
    throw ExceptionCarrier(exception);
}

void RaiseNew(const char* nameSpace, const char* name, const char* message)
{
    Class* klass = ClassFromName(GetCorlib(), nameSpace, name);
    Raise(ExceptionNew(klass != nullptr ? klass : ExceptionClass(), message));
}

Exception* ExceptionFromCurrent()
{
    try
    {
        // Rethrows the exception being handled so that the clauses below can sort it by type. With
        // none in flight, this would end the process.
        throw;
    }
    catch (const ExceptionCarrier& carrier)
    {
        return carrier.Get();
    }
    catch (const std::exception& error)
    {
        return ExceptionNew(ExceptionClass(), error.what());
    }
    catch (...)
    {
        return ExceptionNew(ExceptionClass(), "Unknown native exception");
    }
}

std::string ExceptionGetMessage(Exception* exception)
{
    return exception != nullptr ? StringToUTF8(exception->_message) : std::string();
}

std::string ExceptionGetStackTrace(Exception* exception)
{
    return exception != nullptr ? StringToUTF8(exception->_stackTrace) : std::string();
}

std::string CurrentStackTrace()
{
    const FrameStack& stack = t_Frames;
    std::string text;
    // The depth can exceed the recorded frames: at depth 300 only frames 0 to 255 exist, so the
    // text starts at frame 255 and the 44 innermost are absent.
    int32_t recorded = stack.depth < kMaxRecordedFrames ? stack.depth : kMaxRecordedFrames;
    for (int32_t i = recorded - 1; i >= 0; --i)
    {
        const Frame& frame = stack.frames[i];
        text += frame.method != nullptr ? MethodGetFullName(frame.method) : std::string(frame.text);
        text += "\n";
    }
    return text;
}

int32_t CurrentFrameDepth()
{
    return t_Frames.depth;
}
}
