/*
 * Receives text messages from the native plug-in, keeps a record of running transfers and passes
 * the news on as script events. Awake prepares the component and starts the plug-in last; after
 * that each On... method splits its message where needed, updates the books and raises its event.
 * NoteTransferActivity opens or refreshes an entry in `transfers`, and FinishTransfer closes it
 * and adds a finished file to the totals. The events are static and shared, while the map and the
 * totals belong to the component.
 */
#include "Game/Services/PluginCallbackManager.h"

#include <string>

#include "Game/ScriptCalls.h"
#include "Game/Services/PluginFacade.h"
#include "Game/UIKit/Localization.h"
#include "Platform/ScriptRuntime/BaseLibraryText.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Time.h"

// Static state outlives any one component; ResetState is what clears it. A null event means that
// nobody subscribes.
PluginCallbackManager* PluginCallbackManager::Instance = nullptr;
PluginCallbackManager::EventHandler2* PluginCallbackManager::ServiceReady = nullptr;
PluginCallbackManager::EventHandler1* PluginCallbackManager::ServiceFailed = nullptr;
PluginCallbackManager::EventHandler7* PluginCallbackManager::TransferFinished = nullptr;
PluginCallbackManager::EventHandler4* PluginCallbackManager::TransferFailed = nullptr;
PluginCallbackManager::EventHandler3* PluginCallbackManager::TransferStopped = nullptr;
PluginCallbackManager::EventHandler6* PluginCallbackManager::TransferStarted = nullptr;
PluginCallbackManager::EventHandler5* PluginCallbackManager::TransferProgress = nullptr;

