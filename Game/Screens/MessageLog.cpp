/*
 * Collects short text messages and shows them joined in one label. Post puts each new entry at the
 * front, so entries runs from newest to oldest; Update ages them, removes the outdated and the
 * surplus, and calls Refresh only if something went. Post and Clear are static and work on
 * Instance, doing nothing while it is not live. The expired list is refilled by each Update in the
 * order of entries, which RemoveExpired depends on.
 */
#include "Game/Screens/MessageLog.h"

#include <cstring>

#include "Game/GameTime.h"
#include "Game/ScriptCalls.h"

MessageLog* MessageLog::Instance = nullptr;

namespace
{
constexpr const char* kEntryListClass = "System.Collections.Generic.List`1<MessageLog/Entry>";

// The lookup by name runs once, on the first call. Both lists and their field definitions use the
// same name, so their types agree.
covane::Class* EntryListClass()
{
    static covane::Class* klass = covane::ClassFromFullName(kEntryListClass);
    return klass;
}

covane::String* Concat(covane::String* first, covane::String* second)
{
    return covane::StringNew((covane::StringToUTF8(first) + covane::StringToUTF8(second)).c_str());
}

// Puts `value` in front of the list's elements.
void InsertFront(covane::ListObject* list, covane::Object* value)
{
    covane::ListAdd(list, &value);
    // Shifting from the back keeps elements from being overwritten before they are copied. Adding
    // 9 to 1, 2 gives 1, 2, 9, then 1, 2, 2, then 1, 1, 2, and finally 9, 1, 2.
    for (int32_t i = list->_size - 1; i > 0; --i)
        *static_cast<covane::Object**>(covane::ListElementAddress(list, i)) =
            *static_cast<covane::Object**>(covane::ListElementAddress(list, i - 1));
    *static_cast<covane::Object**>(covane::ListElementAddress(list, 0)) = value;
}
}

void MessageLog::Construct()
{
    maxMessages = 5;
    lifetime = 5.0f;
    entries = covane::ListNew(EntryListClass());
    expired = covane::ListNewWithCapacity(EntryListClass(), kExpiredCapacity);
}

void MessageLog::Start()
{
    // The label has to be found before Clear, because Refresh returns early without one and would
    // leave the old text standing.
    label = GetComponent<UILabel>();
    Clear();
}

MessageLog::Entry* MessageLog::EntryAt(int32_t index)
{
    return *static_cast<Entry**>(covane::ListElementAddress(entries, index));
}

void MessageLog::Post(covane::String* text)
{
    if (!Game::IsLive(Instance))
        return;
    static covane::Class* entryClass = covane::ClassFromFullName(Entry::kScriptTypeName);
    auto* entry = static_cast<Entry*>(covane::NewObject(entryClass));
    // A null text is accepted here; Refresh replaces it when it builds the line.
    entry->text = text;
    entry->age = 0.0f;
    InsertFront(Instance->entries, entry);
    Instance->Refresh();
}

void MessageLog::Clear()
{
    if (!Game::IsLive(Instance))
        return;
    while (Instance->entries->_size > 0)
        covane::ListRemoveAt(Instance->entries, Instance->entries->_size - 1);
    Instance->Refresh();
}

void MessageLog::Update()
{
    // RemoveExpired leaves this list filled, so last frame's entries must go first. Left in place,
    // they would make every later frame count as changed.
    while (expired->_size > 0)
        covane::ListRemoveAt(expired, expired->_size - 1);
    // A negative lifetime switches ageing off and messages stay until the limit or Clear removes
    // them. An entry whose age exactly equals lifetime is still kept.
    if (lifetime >= 0.0f)
    {
        const float step = Game::GameTime::GetSmoothDeltaTime();
        for (int32_t i = 0; i < entries->_size; ++i)
        {
            Entry* entry = EntryAt(i);
            entry->age += step;
            if (entry->age > lifetime)
            {
                covane::Object* value = entry;
                covane::ListAdd(expired, &value);
            }
        }
    }
    const bool limited = maxMessages != -1;
    // Decided before the removals, since afterwards the surplus can no longer be seen. With a
    // limit of 5 and 6 entries this is true, and the loop below drops the last, oldest one.
    const bool changed = expired->_size > 0 || (limited && entries->_size > maxMessages);
    RemoveExpired();
    // The test against 0 ends the loop for negative limits other than -1, where the size would
    // exceed the limit even when the list is empty.
    while (limited && entries->_size > maxMessages && entries->_size > 0)
        covane::ListRemoveAt(entries, entries->_size - 1);
    if (changed)
        Refresh();
}

