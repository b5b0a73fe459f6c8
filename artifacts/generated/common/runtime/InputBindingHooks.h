#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Core/Math/Vector3.h"

// The script's Touch record: 68 bytes, filled by the platform side.
struct ScriptTouch
{
    unsigned char bytes[68];
};

// What the platform side answers for the input natives; a missing member
// answers 0 / no touch.
struct InputBindingHooks
{
    uint32_t (*getTouchCount)();
    // False, writing nothing, for an index not below the count.
    bool (*getTouch)(uint32_t index, ScriptTouch& out);
    Vector3f (*getAcceleration)();
    int (*getInternetReachability)();
    int (*getDeviceGeneration)();
    // The on-screen keyboard. `openKeyboard` makes the record of one script
    // keyboard (null when it cannot) and shows the keyboard;
    // `destroyKeyboard` frees a record it made.
    void* (*openKeyboard)(const char* text, uint32_t type, bool autocorrection, bool multiline, bool secure,
        bool alert, const char* placeholder);
    void (*destroyKeyboard)(void* record);
    bool (*isKeyboardDone)();
    void (*getKeyboardText)(std::string& out);
    void (*setKeyboardText)(const char* text);
    void (*setKeyboardActive)(bool active);
    // Hands a link (UTF-8, never null) to the platform, which records and
    // opens it; without the member nothing opens.
    void (*openURL)(const char* url);
};
void SetInputBindingHooks(const InputBindingHooks* hooks);
const InputBindingHooks& GetInputBindingHooks();
