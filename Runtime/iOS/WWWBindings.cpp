/*
 * Implements the script class WWW on top of native requests. InitWWW creates a request and stores
 * it in the script object's record field, the getters reach it through Request, and DestroyWWW
 * empties the field and releases the reference. Script strings and header arrays are converted to
 * native ones on the way in, and results become new script objects on the way out.
 * RegisterWWWBindings enters the functions under their script names and installs the hook that
 * lets coroutines wait for a request.
 */
#include "Runtime/iOS/WWWBindings.h"

#include <cstring>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Export/WebRequest/WWW.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Mono/CoroutineHooks.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
constexpr const char* kWWWClass = "KemraEngine.WWW::";

// A reference to the field itself, so callers can replace the handle as well as read it. Null
// means never initialised or already disposed.
WWW*& Handle(ScriptingObjectPtr self)
{
    return ScriptingObjectRecordField<WWW>(self);
}

// The request behind a live script object; a disposed one raises.
WWW& Request(ScriptingObjectPtr self)
{
    // The null test on self comes first because Handle would read through it.
    if (self == nullptr || Handle(self) == nullptr)
        RaiseNullExceptionFormat("WWW class has already been disposed.");
    return *Handle(self);
}

EngineString Text(ScriptingStringPtr text)
{
    EngineString utf8;
    ScriptingStringToUTF8(utf8, text);
    return utf8;
}

// A name or value from a script goes into the request's header block as it
// stands: a line break would start a header (or a request) of its own.
bool IsSafeHeader(const EngineString& name, const EngineString& value)
{
    // A colon ends a header's name, so one inside the name would push the rest into the value.
    // Values may hold colons and may be empty.
    if (name.empty() || name.find_first_of(":\r\n") != EngineString::npos)
        return false;
    return value.find_first_of("\r\n") == EngineString::npos;
}

// The array alternates names and values. A trailing name without a value is ignored: 5 elements
// give two pairs. When a name repeats, the later value wins, and a null array gives no headers.
WWWHeaders HeadersFrom(ScriptingArrayPtr flat)
{
    WWWHeaders headers;
    const int count = ScriptingArrayGetLengthOrZero(flat);
    for (int i = 0; i + 1 < count; i += 2)
    {
        const EngineString name = Text(reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetPointer(flat, i)));
        const EngineString value = Text(reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetPointer(flat, i + 1)));
        if (!IsSafeHeader(name, value))
        {
            // One bad header is dropped and the rest are still sent. The message names the header
            // but leaves out its value.
            LogError(FormatString("The header \"%s\" holds a line break or an invalid name and is not sent",
                name.c_str()));
            continue;
        }
        headers[name] = value;
    }
    return headers;
}

// Takes the handle out of the object before anything else can reach it.
void DropHandle(ScriptingObjectPtr self, bool cancel)
{
    WWW* request = Handle(self);
    Handle(self) = nullptr;
    if (request == nullptr)
        return;
    // Cancel has to come before Release, since the request may be gone once this reference is
    // given up.
    if (cancel)
        request->Cancel();
    request->Release();
}

void InitWWW(ScriptingObjectPtr self, ScriptingStringPtr url, ScriptingArrayPtr postData, ScriptingArrayPtr iHeaders)
{
    if (self == nullptr)
        return;
    const EngineString address = Text(url);
    const WWWHeaders headers = HeadersFrom(iHeaders);
    // No post data is passed as a null body with length -1, which keeps it distinct from an empty
    // array with length 0.
    const void* body = postData != nullptr ? ScriptingArrayElementAddress(postData, 0, 1) : nullptr;
    const int bodyLength = postData != nullptr ? ScriptingArrayGetLength(postData) : -1;
    // A second call on one object would otherwise leave the first request
    // running with nobody to release it.
    DropHandle(self, false);
    Handle(self) = WWW::Create(address.c_str(), body, bodyLength, headers);
}

// Disposing twice does nothing the second time, because DropHandle left the field null; unlike the
// getters, this does not raise.
void DestroyWWW(ScriptingObjectPtr self, bool cancel)
{
    if (self != nullptr)
        DropHandle(self, cancel);
}

bool IsDone(ScriptingObjectPtr self)
{
    return Request(self).IsDone();
}

