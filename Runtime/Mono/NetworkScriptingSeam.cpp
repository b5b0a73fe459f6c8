/*
 * Connects the network layer to scripts through function pointers that are set at install and
 * replaced by default ones at removal. An arriving remote call goes from InvokeScriptRPC through
 * the method lookup to InvokeDecoded, where the declared parameter types decide how the payload is
 * read before the method runs. Network instantiation takes the same decoding path with an empty
 * payload, while view serialisation builds its own arguments around the engine's live stream.
 * Argument storage and the borrowed stream pointer last for one call only. RPC names found by the
 * script cache are passed on to NetworkManager.
 */
#include "Runtime/Mono/NetworkScriptingSeam.h"

#include <cstring>
#include <string>

#include "Platform/RakNet/BitStream.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Network/NetworkAnimationHooks.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkScriptHooks.h"
#include "Runtime/Network/ScriptBitStream.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// Element-type codes of the parameters a remote call can carry.
enum ParameterKind
{
    kKindBoolean = 2,
    kKindInt32 = 8,
    kKindSingle = 12,
    kKindString = 14,
    kKindValueType = 17,
    kKindArray = 29,
};

// The script side's message information, as its value type lays it out.
struct ScriptMessageInfo
{
    // Copied byte for byte into a script argument, so order and widths matter: the timestamp takes
    // bytes 0 to 7, the sender 8 to 11 and the view ID the 12 bytes after that.
    double timestamp;
    int32_t sender;
    NetworkViewID viewID;
};
static_assert(sizeof(ScriptMessageInfo) == 24, "the script value type is 24 bytes");

// Value-type arguments stay here until the call returns: a call has at most
// ScriptingArguments::kMaxArgs parameters, none larger than a slot.
struct ValueSlots
{
    // The largest value written is ScriptMessageInfo with 24 bytes. A new value type over 32 bytes
    // would run into the next parameter's slot.
    static constexpr size_t kSlotSize = 32;
    // One row for each parameter index. Rows start at multiples of 32, so the block's 8-byte
    // alignment holds for every row, which the double in ScriptMessageInfo needs.
    alignas(8) unsigned char bytes[ScriptingArguments::kMaxArgs][kSlotSize];
};

void LogNetworkScriptError(const std::string& text, int32_t instanceID)
{
    LogString(text.c_str(), 0, "", 0, kLogModeError, instanceID);
}

MonoBehaviour* AsScript(Kemra::Component& component)
{
    // Compares the exact class ID, which makes the cast valid. Null is an expected answer for
    // other components: the RPC lookup logs it, the other two callers return quietly.
    return component.GetClassID() == MonoBehaviour::kClassID ? static_cast<MonoBehaviour*>(&component) : nullptr;
}

// The size in the payload of one element of an array parameter, 0 when the
// element class cannot travel. Strings travel one by one (size -1).
int ElementSize(ScriptingClassPtr element)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptingManager* manager = GetScriptingManager();
    if (element == nullptr || manager == nullptr)
        return 0;
    const CoreScriptingClasses& core = manager->GetCoreClasses();
    // The positive sizes are also the in-memory element sizes, because DecodeArray copies payload
    // bits straight into the array.
    if (element == core.boolean || element == core.byte)
        return 1;
    if (element == core.int32 || element == core.single || element == common.networkPlayer)
        return 4;
    if (element == common.networkViewID || element == common.vector3)
        return 12;
    if (element == common.quaternion)
        return 16;
    if (element == core.string)
        return -1;
    return 0;
}

// Reads one call's arguments into an invocation, parameter by parameter.
class ArgumentDecoder
{
public:
    ArgumentDecoder(RakNet::BitStream& payload, const NetworkMessageInfoRecord& info)
        : m_Payload(payload), m_Stream(payload, true), m_Info(info)
    {
    }

