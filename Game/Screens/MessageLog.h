#pragma once

#include "Game/GameAssembly.h"
#include "Game/UIKit/UILabel.h"

// The on-screen message list: a label showing the latest posted messages,
// each for `lifetime` seconds, at most `maxMessages` of them (-1: no limit).
// The newest line comes first unless `chronological` is set.
struct MessageLog : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "MessageLog";
    // Between two lines.
    static constexpr const char* kSeparator = "\n";
    static constexpr int32_t kExpiredCapacity = 100;

    struct Entry : covane::Object
    {
        static constexpr const char* kScriptTypeName = "MessageLog/Entry";
        covane::String* text;
        float age;
    };

    KemraEngine::Ref<UILabel> label;
    bool chronological;
    int32_t maxMessages;
    float lifetime;
    // List`1<MessageLog/Entry>, newest first.
    covane::ListObject* entries;
    // List`1<MessageLog/Entry>: the update's scratch list.
    covane::ListObject* expired;

    static MessageLog* Instance;

    void Construct();
    void Awake() { Instance = this; }
    void Start();
    void Update();
    void Refresh();

    static void Post(covane::String* text);
    static void Clear();

private:
    Entry* EntryAt(int32_t index);
    void RemoveExpired();
};