ScriptingStringPtr Error(ScriptingObjectPtr self)
{
    // Scripts see null, not an empty string, when the request reports no error.
    const char* error = Request(self).GetError();
    return error != nullptr ? ScriptingStringNew(error) : nullptr;
}

ScriptingStringPtr ResponseHeaders(ScriptingObjectPtr self)
{
    return ScriptingStringNew(Request(self).GetResponseHeaders());
}

// Prefers the class the scripting manager already holds and looks it up by name only when there is
// no manager or it has none.
ScriptingClassPtr ByteClass()
{
    ScriptingManager* manager = GetScriptingManager();
    if (manager != nullptr && manager->GetCoreClasses().byte != nullptr)
        return manager->GetCoreClasses().byte;
    return FindScriptingClassQuiet("mscorlib.dll", "System", "Byte");
}

ScriptingArrayPtr Bytes(ScriptingObjectPtr self)
{
    // Straight from the request into the script's array: a download can be large.
    return Request(self).ReadBytes([](const uint8_t* data, uint32_t size) {
        ScriptingArrayPtr array = ScriptingNewArray(ByteClass(), int(size));
        // An empty download still returns an array, of length 0; the copy is skipped because there
        // is no first element to address.
        if (size > 0)
            std::memcpy(ScriptingArrayElementAddress(array, 0, 1), data, size);
        return array;
    });
}

ScriptingObjectPtr GetTexture(ScriptingObjectPtr self, bool markNonReadable)
{
    // Fetched before the texture is created, so a disposed object raises without leaving an unused
    // texture behind.
    WWW& request = Request(self);
    Texture2D* texture = Texture2D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Scripts get a texture object even while the data is incomplete; it is then loaded from null
    // with length 0.
    if (!request.IsDataComplete())
        texture->LoadImageFromMemory(nullptr, 0, false, markNonReadable);
    else
        texture->LoadImageFromMemory(request.GetData(), request.GetSize(), false, markNonReadable);
    return ScriptingObjectFromNative(texture);
}

bool IsCompressedFormat(TextureFormat format)
{
    return format == kTexFormatDXT1 || format == 11 || format == 12;
}

void LoadImageIntoTexture(ScriptingObjectPtr self, ScriptingObjectPtr tex)
{
    WWW& request = Request(self);
    // Until the data is complete the script's texture stays as it was.
    if (!request.IsDataComplete())
        return;
    Texture2D* texture = ScriptingObjectToNative<Texture2D>(tex);
    // Taken before the load, so the decision rests on the format the texture had when the script
    // passed it in.
    const bool compress = IsCompressedFormat(texture->GetTextureFormat());
    texture->LoadImageFromMemory(request.GetData(), request.GetSize(), compress, false);
}

// A coroutine that yields a request resumes through the request's own done
// poller, which keeps the request alive while it waits.
bool CallWhenDone(ScriptingObjectPtr self, DelayedCallback* callback, Object* object, void* userData,
    CleanupUserData* cleanup)
{
    // Reads the field directly instead of through Request: a disposed object answers false here
    // and raises nothing.
    WWW* request = Handle(self);
    if (request == nullptr)
        return false;
    WWW::CallWhenDone(request, callback, object, userData, cleanup);
    return true;
}

void InstallWWWCoroutineWaits()
{
    // Static because only the table's address is handed over, and it must outlive this call.
    static const CoroutineHooks kHooks = {&CallWhenDone};
    SetCoroutineHooks(&kHooks);
}

template<class F>
void Register(const char* member, F* function)
{
    // Joins class and member into the full name, for example "KemraEngine.WWW::InitWWW". The
    // function's type is deduced from the pointer, so a binding's C++ signature has to match its
    // script declaration.
    const std::string name = std::string(kWWWClass) + member;
    covane::RegisterInternalCallTyped(name.c_str(), function);
}
}

void RegisterWWWBindings()
{
    Register("InitWWW", &InitWWW);
    Register("DestroyWWW", &DestroyWWW);
    Register("get_isDone", &IsDone);
    Register("get_error", &Error);
    Register("get_responseHeadersString", &ResponseHeaders);
    Register("get_bytes", &Bytes);
    Register("GetTexture", &GetTexture);
    Register("LoadImageIntoTexture", &LoadImageIntoTexture);
    InstallWWWCoroutineWaits();
}