// Compacts entries in one pass, with next following the expired list and kept marking the write
// position. From 1, 2, 3, 4 with 2 and 4 expired, 1 and 3 move to the front and the tail is cut to
// size 2. This works only because both lists have the same order.
void MessageLog::RemoveExpired()
{
    if (expired->_size == 0)
        return;
    int32_t kept = 0;
    int32_t next = 0;
    for (int32_t i = 0; i < entries->_size; ++i)
    {
        Entry* entry = EntryAt(i);
        if (next < expired->_size && *static_cast<Entry**>(covane::ListElementAddress(expired, next)) == entry)
        {
            ++next;
            continue;
        }
        *static_cast<Entry**>(covane::ListElementAddress(entries, kept++)) = entry;
    }
    while (entries->_size > kept)
        covane::ListRemoveAt(entries, entries->_size - 1);
}

// Walks from newest to oldest. In chronological mode each older line goes in front of the text, so
// the newest ends up last; otherwise it is appended and the newest stays first.
void MessageLog::Refresh()
{
    if (!label)
        return;
    static covane::String* separator = covane::StringNew(kSeparator);
    covane::String* text = covane::StringNew("");
    for (int32_t i = 0; i < entries->_size; ++i)
    {
        covane::String* line = EntryAt(i)->text != nullptr ? EntryAt(i)->text : covane::StringNew("");
        if (covane::StringLength(text) == 0)
            text = line;
        else if (chronological)
            text = Concat(Concat(line, separator), text);
        else
            text = Concat(Concat(text, separator), line);
    }
    label->SetText(text);
}

namespace
{
using namespace covane;

constexpr FieldDef kEntryFields[] = {
    COVANE_FIELD(MessageLog::Entry, text, kFieldPublic),
    COVANE_FIELD(MessageLog::Entry, age, kFieldPublic),
};
KEMRA_GAME_CLASS(MessageLogEntryClass, WithFields(Game::DeclareGameClass("MessageLog/Entry", "System.Object",
    kTypePublic, sizeof(MessageLog::Entry)), kEntryFields))

constexpr FieldDef kFields[] = {
    COVANE_FIELD(MessageLog, label, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MessageLog, chronological, kFieldPublic),
    COVANE_FIELD(MessageLog, maxMessages, kFieldPublic),
    COVANE_FIELD(MessageLog, lifetime, kFieldPublic),
    COVANE_FIELD_TYPED(MessageLog, entries, kEntryListClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(MessageLog, expired, kEntryListClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(MessageLog, Instance, kFieldPublic),
};
// Post and Clear are marked static to match their C++ form, so script code calls them without
// holding a log object.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &MessageLog::Construct, kMethodPublic),
    COVANE_METHOD(MessageLog, Awake, kMethodPrivate),
    COVANE_METHOD(MessageLog, Start, kMethodPrivate),
    COVANE_METHOD(MessageLog, Update, kMethodPrivate),
    COVANE_METHOD(MessageLog, Refresh, kMethodPublic),
    COVANE_METHOD(MessageLog, Post, kMethodPublic | kMethodStatic),
    COVANE_METHOD(MessageLog, Clear, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(MessageLogClass, With(Game::DeclareGameClass("MessageLog", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(MessageLog)), kFields, kMethods))
}
