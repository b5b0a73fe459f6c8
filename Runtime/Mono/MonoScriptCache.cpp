/*
 * Builds and shares, for each script class, a table that maps message indices to the script
 * methods that receive them. GetOrCreateRetainedScriptCache turns the class into a key text and
 * hash, asks the manager's table for an existing cache and otherwise creates one, whose Build
 * classifies the class and fills the slots. The common messages come first in the table, followed
 * by those of the message registry. One global mutex covers the lookup, the reference counts and
 * the calls that update the manager's table. Methods with unsuitable signatures are logged and
 * left out.
 */
#include "Runtime/Mono/MonoScriptCache.h"

#include <cstring>
#include <map>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/MurmurHash.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Object.h"

namespace
{
constexpr uint32_t kScriptCacheHashSeed = 0xd00dd00d;
constexpr int32_t kScriptErrorMode = 2052;
constexpr const char* kScriptErrorFile = "Runtime/Mono/MonoScriptCache";
constexpr int32_t kAnyClassMessageParameter = 100003;
// Parameter kinds below this are native class IDs and are tested by derivation; from here on they
// are compared for equality, apart from the one that accepts any class.
constexpr int32_t kFirstPseudoParameter = 100000;
// These index s_CommonMessages, where "Start" and "Main" each appear twice; the second pair of
// slots also takes methods that return an enumerator. Reordering the table means changing these
// numbers as well.
constexpr int kStartSlot = 4;
constexpr int kMainSlot = 5;
constexpr int kStartCoroutineSlot = 10;
constexpr int kMainCoroutineSlot = 11;

// Declared ahead because the message table below takes their addresses.
ScriptingMethod FindOnRenderImage(const ScriptingMethod& candidate, ScriptingClassPtr klass, Object* owner);
ScriptingMethod FindOnSerializeNetworkView(const ScriptingMethod& candidate, ScriptingClassPtr klass, Object* owner);
ScriptingMethod FindOnNetworkInstantiate(const ScriptingMethod& candidate, ScriptingClassPtr klass, Object* owner);
ScriptingMethod FindOnAudioFilterRead(const ScriptingMethod& candidate, ScriptingClassPtr klass, Object* owner);

// One fixed slot of the method table. A null name leaves the slot empty; a null finder means the
// method may take no parameters, while a set finder does the whole signature check itself.
struct CommonMessage
{
    const char* name;
    MonoScriptCache::CommonMessageFinder finder;
};

// Slots 21-27 stay empty until the module that calls them names them.
CommonMessage s_CommonMessages[MonoScriptCache::kCommonMessageCount] = {
    {"Update", nullptr},
    {"LateUpdate", nullptr},
    {"FixedUpdate", nullptr},
    {"Awake", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderObject", nullptr},
    {"OnEnable", nullptr},
    {"OnDisable", nullptr},
    {"OnDisableINTERNAL", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderImage", FindOnRenderImage},
    {"OnDrawGizmos", nullptr},
    {"OnGUI", nullptr},
    {"OnValidate", nullptr},
    {"OnSerializeNetworkView", FindOnSerializeNetworkView},
    {"OnNetworkInstantiate", FindOnNetworkInstantiate},
    {"OnDestroy", nullptr},
    {"OnAudioFilterRead", FindOnAudioFilterRead},
    {"OnDidApplyAnimationProperties", nullptr},
};

// Shared by all caches and consulted only while one is being built, so classes built earlier are
// not reported to a callback set later.
MonoScriptCache::RPCRegistrationCallback s_RPCRegistrationCallback = nullptr;

void LogScriptError(const EngineString& text, Object* owner)
{
    ScriptingManager* manager = GetScriptingManager();
    // The error is tied to the owner's instance ID, or to 0 without an owner.
    LogString(text.c_str(), 0, kScriptErrorFile, __LINE__, kScriptErrorMode,
        owner != nullptr ? owner->GetInstanceID() : 0, manager != nullptr ? manager->GetInstanceID() : 0);
}

const char* ClassNameOf(ScriptingClassPtr klass)
{
    const char* name = klass != nullptr ? ScriptingClassGetName(klass) : nullptr;
    return name != nullptr ? name : "";
}

ScriptingClassPtr ParameterClass(const ScriptingMethod& method, int index)
{
    ScriptingTypePtr type = ScriptingMethodGetParamType(method, index);
    return type != nullptr ? ScriptingClassFromType(type) : nullptr;
}

ScriptingClassPtr CoreObjectClass()
{
    // The manager's class table is preferred; the direct lookup serves when there is no manager or
    // its table does not have the class yet.
    if (ScriptingManager* manager = GetScriptingManager())
        if (manager->GetCoreClasses().object != nullptr)
            return manager->GetCoreClasses().object;
    return ScriptingClassFromName(ScriptingGetCorlib(), "System", "Object");
}

ScriptingClassPtr CoreEnumeratorClass()
{
    if (ScriptingManager* manager = GetScriptingManager())
        if (manager->GetCoreClasses().iEnumerator != nullptr)
            return manager->GetCoreClasses().iEnumerator;
    return ScriptingClassFromName(ScriptingGetCorlib(), "System.Collections", "IEnumerator");
}

ScriptingMethod CheckedOrNull(const ScriptingMethod& candidate, ScriptingClassPtr klass, Object* owner,
    std::initializer_list<ScriptingClassPtr> expected)
{
    // On a mismatch the error has been logged by the call, and the empty method returned below
    // leaves the slot unused.
    if (MonoScriptCache::FindMethodWithSignature(candidate, klass, expected.begin(), (int)expected.size(), owner))
        return candidate;
    return ScriptingMethod{};
}

ScriptingMethod FindOnRenderImage(const ScriptingMethod& candidate, ScriptingClassPtr klass, Object* owner)
{
    ScriptingClassPtr renderTexture = GetCommonScriptingClasses().renderTexture;
    return CheckedOrNull(candidate, klass, owner, {renderTexture, renderTexture});
}

ScriptingMethod FindOnSerializeNetworkView(const ScriptingMethod& candidate, ScriptingClassPtr klass, Object* owner)
{
    CommonScriptingClasses& common = GetCommonScriptingClasses();
    // One parameter selects the short form. Any other count is checked against the two-parameter
    // form, so a method with three is reported as needing exactly 2.
    if (ScriptingMethodGetParamCount(candidate) == 1)
        return CheckedOrNull(candidate, klass, owner, {common.bitStream});
    return CheckedOrNull(candidate, klass, owner, {common.bitStream, common.networkMessageInfo});
}

ScriptingMethod FindOnNetworkInstantiate(const ScriptingMethod& candidate, ScriptingClassPtr klass, Object* owner)
{
    return CheckedOrNull(candidate, klass, owner, {GetCommonScriptingClasses().networkMessageInfo});
}

ScriptingMethod FindOnAudioFilterRead(const ScriptingMethod& candidate, ScriptingClassPtr klass, Object* owner)
{
    ScriptingManager* manager = GetScriptingManager();
    // Without a manager both expected classes are null, and then only parameters of type
    // System.Object fit.
    ScriptingClassPtr floats = manager != nullptr ? manager->GetCoreClasses().floatSingleArray : nullptr;
    ScriptingClassPtr int32 = manager != nullptr ? manager->GetCoreClasses().int32 : nullptr;
    return CheckedOrNull(candidate, klass, owner, {floats, int32});
}

// Orders names by their characters. The default order for pointers would compare addresses, and
// equal names from different classes would not meet in one entry.
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
typedef std::map<const char*, ScriptingMethod, CStringLess,
    stl_allocator<std::pair<const char* const, ScriptingMethod>, kMemScriptManager>>
    MethodsByName;

// The class and its bases up to and including KemraEngine.Object, derived first.
void CollectClassChain(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& chain)
{
    // If this class is not known, the walk simply goes on to the root of the hierarchy.
    ScriptingClassPtr stop = GetCommonScriptingClasses().object;
    for (ScriptingClassPtr c = klass; c != nullptr; c = ScriptingClassGetParent(c))
    {
        chain.push_back(c);
        if (c == stop)
            break;
    }
}

void CollectInstanceMethods(const dynamic_array<ScriptingClassPtr>& chain, MethodsByName& out)
{
    // Bases first, so that a derived class's method of the same name replaces
    // the base's whatever its visibility.
    ScriptingMethodVector methods;
    // The decrement sits in the test because the index is unsigned: a chain of 3 is visited as 2,
    // 1, 0, and an empty chain not at all.
    for (size_t i = chain.size(); i-- > 0;)
    {
        methods.clear();
        ScriptingClassCollectMethods(chain[i], methods);
        // Static methods are skipped and so cannot replace an inherited instance method. Overloads
        // share one entry, in which the one collected last stays.
        for (const ScriptingMethod& method : methods)
            if (ScriptingMethodIsInstance(method))
                out[ScriptingMethodGetName(method)] = method;
    }
}

bool ReturnsEnumerator(const ScriptingMethod& method)
{
    ScriptingTypePtr type = ScriptingMethodGetReturnType(method);
    ScriptingClassPtr returned = type != nullptr ? ScriptingClassFromType(type) : nullptr;
    ScriptingClassPtr enumerator = CoreEnumeratorClass();
    // If the enumerator class cannot be found, no method counts as a coroutine.
    return returned != nullptr && enumerator != nullptr && ScriptingClassIsSubclassOf(returned, enumerator);
}

bool MessageParameterAccepted(const MessageIdentifier& message, ScriptingClassPtr parameter)
{
    if (parameter == nullptr)
        return false;
    // The tests go from the exact type named by the message, through System.Object, which fits any
    // message that carries a parameter, to the kind of class.
    if (message.scriptParameterTypeName != nullptr && message.scriptParameterTypeName[0] != '\0' &&
        FindEngineScriptClass(message.scriptParameterTypeName) == parameter)
        return true;
    if (parameter == CoreObjectClass())
        return true;
    const int32_t kind = message.parameterClassID;
    if (kind < kFirstPseudoParameter)
    {
        // The method's parameter class must be the message's class or derive from it; a script
        // class without a native class ID is refused.
        const int classID = ScriptClassToClassID(parameter);
        return classID >= 0 && IsDerivedFrom(classID, kind);
    }
    if (kind == kAnyClassMessageParameter)
        return true;
    ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr && manager->GetClassIDForScriptingClass(parameter) == kind;
}

const char* MessageParameterTypeName(const MessageIdentifier& message)
{
    if (message.parameterClassID < kFirstPseudoParameter)
        return ::Object::ClassIDToName(message.parameterClassID);
    return message.scriptParameterTypeName != nullptr ? message.scriptParameterTypeName : "";
}
}

// ---- MonoScriptCache ----

Mutex& GetScriptCacheMutex()
{
    // Being local, the mutex is constructed on first use, which the language makes thread-safe. It
    // must allow relocking by the same thread: Retain locks it while
    // GetOrCreateRetainedScriptCache already holds it.
    static Mutex s_Mutex;
    return s_Mutex;
}

// The count starts at 1, the creation reference, which belongs to the manager's table or, without
// a manager, to the caller.
MonoScriptCache::MonoScriptCache(uint32_t nameHash, ScriptingClassPtr klass)
    : m_RefCount(1), m_Class(klass), m_Methods(kMemDynamicArray), m_ScriptType(kScriptTypeNotInitialized),
      m_NameHash(nameHash), m_IsStateMachineBehaviour(false), m_IsSharedBetweenAnimators(false),
      m_TransferCommands(nullptr), m_SupportedMessages(kSupportedMessagesUnknown)
{
}

MonoScriptCache::~MonoScriptCache()
{
    DestroyScriptTransferCommandCache(m_TransferCommands.exchange(nullptr));
}

MonoScriptCache* MonoScriptCache::Create(const char* keyText, ScriptingClassPtr klass, Object* owner)
{
    // A null key text is hashed like an empty one. The new cache is not in any table until Retain
    // registers it.
    MonoScriptCache* cache =
        KEMRA_NEW(MonoScriptCache, kMemScriptManager)(ComputeScriptCacheHash(keyText != nullptr ? keyText : ""), klass);
    cache->Build(owner);
    return cache;
}

void MonoScriptCache::Build(Object* owner)
{
    // Each early return below leaves the method table empty, so GetMethod yields an empty method
    // for every index of an unusable class.
    ScriptingClassPtr klass = m_Class;
    if (klass == nullptr)
    {
        m_ScriptType = kScriptTypeMissing;
        return;
    }
    // Interfaces carry the abstract flag too.
    if (ScriptingClassIsAbstract(klass) || ScriptingClassIsInterface(klass))
    {
        m_ScriptType = kScriptTypeAbstract;
        return;
    }
    if (ScriptingClassHasGenericFlag(klass))
    {
        m_ScriptType = kScriptTypeGeneric;
        return;
    }
    CommonScriptingClasses& common = GetCommonScriptingClasses();
    if (common.monoBehaviour != nullptr && ScriptingClassIsSubclassOf(klass, common.monoBehaviour))
        m_ScriptType = kScriptTypeMonoBehaviour;
    else if (common.scriptableObject != nullptr && ScriptingClassIsSubclassOf(klass, common.scriptableObject))
        m_ScriptType = kScriptTypeScriptableObject;
    else
    {
        m_ScriptType = kScriptTypeNotDerived;
        return;
    }

    MessageRegistry* registry = GetMessageRegistry();
    // The table gets its size from the messages registered at this moment. An index for a message
    // registered later lies past the end, and GetMethod answers it with an empty method.
    const int messageCount = registry != nullptr ? registry->GetMessageCount() : 0;
    m_Methods.resize_initialized((size_t)(kCommonMessageCount + messageCount), ScriptingMethod{});

    dynamic_array<ScriptingClassPtr> chain(kMemScriptManager);
    CollectClassChain(klass, chain);
    MethodsByName byName;
    CollectInstanceMethods(chain, byName);
    const char* className = ClassNameOf(klass);

    for (int slot = 0; slot < kCommonMessageCount; ++slot)
    {
        const CommonMessage& common = s_CommonMessages[slot];
        if (common.name == nullptr)
            continue;
        auto found = byName.find(common.name);
        if (found == byName.end())
            continue;
        const ScriptingMethod& method = found->second;
        // With a finder its answer is final, even an empty one; the parameter and coroutine checks
        // below do not apply.
        if (common.finder != nullptr)
        {
            m_Methods[(size_t)slot] = common.finder(method, klass, owner);
            continue;
        }
        if (ScriptingMethodGetParamCount(method) > 0)
        {
            LogScriptError(FormatString("Script error (%s): %s() can not take parameters.", className, common.name),
                owner);
            continue;
        }
        // The return type decides the slot. A Start that returns an enumerator fills only slot 10
        // and is passed over silently at slot 4, while a plain Start fills both. An Update that
        // returns an enumerator is logged and its slot stays empty.
        if (ReturnsEnumerator(method))
        {
            if (slot == kStartCoroutineSlot || slot == kMainCoroutineSlot)
                m_Methods[(size_t)slot] = method;
            else if (slot != kStartSlot && slot != kMainSlot)
                LogScriptError(FormatString("Script error (%s): %s() can not be a coroutine.", className, common.name),
                    owner);
            continue;
        }
        m_Methods[(size_t)slot] = method;
    }

    for (int i = 0; i < messageCount; ++i)
    {
        const MessageIdentifier message = registry->GetMessageIdentifier(i);
        // The slot of a message that is not sent to scripts stays empty but is not removed, so
        // that registry index i remains at kCommonMessageCount + i.
        if ((message.options & MessageIdentifier::kSendToScripts) == 0 || message.messageName == nullptr)
            continue;
        auto found = byName.find(message.messageName);
        if (found == byName.end())
            continue;
        const ScriptingMethod& method = found->second;
        const int parameterCount = ScriptingMethodGetParamCount(method);
        EngineString reason;
        // A method without parameters passes even when the message carries one. With a
        // parameterClassID of 0 the message carries none, so a method with one parameter is
        // refused.
        if (parameterCount >= 2)
            reason = "The message must have 0 or 1 parameters.\n";
        else if (parameterCount == 1 && message.parameterClassID == 0)
            reason = "The message may not have any parameters.\n";
        else if (parameterCount == 1 && !MessageParameterAccepted(message, ParameterClass(method, 0)))
            reason = FormatString("This message parameter has to be of type: %s\n", MessageParameterTypeName(message));
        if (!reason.empty())
        {
            LogScriptError(FormatString("Script error: %s\n%sThe message will be ignored.", message.messageName,
                               reason.c_str()),
                owner);
            continue;
        }
        m_Methods[(size_t)(kCommonMessageCount + i)] = method;
    }

    if (s_RPCRegistrationCallback != nullptr && common.rpc != nullptr)
    {
        ScriptingMethodVector methods;
        // The chain is walked again instead of using byName, because that map keeps one method per
        // name and would hide a marked base method behind a derived one. A name can therefore be
        // reported more than once.
        for (ScriptingClassPtr c : chain)
        {
            methods.clear();
            ScriptingClassCollectMethods(c, methods);
            for (const ScriptingMethod& method : methods)
                if (ScriptingMethodIsInstance(method) && ScriptingMethodHasAttribute(method, common.rpc))
                    s_RPCRegistrationCallback(ScriptingMethodGetName(method));
        }
    }

    m_IsStateMachineBehaviour =
        common.stateMachineBehaviour != nullptr && ScriptingClassIsSubclassOf(klass, common.stateMachineBehaviour);
    m_IsSharedBetweenAnimators = common.sharedBetweenAnimatorsAttribute != nullptr &&
        ScriptingClassHasAttribute(klass, common.sharedBetweenAnimatorsAttribute);
}

ScriptingMethod MonoScriptCache::GetMethod(int index) const
{
    // The bounds test covers both unusable classes, whose table is empty, and indices newer than
    // the table.
    if (index < 0 || (size_t)index >= m_Methods.size())
        return ScriptingMethod{};
    return m_Methods[(size_t)index];
}

void MonoScriptCache::Retain()
{
    MutexAutoLock lock(GetScriptCacheMutex());
    // Relaxed order is enough, since the mutex already orders this against other Retain and
    // Release calls.
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
    if (ScriptingManager* manager = GetScriptingManager())
        manager->RegisterScriptCache(this);
}

void MonoScriptCache::Release()
{
    // The decrement and the table's drop happen under one lock: otherwise a
    // thread that just found the cache in the table could retain it between
    // them, or this cache could be freed by another thread's release before
    // its entry is looked up.
    MutexAutoLock lock(GetScriptCacheMutex());
    // fetch_sub returns the count before the decrement. A 2 means that one reference remains, and
    // the manager is told so that it can look at its entry; a 1 means this was the last and the
    // cache is destroyed.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
    {
        if (ScriptingManager* manager = GetScriptingManager())
            manager->ReleaseScriptCache(this);
        return;
    }
    // The lock belongs to a global mutex and not to this object, so unlocking it after the
    // destruction touches no freed memory.
    Destroy();
}

void MonoScriptCache::Destroy()
{
    // Counterpart of the KEMRA_NEW in Create: the label must be the same, and no member may be
    // used after this call.
    this->~MonoScriptCache();
    KEMRA_FREE(kMemScriptManager, this);
}

bool MonoScriptCache::FindMethodWithSignature(const ScriptingMethod& method, ScriptingClassPtr klass,
    const ScriptingClassPtr* expected, int count, Object* owner)
{
    const char* className = ClassNameOf(klass);
    const char* methodName = method.IsNull() ? "" : ScriptingMethodGetName(method);
    // The count is checked first, so the loop below reads only parameters that exist.
    if (ScriptingMethodGetParamCount(method) != count)
    {
        LogScriptError(FormatString("%sThe function must have exactly %i parameters.\n%s",
                           FormatString("Script error (%s): %s.\n", className, methodName).c_str(), count,
                           "The function will be ignored."),
            owner);
        return false;
    }
    ScriptingClassPtr objectClass = CoreObjectClass();
    bool fits = true;
    for (int i = 0; i < count && fits; ++i)
    {
        ScriptingClassPtr parameter = ParameterClass(method, i);
        // A parameter fits when the expected class is that class or derives from it, since the
        // object passed must be assignable to it. A method may thus declare a base of the expected
        // class, but not a more derived one. An expected class that is null matches nothing but
        // System.Object.
        fits = parameter != nullptr &&
            (parameter == objectClass || (expected[i] != nullptr && ScriptingClassIsSubclassOf(expected[i], parameter)));
    }
    if (fits)
        return true;
    EngineString text = FormatString("Script error(%s): %s.\n", className, methodName);
    text += "The function parameters have to be of type: ";
    // All expected types are listed, not just the one that failed, as in "A and B".
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            text += " and ";
        text += expected[i] != nullptr ? ClassNameOf(expected[i]) : "Unknown";
    }
    text += ".\nThe function will be ignored.";
    LogScriptError(text, owner);
    return false;
}

void MonoScriptCache::SetCommonMessageName(int index, CommonMessageFinder finder, const char* name)
{
    if (index < 0 || index >= kCommonMessageCount)
        return;
    // Only the pointer is stored, so the name must outlive the table. Caches that are already
    // built keep their methods; the change reaches those built afterwards.
    s_CommonMessages[index] = CommonMessage{name, finder};
}

const char* MonoScriptCache::GetCommonMessageName(int index)
{
    if (index < 0 || index >= kCommonMessageCount)
        return nullptr;
    return s_CommonMessages[index].name;
}

void MonoScriptCache::SetRPCRegistrationCallback(RPCRegistrationCallback callback)
{
    s_RPCRegistrationCallback = callback;
}

// ---- Keys and the manager's table ----

void BuildScriptCacheKeyText(EngineString& out, ScriptingClassPtr klass)
{
    if (klass == nullptr)
    {
        // Classes that were not found all share this one key.
        out = "ClassNotFound";
        return;
    }
    const char* imageName = ScriptingImageGetName(ScriptingClassGetImage(klass));
    EngineString image(imageName != nullptr ? imageName : "");
    // Without the extension, images named "Game" and "Game.dll" give the same key.
    if (image.size() >= 4 && image.compare(image.size() - 4, 4, ".dll") == 0)
        image.resize(image.size() - 4);
    EngineString name(ClassNameOf(klass));
    // Enclosing classes are put in front, from the inside out: Inner within Outer, in namespace N
    // of Game.dll, gives "Game:N:Outer+Inner".
    for (ScriptingClassPtr outer = ScriptingClassGetDeclaringType(klass); outer != nullptr;
         outer = ScriptingClassGetDeclaringType(outer))
        name = EngineString(ClassNameOf(outer)) + "+" + name;
    // Nested classes take their namespace from the outermost enclosing class.
    ScriptingClassPtr outermost = klass;
    while (ScriptingClassGetDeclaringType(outermost) != nullptr)
        outermost = ScriptingClassGetDeclaringType(outermost);
    const char* nameSpace = ScriptingClassGetNamespace(outermost);
    out = FormatString("%s:%s:%s", image.c_str(), nameSpace != nullptr ? nameSpace : "", name.c_str());
}

uint32_t ComputeScriptCacheHash(const char* keyText)
{
    return ComputeMurmurHash2A(keyText, std::strlen(keyText), kScriptCacheHashSeed);
}

MonoScriptCache* GetOrCreateScriptCache(ScriptingClassPtr klass, Object* owner)
{
    // No reference is added here: a found cache keeps its count and a new one has its creation
    // reference only. The caller must hold the cache mutex if another thread could release the
    // cache before it is retained.
    EngineString key;
    BuildScriptCacheKeyText(key, klass);
    if (ScriptingManager* manager = GetScriptingManager())
        if (MonoScriptCache* found = manager->FindScriptCache(ComputeScriptCacheHash(key.c_str()), klass))
            return found;
    return MonoScriptCache::Create(key.c_str(), klass, owner);
}

MonoScriptCache* GetOrCreateRetainedScriptCache(ScriptingClassPtr klass, Object* owner)
{
    // Held across lookup, creation and retain, so that two threads cannot both create a cache for
    // one class and a found one cannot be freed before it is retained. With a manager, a new cache
    // leaves with a count of 2, one for the table and one for the caller; without a manager it
    // leaves with 1.
    MutexAutoLock lock(GetScriptCacheMutex());
    MonoScriptCache* cache = GetOrCreateScriptCache(klass, owner);
    // Without a manager there is no table to hold the creation reference:
    // it is the caller's.
    if (GetScriptingManager() != nullptr)
        cache->Retain();
    return cache;
}
