#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Objects/ScriptingTypes.h"

// A counted text: the length and an owned copy of the bytes with a
// terminating zero. A null source gives length 0 and no buffer.
class PluginMessageText
{
public:
    PluginMessageText() = default;
    explicit PluginMessageText(const char* text);
    PluginMessageText(const char* bytes, uint32_t length);
    PluginMessageText(const PluginMessageText& other);
    PluginMessageText(PluginMessageText&& other) noexcept;
    PluginMessageText& operator=(PluginMessageText other) noexcept;
    ~PluginMessageText();

    uint32_t GetLength() const { return m_Length; }
    // Null when there is no buffer.
    const char* GetBytes() const { return m_Bytes; }
    // "" when there is no buffer.
    const char* CString() const { return m_Bytes != nullptr ? m_Bytes : ""; }

private:
    uint32_t m_Length = 0;
    char* m_Bytes = nullptr;
};

// A message argument: a tree of values, each owning its text and children
// (copies are deep).
struct PluginMessageValue
{
    enum Type
    {
        kTypeNone = 0,
        kTypeInteger = 2,
        kTypeFloat = 3,
        kTypeText = 4,
        kTypeArray = 5,
    };
    // Any value other than the four above stands for "no argument".
    int type = kTypeNone;
    int32_t integerValue = 0;
    float floatValue = 0.0f;
    PluginMessageText text;
    std::vector<PluginMessageValue> children;
};

struct PluginMessage
{
    PluginMessageText objectName;
    PluginMessageText methodName;
    PluginMessageValue argument;
};

// Conversions deeper than this give null: a value tree from a plug-in cannot
// exhaust the stack.
constexpr int kMaxMessageValueDepth = 10;

// The script object for `value`: a boxed 32-bit integer (2), a boxed float
// (3), a string of the text's bytes (4), an object array of the converted
// children (5); null for any other type and below kMaxMessageValueDepth
// nested conversions. `depth` counts the conversions above this one.
ScriptingObjectPtr ConvertMessageValue(const PluginMessageValue& value, int depth = 0);

// Messages native plug-ins send to game objects by name: queued from any
// thread, delivered on the main thread once per frame by the player loop.
// Thread safety: m_Mutex guards m_Queue. Deliver takes the records under the
// lock and delivers outside it, so a sender never waits for script code;
// whatever is sent during a delivery, from any thread, is delivered in the
// same pass.
class PluginMessageQueue
{
public:
    // Appends a deep copy of `message`.
    void Post(const PluginMessage& message);
    // A text message: argument type 4 with integer -1 and float -1.0.
    void Post(const char* objectName, const char* methodName, const char* message);
    // Delivers every queued message to the game object it names (a leading
    // "/" anchors the name at the scene roots): the named method of its
    // script components is called with the converted argument. A name that
    // finds no game object logs "SendMessage: object %s not found!\n", a game
    // object none of whose components received it "SendMessage: object %s
    // does not have receiver for function %s!\n". Returns with the queue
    // empty; answers how many found their object.
    int Deliver();

    size_t GetQueuedCount();

private:
    typedef std::vector<PluginMessage> MessageArray;

    // Delivers and destroys the records, the last destroyed first.
    int DeliverRecords(MessageArray& records);

    Mutex m_Mutex;
    MessageArray m_Queue;
};

PluginMessageQueue& GetPluginMessageQueue();
