/*
 * Looks up native functions by registered name and carries text between script strings and C
 * strings for such calls. A NativeSlot's first Get goes through FindEntryPoint and raises on null.
 * NativeText and TakeNativeText pair malloc with free, so a bridge must return text allocated with
 * malloc.
 */
#include "Game/GameNative.h"

#include <cstdlib>
#include <string>

#include "Platform/ScriptRuntime/ScriptException.h"

namespace Game
{
void RaiseMissingEntryPoint(const char* name)
{
    const std::string message = std::string("Unable to find an entry point named '") + name + "'";
    covane::RaiseNew("System", "MissingMethodException", message.c_str());
}

covane::InternalCallFunction FindEntryPoint(const char* name, const char* signature)
{
    covane::InternalCallEntry entry{};
    // A signature mismatch counts as missing, because calling through the wrong function type is
    // undefined behaviour.
    if (!covane::ResolveInternalCall(name, entry) || entry.function == nullptr ||
        entry.signatureHash != covane::InternalCallSignatureHash(signature))
        return nullptr;
    return entry.function;
}

NativeText::NativeText(const covane::String* text) : m_Text(nullptr)
{
    if (text == nullptr)
        return;
    const std::string utf8 = covane::StringToUTF8(text);
    m_Text = static_cast<char*>(std::malloc(utf8.size() + 1));
    if (m_Text != nullptr)
        std::memcpy(m_Text, utf8.c_str(), utf8.size() + 1);
}

NativeText::~NativeText()
{
    std::free(m_Text);
}

covane::String* TakeNativeText(char* text)
{
    if (text == nullptr)
        return nullptr;
    covane::String* result = covane::StringNew(text);
    std::free(text);
    return result;
}
}