namespace
{
using Manager = PluginCallbackManager;

// Log lines and file names are joined as UTF-8 std::strings and turned back into script strings by
// Text.
std::string UTF8(covane::String* text)
{
    return covane::StringToUTF8(text);
}

covane::String* Text(const std::string& text)
{
    return covane::StringNew(text.c_str());
}

// Takes the event by reference because combining produces a new delegate that must replace the old
// one.
template<class Handler>
void Combine(Handler*& event, Handler* handler)
{
    event = static_cast<Handler*>(covane::DelegateCombine(event, handler));
}

// Removing the last handler leaves null, which Raise treats as an event without subscribers.
template<class Handler>
void Remove(Handler*& event, Handler* handler)
{
    event = static_cast<Handler*>(covane::DelegateRemove(event, handler));
}

// Calls the event's handlers in the order they were added; an event without
// subscribers is not raised. References travel as themselves, values by
// address. What a handler raises reaches the sender.
void Raise(covane::Delegate* event, void** args, int32_t count)
{
    if (event == nullptr)
        return;
    // The runtime hands a handler's exception back through this variable, and it is raised again
    // here. Code after a Raise call in an On... method would therefore be skipped, which is why
    // the bookkeeping comes first.
    covane::Object* exception = nullptr;
    covane::DelegateInvoke(event, args, count, &exception);
    if (exception != nullptr)
        covane::Raise(static_cast<covane::Exception*>(exception));
}

// The message's parts between separators, the empty ones dropped.
covane::Array* Parts(covane::String* message)
{
    // The splitter expects an array of separators, so the single one is wrapped. Since empty parts
    // vanish, an identifier followed by a separator and nothing else gives one part, and the
    // callers' count check turns it away.
    static covane::Class* stringClass = covane::ClassFromFullName("System.String");
    covane::Array* separators = covane::ArrayNew(stringClass, 1);
    covane::ArraySetObject(separators, 0, covane::StringNew(Manager::kSeparator));
    return covane::StringSplitRemovingEmpty(message, separators);
}

// Callers compare the number of parts with the expected count before they index.
covane::String* Part(covane::Array* parts, size_t index)
{
    return static_cast<covane::String*>(covane::ArrayGetObject(parts, index));
}

// A delivered file must lie inside the data folder: a rooted name would
// replace the folder and a ".." segment would climb out of it, letting a
// message have any file on the device tested, counted and sized.
bool StaysInDataFolder(covane::String* name)
{
    // An empty name is refused as well, since joining it would name the folder itself and not a
    // file.
    if (covane::StringLength(name) == 0 || covane::PathIsRooted(name))
        return false;
    const std::string text = UTF8(name);
    // Compares whole segments: "a/../b" yields "a", then "..", and is refused, while "..a" passes
    // because it is only a longer name. The last segment sets `end` to the size, so `start`
    // becomes size + 1 and the loop stops; `<=` still admits the empty segment after a trailing
    // slash.
    for (size_t start = 0; start <= text.size();)
    {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// Used only for the debug line in FinishTransfer; an unknown value prints as "?" and changes
// nothing else.
const char* OutcomeName(int32_t outcome)
{
    switch (outcome)
    {
    case Manager::Finished: return "Finished";
    case Manager::Failed: return "Failed";
    case Manager::Stopped: return "Stopped";
    default: return "?";
    }
}
}

// Clears the statics only. An existing component keeps its transfers and totals, but Instance no
// longer leads to it, and earlier subscribers must add themselves again.
void PluginCallbackManager::ResetState()
{
    Instance = nullptr;
    ServiceReady = nullptr;
    ServiceFailed = nullptr;
    TransferFinished = nullptr;
    TransferFailed = nullptr;
    TransferStopped = nullptr;
    TransferStarted = nullptr;
    TransferProgress = nullptr;
}

// Each add and remove pair changes one static event, so subscribing needs no component and may
// happen before Awake.
void PluginCallbackManager::add_ServiceReady(EventHandler2* handler) { Combine(ServiceReady, handler); }
void PluginCallbackManager::remove_ServiceReady(EventHandler2* handler) { Remove(ServiceReady, handler); }
void PluginCallbackManager::add_ServiceFailed(EventHandler1* handler) { Combine(ServiceFailed, handler); }
void PluginCallbackManager::remove_ServiceFailed(EventHandler1* handler) { Remove(ServiceFailed, handler); }
void PluginCallbackManager::add_TransferFinished(EventHandler7* handler) { Combine(TransferFinished, handler); }
void PluginCallbackManager::remove_TransferFinished(EventHandler7* handler) { Remove(TransferFinished, handler); }
void PluginCallbackManager::add_TransferFailed(EventHandler4* handler) { Combine(TransferFailed, handler); }
void PluginCallbackManager::remove_TransferFailed(EventHandler4* handler) { Remove(TransferFailed, handler); }
void PluginCallbackManager::add_TransferStopped(EventHandler3* handler) { Combine(TransferStopped, handler); }
void PluginCallbackManager::remove_TransferStopped(EventHandler3* handler) { Remove(TransferStopped, handler); }
void PluginCallbackManager::add_TransferStarted(EventHandler6* handler) { Combine(TransferStarted, handler); }
void PluginCallbackManager::remove_TransferStarted(EventHandler6* handler) { Remove(TransferStarted, handler); }
void PluginCallbackManager::add_TransferProgress(EventHandler5* handler) { Combine(TransferProgress, handler); }
void PluginCallbackManager::remove_TransferProgress(EventHandler5* handler) { Remove(TransferProgress, handler); }

void PluginCallbackManager::Awake()
{
    // The most recently awoken component takes over as Instance.
    Instance = this;
    KemraEngine::Object::DontDestroyOnLoad(this);
    lastMessage = covane::StringNew("");
    // The map has to exist before the first transfer message, because NoteTransferActivity and
    // FinishTransfer search it without a null check.
    transfers = static_cast<TransferMap*>(covane::NewObject(covane::ClassFromFullName(TransferMap::kScriptTypeName)));
    initialized = true;
    // The native half addresses its messages to the class's full name.
    get_gameObject()->set_name(covane::StringNew(kScriptTypeName));
    // The BuildFilePath methods read these fields, not the constants, so they depend on Awake
    // having run.
    fileSuffix1 = covane::StringNew(kFileSuffix1);
    fileSuffix2 = covane::StringNew(kFileSuffix2);
    fileSuffix3 = covane::StringNew(kFileSuffix3);
    presetValue = kPresetValue;
    // Called for its effect alone; the returned object is not used.
    Localization::get_Instance();
    // Comes last so that Instance, the map and the object's name are in place before the plug-in
    // is started.
    PluginFacade::Initialize();
}

// The line is remembered in every build but printed only in a debug build.
void PluginCallbackManager::Log(covane::String* line)
{
    lastMessage = line;
    if (KemraEngine::Debug::get_isDebugBuild())
        KemraEngine::Debug::Log(lastMessage);
}

covane::String* PluginCallbackManager::GetPersistentDataPath()
{
    return KemraEngine::Application::get_persistentDataPath();
}

// Only joins the two. OnTransferFinished runs StaysInDataFolder on a name from a message before it
// calls this.
covane::String* PluginCallbackManager::GetDataFilePath(covane::String* name)
{
    return covane::PathCombine(GetPersistentDataPath(), name);
}

// The suffix is attached to the name before the folder is put in front, so name "a" with suffix
// ".x" would become "a.x" inside the data folder. The two methods below differ only in the suffix.
covane::String* PluginCallbackManager::BuildFilePath1(covane::String* name)
{
    return GetDataFilePath(Text(UTF8(name) + UTF8(fileSuffix1)));
}

covane::String* PluginCallbackManager::BuildFilePath2(covane::String* name)
{
    return GetDataFilePath(Text(UTF8(name) + UTF8(fileSuffix2)));
}

covane::String* PluginCallbackManager::BuildFilePath3(covane::String* name)
{
    return GetDataFilePath(Text(UTF8(name) + UTF8(fileSuffix3)));
}

void PluginCallbackManager::OnServiceReady(covane::String* message)
{
    Log(Text(kReadyLine + UTF8(message)));
    // Raised before the event, so a handler that asks GetReadyCount sees the same number it was
    // passed.
    ++readyCount;
    // Values travel by address; the local copy keeps handlers from getting a pointer to the field
    // itself.
    int32_t count = readyCount;
    void* args[] = {&count};
    Raise(ServiceReady, args, 1);
}

// The message text goes to the log only; the event carries no arguments.
void PluginCallbackManager::OnServiceFailed(covane::String* message)
{
    Log(Text(kServiceFailedLine + UTF8(message)));
    Raise(ServiceFailed, nullptr, 0);
}

void PluginCallbackManager::OnTransferFinished(covane::String* message)
{
    covane::Array* parts = Parts(message);
    // A message that does not split into exactly an identifier and a name is logged and dropped,
    // with no event.
    if (covane::ArrayLength(parts) != 2)
    {
        Log(Text(kWrongCountLine + UTF8(message)));
        return;
    }
    covane::String* identifier = Part(parts, 0);
    covane::String* name = Part(parts, 1);
    Log(Text(kFinishedLine + UTF8(message)));
    if (!StaysInDataFolder(name))
        Log(Text(kUnsafeNameLine + UTF8(message)));
    else
    {
        covane::String* path = GetDataFilePath(name);
        // FinishTransfer measures the file, so it is called only when the file is there.
        if (covane::FileExists(path))
            FinishTransfer(identifier, path, Finished);
    }
    // The event is raised even when the name was refused or the file was not found. Subscribers
    // learn that the plug-in reported the end of the transfer, not that the totals were updated.
    void* args[] = {identifier};
    Raise(TransferFinished, args, 1);
}

// Expects exactly three parts: identifier, reason and a whole number as code.
void PluginCallbackManager::OnTransferFailed(covane::String* message)
{
    covane::Array* parts = Parts(message);
    if (covane::ArrayLength(parts) != 3)
    {
        Log(Text(kWrongCountLine + UTF8(message)));
        return;
    }
    covane::String* identifier = Part(parts, 0);
    covane::String* reason = Part(parts, 1);
    // Parsing comes before the log line, the bookkeeping and the event, so a code that makes it
    // raise leaves all three undone.
    int32_t code = covane::Int32Parse(Part(parts, 2));
    Log(Text(kFailedLine1 + UTF8(identifier) + kFailedLine2 + UTF8(reason) + kFailedLine3 + std::to_string(code) +
        kFailedLine4));
    // A failed transfer has no file. The empty path appears only in the debug line, because the
    // length is read for the Finished outcome alone.
    FinishTransfer(identifier, covane::StringNew(""), Failed);
    // The two strings are passed as references, while the integer needs its address.
    void* args[] = {identifier, reason, &code};
    Raise(TransferFailed, args, 3);
}

// The whole message is the identifier here, so it is not split and no count is checked.
void PluginCallbackManager::OnTransferStopped(covane::String* message)
{
    Log(Text(kStoppedLine + UTF8(message)));
    FinishTransfer(message, covane::StringNew(""), Stopped);
    void* args[] = {message};
    Raise(TransferStopped, args, 1);
}

void PluginCallbackManager::OnTransferStarted(covane::String* message)
{
    Log(Text(kStartedLine + UTF8(message)));
    // The entry is made before the event is raised, so the start time does not include the time
    // the handlers take.
    NoteTransferActivity(message, covane::StringNew(kPlaceholder));
    void* args[] = {message};
    Raise(TransferStarted, args, 1);
}

void PluginCallbackManager::OnTransferProgress(covane::String* message)
{
    covane::Array* parts = Parts(message);
    if (covane::ArrayLength(parts) != 2)
    {
        Log(Text(kProgressWrongCountLine + UTF8(message)));
        return;
    }
    covane::String* identifier = Part(parts, 0);
    covane::String* detail = Part(parts, 1);
    // A valid progress message skips Log and leaves lastMessage alone; only a malformed one is
    // logged. If no start message came first, this call creates the entry.
    NoteTransferActivity(identifier, detail);
    void* args[] = {identifier, detail};
    Raise(TransferProgress, args, 2);
}

// Adds or refreshes an entry. The start time is set once, on the first sign of the transfer, so
// later messages do not shorten the measured duration.
void PluginCallbackManager::NoteTransferActivity(covane::String* identifier, covane::String* detail)
{
    const int32_t index = covane::DictionaryFind(transfers, &identifier);
    if (index >= 0)
    {
        // A known transfer keeps its start; only the detail moves on.
        auto* info = reinterpret_cast<TransferInfo*>(covane::ArrayElements(transfers->_values)) + index;
        // The values array holds the structs themselves, so the pointer leads into the map and the
        // write changes the stored entry, not a copy.
        info->detail = detail;
        return;
    }
    // A new entry starts from the placeholder, whatever detail came with it.
    const TransferInfo info{covane::StringNew(kPlaceholder), KemraEngine::Time::get_realtimeSinceStartup()};
    // Key and value are both passed by address: the key is a string reference, the value a whole
    // struct.
    covane::DictionaryAdd(transfers, &identifier, &info);
}

void PluginCallbackManager::FinishTransfer(covane::String* identifier, covane::String* path, int32_t outcome)
{
    // A negative start marks a transfer with no entry, for which no duration can be measured.
    float start = -1.0f;
    const int32_t index = covane::DictionaryFind(transfers, &identifier);
    if (index >= 0)
    {
        // Read before the removal, because the slot no longer belongs to this transfer afterwards.
        start = (reinterpret_cast<TransferInfo*>(covane::ArrayElements(transfers->_values)) + index)->startTime;
        // The entry goes away for each outcome, so a later transfer with the same identifier
        // starts with a fresh time.
        covane::DictionaryRemoveAt(transfers, index);
    }
    if (outcome == Finished)
    {
        ++finishedCount;
        // A start of 10.0 and a clock of 12.5 add 2.5 seconds. With no entry, start stays -1 and
        // no time is added, though the file still counts in finishedCount and finishedBytes; a
        // second finish message for one transfer therefore adds to those two again.
        if (start > 0.0f)
            finishedSeconds += KemraEngine::Time::get_realtimeSinceStartup() - start;
        finishedBytes += covane::FileLength(path);
    }
    if (KemraEngine::Debug::get_isDebugBuild())
        KemraEngine::Debug::Log(Text(kOutcomeLine1 + UTF8(identifier) + kOutcomeLine2 + OutcomeName(outcome) +
            kOutcomeLine3 + UTF8(path) + kOutcomeLine4));
}

namespace
{
using namespace covane;

// Shorthand for the flags of the event accessors and get_Instance in the method table below.
constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;

// Describes the struct stored by value in the transfer map; the entries must match its real
// layout.
constexpr FieldDef kInfoFields[] = {
    COVANE_FIELD(PluginCallbackManager::TransferInfo, detail, kFieldPublic),
    COVANE_FIELD(PluginCallbackManager::TransferInfo, startTime, kFieldPublic),
};
// The C++ struct has no object header, but the registered size counts one, so kObjectHeaderSize is
// added to sizeof.
KEMRA_GAME_CLASS(TransferInfoClass, WithFields(Game::DeclareGameClass("PluginCallbackManager/TransferInfo",
    "System.ValueType", kTypePublic | kTypeSealed, covane::kObjectHeaderSize + sizeof(PluginCallbackManager::TransferInfo)),
    kInfoFields))

#define KEMRA_EVENT_HANDLER(n)                                                                                        \
    KEMRA_GAME_CLASS(EventHandler##n##Class, Game::DeclareGameClass("PluginCallbackManager/EventHandler" #n,       \
        "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(PluginCallbackManager::EventHandler##n)))
KEMRA_EVENT_HANDLER(1)
KEMRA_EVENT_HANDLER(2)
KEMRA_EVENT_HANDLER(3)
KEMRA_EVENT_HANDLER(4)
KEMRA_EVENT_HANDLER(5)
KEMRA_EVENT_HANDLER(6)
KEMRA_EVENT_HANDLER(7)
#undef KEMRA_EVENT_HANDLER

constexpr FieldDef kManagerFields[] = {
    COVANE_FIELD(PluginCallbackManager, lastMessage, kFieldPrivate),
    COVANE_FIELD(PluginCallbackManager, transfers, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(PluginCallbackManager, finishedCount, kFieldPrivate),
    COVANE_FIELD(PluginCallbackManager, finishedSeconds, kFieldPrivate),
    COVANE_FIELD(PluginCallbackManager, finishedBytes, kFieldPrivate),
    COVANE_FIELD(PluginCallbackManager, initialized, kFieldPrivate),
    COVANE_FIELD(PluginCallbackManager, readyCount, kFieldPrivate),
    COVANE_FIELD(PluginCallbackManager, fileSuffix1, kFieldPrivate),
    COVANE_FIELD(PluginCallbackManager, fileSuffix2, kFieldPrivate),
    COVANE_FIELD(PluginCallbackManager, fileSuffix3, kFieldPrivate),
    COVANE_FIELD(PluginCallbackManager, presetValue, kFieldPrivate),
    COVANE_STATIC_FIELD(PluginCallbackManager, Instance, kFieldPrivate),
    COVANE_STATIC_FIELD(PluginCallbackManager, ServiceReady, kFieldPrivate),
    COVANE_STATIC_FIELD(PluginCallbackManager, ServiceFailed, kFieldPrivate),
    COVANE_STATIC_FIELD(PluginCallbackManager, TransferFinished, kFieldPrivate),
    COVANE_STATIC_FIELD(PluginCallbackManager, TransferFailed, kFieldPrivate),
    COVANE_STATIC_FIELD(PluginCallbackManager, TransferStopped, kFieldPrivate),
    COVANE_STATIC_FIELD(PluginCallbackManager, TransferStarted, kFieldPrivate),
    COVANE_STATIC_FIELD(PluginCallbackManager, TransferProgress, kFieldPrivate),
};
// Gives the runtime the methods by name, including the On... methods that receive messages;
// renaming one changes the name it is registered under. ResetState is not listed and stays a plain
// C++ call.
constexpr MethodDef kManagerMethods[] = {
    COVANE_METHOD(PluginCallbackManager, get_Instance, kStatic),
    COVANE_METHOD(PluginCallbackManager, add_ServiceReady, kStatic),
    COVANE_METHOD(PluginCallbackManager, remove_ServiceReady, kStatic),
    COVANE_METHOD(PluginCallbackManager, add_ServiceFailed, kStatic),
    COVANE_METHOD(PluginCallbackManager, remove_ServiceFailed, kStatic),
    COVANE_METHOD(PluginCallbackManager, add_TransferFinished, kStatic),
    COVANE_METHOD(PluginCallbackManager, remove_TransferFinished, kStatic),
    COVANE_METHOD(PluginCallbackManager, add_TransferFailed, kStatic),
    COVANE_METHOD(PluginCallbackManager, remove_TransferFailed, kStatic),
    COVANE_METHOD(PluginCallbackManager, add_TransferStopped, kStatic),
    COVANE_METHOD(PluginCallbackManager, remove_TransferStopped, kStatic),
    COVANE_METHOD(PluginCallbackManager, add_TransferStarted, kStatic),
    COVANE_METHOD(PluginCallbackManager, remove_TransferStarted, kStatic),
    COVANE_METHOD(PluginCallbackManager, add_TransferProgress, kStatic),
    COVANE_METHOD(PluginCallbackManager, remove_TransferProgress, kStatic),
    COVANE_METHOD(PluginCallbackManager, Awake, kMethodPrivate),
    COVANE_METHOD(PluginCallbackManager, Log, kMethodPublic),
    COVANE_METHOD(PluginCallbackManager, GetReadyCount, kMethodPublic),
    COVANE_METHOD(PluginCallbackManager, IsInitialized, kMethodPublic),
    COVANE_METHOD(PluginCallbackManager, GetPersistentDataPath, kMethodPublic),
    COVANE_METHOD(PluginCallbackManager, GetDataFilePath, kMethodPublic),
    COVANE_METHOD(PluginCallbackManager, BuildFilePath1, kMethodPublic),
    COVANE_METHOD(PluginCallbackManager, BuildFilePath2, kMethodPublic),
    COVANE_METHOD(PluginCallbackManager, BuildFilePath3, kMethodPublic),
    COVANE_METHOD(PluginCallbackManager, OnServiceReady, kMethodPublic),
    COVANE_METHOD(PluginCallbackManager, OnServiceFailed, kMethodPublic),
    COVANE_METHOD(PluginCallbackManager, OnTransferFinished, kMethodPublic),
    COVANE_METHOD(PluginCallbackManager, OnTransferFailed, kMethodPublic),
    COVANE_METHOD(PluginCallbackManager, OnTransferStopped, kMethodPublic),
    COVANE_METHOD(PluginCallbackManager, OnTransferStarted, kMethodPublic),
    COVANE_METHOD(PluginCallbackManager, OnTransferProgress, kMethodPublic),
    COVANE_METHOD(PluginCallbackManager, NoteTransferActivity, kMethodPrivate),
    COVANE_METHOD(PluginCallbackManager, FinishTransfer, kMethodPrivate),
};
// The instance size comes from sizeof, so it follows the struct when a field is added; the field
// table has to be extended by hand.
KEMRA_GAME_CLASS(PluginCallbackManagerClass, With(Game::DeclareGameClass("PluginCallbackManager",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(PluginCallbackManager)), kManagerFields,
    kManagerMethods))
}
