#pragma once

#include <cstdint>
#include <string>

#include "Platform/ScriptRuntime/ScriptObject.h"

// Script exceptions. A managed exception object travels up through C++ code
// inside an ExceptionCarrier, a C++ exception that holds it by strong handle
// (the C++ exception object lives outside the scanned memory). Invoke
// catches it and hands the object back; nothing leaves an invoke.
//
// Stack traces come from a per-thread stack of frames that every invoker
// thunk pushes (and COVANE_SCRIPT_FRAME for script code calling script code),
// recorded into the exception when it is raised.
namespace covane
{
struct Class;
struct Image;
struct Method;
struct String;

// System.Exception's layout.
struct Exception : Object
{
    String* _message;
    String* _stackTrace;
    Exception* _innerException;
    int32_t _HResult;  // the error code of the exception's kind
    static constexpr const char* kScriptTypeName = "System.Exception";
};

class ExceptionCarrier
{
public:
    explicit ExceptionCarrier(Exception* exception);
    ExceptionCarrier(const ExceptionCarrier& other);
    ExceptionCarrier& operator=(const ExceptionCarrier&) = delete;
    ~ExceptionCarrier();
    Exception* Get() const;

private:
    uint32_t m_Handle;
};

// The HResult every exception starts with; classes that have their own set it.
constexpr int32_t kHResultException = static_cast<int32_t>(0x80131500);
constexpr int32_t kHResultArgument = static_cast<int32_t>(0x80070057);
constexpr int32_t kHResultPointer = static_cast<int32_t>(0x80004003);

// A new exception of `klass` (which must derive from System.Exception) with
// a UTF-8 message and the HResult of its kind (0x80070057 for
// ArgumentException and its subclasses, 0x80004003 for
// NullReferenceException, else 0x80131500); null when the class is not an
// exception class or the object cannot be made.
Exception* ExceptionNew(Class* klass, const char* message);
// The same by image, namespace and name (null image: core library).
Exception* ExceptionFromName(Image* image, const char* nameSpace, const char* name, const char* message);

// Records the current stack trace into the exception (unless it has one)
// and throws it. Never returns; unwinds into the calling script code.
[[noreturn]] void Raise(Exception* exception);
// Raise of a new exception by class name in the core library; when the class
// is missing, of System.Exception.
[[noreturn]] void RaiseNew(const char* nameSpace, const char* name, const char* message);

// What a C++ exception of unknown kind becomes once caught: the carrier's
// object, or a new System.Exception with what() as its message. Call only
// inside a catch block.
Exception* ExceptionFromCurrent();

std::string ExceptionGetMessage(Exception* exception);
std::string ExceptionGetStackTrace(Exception* exception);

// The per-thread frame stack.
struct Frame
{
    const Method* method;  // or null with `text`
    const char* text;
};

namespace detail
{
// Deeper frames are counted but not recorded.
constexpr int32_t kMaxRecordedFrames = 256;

// Holds metadata pointers and texts only, never managed references. A plain
// per-thread record (zero at thread start), pushed inline by every thunk.
struct FrameStack
{
    Frame frames[kMaxRecordedFrames];
    int32_t depth;
};
extern __thread FrameStack t_Frames;

inline void PushFrame(const Method* method, const char* text)
{
    FrameStack& stack = t_Frames;
    if (stack.depth < kMaxRecordedFrames)
        stack.frames[stack.depth] = Frame{method, text};
    ++stack.depth;
}
}

class FrameScope
{
public:
    explicit FrameScope(const Method* method) { detail::PushFrame(method, nullptr); }
    explicit FrameScope(const char* text) { detail::PushFrame(nullptr, text); }
    ~FrameScope() { --detail::t_Frames.depth; }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;
};

// The calling thread's frames, innermost first, one line each
// ("Ns.Class:Method(System.Int32)\n").
std::string CurrentStackTrace();
int32_t CurrentFrameDepth();
}

// For script code that calls script code directly: a frame named by text.
#define COVANE_SCRIPT_FRAME(text) ::covane::FrameScope covaneScriptFrame(text)