    // False when a parameter's type cannot travel or its value is not there.
    bool Decode(const ScriptingMethod& method, ScriptingArguments& arguments)
    {
        const int count = ScriptingMethodGetParamCount(method);
        // Checked before anything is read, because the parameter index also picks a row of
        // m_Slots.
        if (count > ScriptingArguments::kMaxArgs)
            return false;
        // The declared types decide how the payload is read, so parameters must be taken in
        // declaration order; one wrong type would shift the reading of those that follow.
        for (int i = 0; i < count; ++i)
            if (!DecodeParameter(ScriptingMethodGetParamType(method, i), i, arguments))
                return false;
        // The scalar reads don't report failure one by one. A read that failed in m_Stream shows
        // up here, after its argument was already added, so the caller must drop the whole call on
        // false.
        return m_Stream.GetNoError();
    }

private:
    bool DecodeParameter(ScriptingTypePtr type, int index, ScriptingArguments& arguments)
    {
        if (type == nullptr || type->byRef)
            return false;
        switch (ScriptingTypeGetKind(type))
        {
        case kKindBoolean:
        {
            bool value = false;
            m_Stream.SerializeBool(value);
            arguments.AddBoolean(value);
            return true;
        }
        case kKindInt32:
        {
            int32_t value = 0;
            m_Stream.SerializeInt(value);
            arguments.AddInt(value);
            return true;
        }
        case kKindSingle:
        {
            float value = 0.0f;
            m_Stream.SerializeFloat(value, 0.0f);
            arguments.AddFloat(value);
            return true;
        }
        case kKindString:
            AddString(arguments);
            return true;
        case kKindValueType:
            return DecodeValue(ScriptingClassFromType(type), m_Slots.bytes[index], arguments);
        case kKindArray:
            return DecodeArray(ScriptingTypeGetClassOrElementClass(type), arguments);
        default:
            return false;
        }
    }

    // A failed decode gives a null string, and the reading goes on.
    void AddString(ScriptingArguments& arguments)
    {
        std::string text;
        // Strings are read from m_Payload directly, the same payload m_Stream is built over, so
        // both kinds of read advance one position.
        if (m_Payload.ReadString(text))
            arguments.AddString(text.c_str());
        else
            arguments.AddString(nullptr);
    }

    bool DecodeValue(ScriptingClassPtr klass, unsigned char* slot, ScriptingArguments& arguments)
    {
        const CommonScriptingClasses& common = GetCommonScriptingClasses();
        if (klass == nullptr)
            return false;
        // Filled from the record that came with the call, not from the payload. A method taking an
        // int and this type reads just the int from the payload.
        if (klass == common.networkMessageInfo)
        {
            const ScriptMessageInfo info{m_Info.timestamp, m_Info.sender, m_Info.viewID};
            std::memcpy(slot, &info, sizeof(info));
        }
        else if (klass == common.networkPlayer)
        {
            int32_t player = 0;
            m_Stream.SerializeInt(player);
            std::memcpy(slot, &player, sizeof(player));
        }
        else if (klass == common.networkViewID)
        {
            NetworkViewID id;
            m_Stream.SerializeViewID(id);
            std::memcpy(slot, &id, sizeof(id));
        }
        else if (klass == common.vector3)
        {
            Vector3f value(0, 0, 0);
            m_Stream.SerializeVector3(value, 0.0f);
            std::memcpy(slot, &value, sizeof(value));
        }
        else if (klass == common.quaternion)
        {
            Quaternionf value(0, 0, 0, 1);
            m_Stream.SerializeQuaternion(value, 0.0f);
            std::memcpy(slot, &value, sizeof(value));
        }
        else
            return false;
        arguments.AddStruct(slot);
        return true;
    }

