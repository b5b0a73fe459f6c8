#include "Platform/ScriptRuntime/Coroutine.h"

#include <mutex>
#include <unordered_set>

#define GC_THREADS
#include <gc.h>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace covane
{
namespace
{
typedef std::coroutine_handle<CoroutinePromise> Handle;

// The enumerators whose frames still exist. A frame's locals may own memory
// outside the collected heap; an enumerator still reachable when the runtime
// shuts down is never finalised, so shutdown destroys what is left here. The
// set is ordinary memory, which the collector does not scan: it keeps nothing
// alive, and a finalised enumerator leaves it in DestroyFrame.
std::mutex s_LiveFramesLock;
std::unordered_set<CoroutineEnumerator*>& LiveFrames()
{
    static std::unordered_set<CoroutineEnumerator*>* s_Frames = new std::unordered_set<CoroutineEnumerator*>();
    return *s_Frames;
}

Handle HandleOf(const CoroutineEnumerator* e)
{
    return Handle::from_address(e->m_Frame);
}

void DestroyFrame(CoroutineEnumerator* e)
{
    if (e->m_Frame == nullptr)
        return;
    Handle handle = HandleOf(e);
    e->m_Frame = nullptr;
    e->m_Finished = true;
    {
        std::lock_guard<std::mutex> lock(s_LiveFramesLock);
        LiveFrames().erase(e);
    }
    handle.destroy();
}

void FinalizeEnumerator(Object* object)
{
    DestroyFrame(static_cast<CoroutineEnumerator*>(object));
}

constexpr MethodDef kEnumeratorMethods[] = {
    COVANE_METHOD(CoroutineEnumerator, MoveNext, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(CoroutineEnumerator, get_Current, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(CoroutineEnumerator, Reset, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(CoroutineEnumerator, Dispose, kMethodPublic | kMethodVirtual),
};
constexpr FieldDef kEnumeratorFields[] = {
    COVANE_FIELD(CoroutineEnumerator, m_Frame, kFieldPrivate),
    COVANE_FIELD(CoroutineEnumerator, m_Finished, kFieldPrivate),
};
constexpr ClassDef kEnumeratorClass = [] {
    ClassDef def{};
    def.assembly = "mscorlib.dll";
    def.nameSpace = "Covane";
    def.name = "CoroutineEnumerator";
    def.parent = "System.Object";
    def.interfaces = "System.Collections.IEnumerator,System.IDisposable";
    def.typeFlags = kTypeSealed;
    def.instanceSize = sizeof(CoroutineEnumerator);
    def.fields = kEnumeratorFields;
    def.fieldCount = 2;
    def.methods = kEnumeratorMethods;
    def.methodCount = 4;
    def.finalizer = FinalizeEnumerator;
    return def;
}();
COVANE_REGISTER_CLASS(CoroutineEnumerator, kEnumeratorClass)
}

namespace detail
{
void LinkCoroutines()
{
}

void DestroyLiveCoroutineFrames()
{
    // A frame's destructors may end or start other coroutines: take the set
    // again until it stays empty.
    for (;;)
    {
        std::unordered_set<CoroutineEnumerator*> left;
        {
            std::lock_guard<std::mutex> lock(s_LiveFramesLock);
            left.swap(LiveFrames());
        }
        if (left.empty())
            return;
        for (CoroutineEnumerator* e : left)
            DestroyFrame(e);
    }
}
}

void* CoroutinePromise::operator new(size_t size) noexcept
{
    if (!CheckCallAllowed("coroutine creation"))
        return nullptr;
    return GC_MALLOC(size);
}

void CoroutinePromise::operator delete(void*) noexcept
{
    // The collector reclaims the frame once nothing references it.
}

CoroutineEnumerator* CoroutinePromise::get_return_object()
{
    static Class* klass = ClassFromFullName(CoroutineEnumerator::kScriptTypeName);
    CoroutineEnumerator* e = static_cast<CoroutineEnumerator*>(NewObject(klass));
    if (e != nullptr)
    {
        e->m_Frame = Handle::from_promise(*this).address();
        std::lock_guard<std::mutex> lock(s_LiveFramesLock);
        LiveFrames().insert(e);
    }
    return e;
}

bool CoroutineEnumerator::MoveNext()
{
    if (m_Finished || m_Frame == nullptr)
        return false;
    Handle handle = HandleOf(this);
    handle.resume();
    CoroutinePromise& promise = handle.promise();
    if (promise.m_Exception)
    {
        std::exception_ptr thrown = promise.m_Exception;
        promise.m_Exception = nullptr;
        m_Finished = true;
        std::rethrow_exception(thrown);
    }
    if (handle.done())
    {
        m_Finished = true;
        return false;
    }
    return true;
}

Object* CoroutineEnumerator::get_Current()
{
    return m_Frame != nullptr && !m_Finished ? HandleOf(this).promise().m_Current : nullptr;
}

void CoroutineEnumerator::Reset()
{
    RaiseNew("System", "NotSupportedException", "A coroutine cannot be reset");
}

void CoroutineEnumerator::Dispose()
{
    DestroyFrame(this);
}
}
