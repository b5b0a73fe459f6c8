/*
 * Keeps header fields as a list of name and text pairs, searched from the front so that a name is
 * not added twice.
 */
#include "Runtime/Export/WebRequest/PlatformDictionary.h"

#include "Runtime/Core/StringUtilities.h"

NSHTTPHeaderFields NewPlatformDictionary(size_t capacity)
{
    NSHTTPHeaderFields dictionary;
    dictionary.reserve(capacity);
    return dictionary;
}

void SetPlatformDictionaryString(NSHTTPHeaderFields& dictionary, const char* key, const char* value)
{
    const char* name = key != nullptr ? key : "";
    const char* text = value != nullptr ? value : "";
    for (auto& field : dictionary)
    {
        if (StrICmp(field.first.c_str(), name) == 0)
        {
            // The name keeps the letter case it was first added with.
            field.second = text;
            return;
        }
    }
    dictionary.emplace_back(name, text);
}