    // An element count, then the elements. A count that is negative or
    // larger than what is left of the payload refuses the call before
    // anything is made.
    bool DecodeArray(ScriptingClassPtr element, ScriptingArguments& arguments)
    {
        const int size = ElementSize(element);
        int32_t count = 0;
        if (size == 0 || !m_Payload.Read(count) || count < 0)
            return false;
        // Every string takes at least its 16-bit length.
        const uint64_t bitsPerElement = size > 0 ? static_cast<uint64_t>(size) * 8u : 16u;
        // The product is taken in 64 bits: 33554432 quaternions of 128 bits come to 2^32, which
        // would wrap to 0 in 32 bits and pass. Three Vector3 elements need 3 * 12 * 8 = 288 unread
        // bits, ten strings at least 160.
        if (static_cast<uint64_t>(count) * bitsPerElement > m_Payload.GetNumberOfUnreadBits())
            return false;
        // A count of 0 passes the check and gives the method an empty array, not null.
        ScriptingArrayPtr array = ScriptingNewArray(element, count);
        if (array == nullptr)
            return false;
        // Strings are script objects and are created one at a time; one that can't be read leaves
        // its element unset and the loop goes on. Other elements are copied into the array's
        // memory in a single read, skipped for an empty array because it has no element 0 to
        // address.
        if (size < 0)
        {
            for (int i = 0; i < count; ++i)
            {
                std::string text;
                if (m_Payload.ReadString(text))
                    ScriptingArraySetObject(array, i, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(text.c_str())));
            }
        }
        else if (count > 0 &&
            !m_Payload.ReadBits(static_cast<unsigned char*>(ScriptingArrayElementAddress(array, 0, size)),
                static_cast<uint32_t>(count) * static_cast<uint32_t>(size) * 8u, true))
            return false;
        arguments.AddArray(array);
        return true;
    }

    RakNet::BitStream& m_Payload;
    ScriptBitStream m_Stream;
    const NetworkMessageInfoRecord& m_Info;
    ValueSlots m_Slots;
};

// Keeps a missing method apart from a failure: kNotHere is silent, while kError means the reason
// was already logged.
enum class RPCLookup
{
    kFound,
    kNotHere,
    kError,
};

RPCLookup FindRPCMethod(MonoBehaviour* script, const char* name, ScriptingMethod& method)
{
    if (script == nullptr)
    {
        LogNetworkScriptError("RPC call failed because the observed object is not a script.", 0);
        return RPCLookup::kError;
    }
    if (!script->HasInstance() || script->GetClass() == nullptr)
    {
        LogNetworkScriptError(
            std::string("RPC call failed because the script couldn't be loaded. The function was '") + name + "'.",
            script->GetInstanceID());
        return RPCLookup::kError;
    }
    // No parameter count is asked for (-1): a mismatch between the declaration and the payload is
    // left for the decoder to find.
    ScriptingMethodLookupWithFlags(method, script->GetClass(), name, -1, kScriptingMethodInstanceOnly);
    if (method.IsNull())
        return RPCLookup::kNotHere;
    // The name comes with the arriving call and could match other instance methods of the script,
    // so the attribute decides which ones a remote call may run.
    if (!ScriptingMethodHasAttribute(method, GetCommonScriptingClasses().rpc))
    {
        LogNetworkScriptError(std::string("RPC call failed because the function '") + name + "' in '" +
                script->GetScriptClassName().c_str() +
                "' does not have the RPC attribute. You need to add the RPC attribute in front of the function "
                "declaration",
            script->GetInstanceID());
        return RPCLookup::kError;
    }
    return RPCLookup::kFound;
}

// Runs the method with the decoded arguments; an enumerator it answers runs
// on as a coroutine of the script. A thrown exception is logged by the
// invocation and fails the call.
bool InvokeDecoded(MonoBehaviour& script, const ScriptingMethod& method, RakNet::BitStream& payload,
    const NetworkMessageInfoRecord& info)
{
    ScriptingInvocation invocation(method);
    invocation.object = script.GetInstance();
    invocation.logContext = script.GetInstanceID();
    // The decoder holds the bytes of the value-type arguments, so it must stay in scope until
    // Invoke returns; narrowing its scope to the decoding would leave those arguments pointing at
    // dead storage.
    ArgumentDecoder decoder(payload, info);
    if (!decoder.Decode(method, invocation.arguments))
    {
        LogNetworkScriptError(std::string("Failed to invoke arriving RPC method because the parameters didn't match "
                                          "the function declaration. '") +
                ScriptingMethodGetName(method) + "' of '" + script.GetScriptClassName().c_str() + "'.",
            script.GetInstanceID());
        return false;
    }
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception, false);
    if (exception != nullptr)
        return false;
    if (result != nullptr)
        script.StartCoroutineWithMethod(method, result);
    return true;
}

int InvokeScriptRPC(Kemra::Component& component, const char* name, RakNet::BitStream& arguments,
    const NetworkMessageInfoRecord& info)
{
    // script may be null here. FindRPCMethod turns that into kError, so the dereference below is
    // reached only with a loaded script.
    MonoBehaviour* script = AsScript(component);
    ScriptingMethod method;
    switch (FindRPCMethod(script, name, method))
    {
    case RPCLookup::kNotHere:
        return kRPCNotHere;
    case RPCLookup::kError:
        return kRPCFailed;
    case RPCLookup::kFound:
        break;
    }
    return InvokeDecoded(*script, method, arguments, info) ? kRPCInvoked : kRPCFailed;
}

void CallOnNetworkInstantiate(Kemra::Component& component, const NetworkMessageInfoRecord& info)
{
    MonoBehaviour* script = AsScript(component);
    if (script == nullptr)
        return;
    if (!script->HasInstance() || script->GetClass() == nullptr)
    {
        LogNetworkScriptError(std::string("Network instantiated object, ") + script->GetGameObject().GetName() +
                ", has a missing script component attached",
            script->GetInstanceID());
        return;
    }
    const ScriptingMethod method = script->GetMethod(MonoBehaviour::kOnNetworkInstantiate);
    if (method.IsNull())
        return;
    // With nothing to read, only the message information can be filled in with real data. A method
    // that declares an int, for example, is refused as a parameter mismatch, because its value
    // isn't there.
    RakNet::BitStream nothing;
    InvokeDecoded(*script, method, nothing, info);
}

// The script's stream wraps the engine's for the call only: its pointer is
// cleared after, so a script that keeps the stream finds it empty.
void CallOnSerializeNetworkView(Kemra::Component& component, ScriptBitStream& stream,
    const NetworkMessageInfoRecord& info)
{
    MonoBehaviour* script = AsScript(component);
    if (script == nullptr || !script->HasInstance())
        return;
    const ScriptingMethod method = script->GetMethod(MonoBehaviour::kOnSerializeNetworkView);
    ScriptingClassPtr streamClass = GetCommonScriptingClasses().bitStream;
    if (method.IsNull() || streamClass == nullptr)
        return;
    ScriptingObjectPtr scriptStream = ScriptingNewObject(streamClass);
    if (scriptStream == nullptr)
        return;
    ScriptingObjectRecordField<ScriptBitStream>(scriptStream) = &stream;
    ScriptMessageInfo scriptInfo{info.timestamp, info.sender, info.viewID};
    ScriptingInvocation invocation(method);
    invocation.object = script->GetInstance();
    invocation.logContext = script->GetInstanceID();
    invocation.arguments.AddObject(scriptStream);
    // The message information is optional: a method with one parameter gets the stream alone.
    // scriptInfo is a local of this function so that it outlives Invoke.
    if (ScriptingMethodGetParamCount(method) == 2)
        invocation.arguments.AddStruct(&scriptInfo);
    // The exception is received so that control comes back here and the pointer below is cleared
    // even when the script throws.
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception, false);
    ScriptingObjectRecordField<ScriptBitStream>(scriptStream) = nullptr;
}

void RegisterRPCMethod(const char* name)
{
    NetworkManager::RegisterScriptRPCName(name);
}

// The network layer cannot name the legacy animation component; this layer
// sees both.
Animation* AnimationOf(Kemra::Component& component)
{
    return component.IsDerivedFromClassID(Animation::kClassID) ? static_cast<Animation*>(&component) : nullptr;
}
} // namespace

void InstallNetworkScriptingSeam()
{
    NetworkScriptHooks hooks;
    hooks.invokeRPC = &InvokeScriptRPC;
    hooks.networkInstantiate = &CallOnNetworkInstantiate;
    hooks.serializeView = &CallOnSerializeNetworkView;
    SetNetworkScriptHooks(hooks);
    NetworkAnimationHooks animation;
    animation.animationOf = &AnimationOf;
    SetNetworkAnimationHooks(animation);
    MonoScriptCache::SetRPCRegistrationCallback(&RegisterRPCMethod);
}

void RemoveNetworkScriptingSeam()
{
    // Default-constructed hook sets replace the function pointers and the cache callback is
    // cleared, undoing all three registrations made at install.
    SetNetworkScriptHooks(NetworkScriptHooks{});
    SetNetworkAnimationHooks(NetworkAnimationHooks{});
    MonoScriptCache::SetRPCRegistrationCallback(nullptr);
}
