#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Metadata.h"

// The keys of a class's methods named `member`, built from their metadata:
// parameter types without the implicit object, no blanks.
inline std::vector<std::string> KeysFromMetadata(const covane::Class* klass, const std::string& member)
{
    std::vector<std::string> keys;
    for (const covane::Method& method : klass->methods)
    {
        if (member != method.name)
            continue;
        std::string key = std::string(klass->fullName.c_str()) + "::" + method.name + "(";
        for (size_t i = 0; i < method.params.size(); ++i)
        {
            if (i > 0)
                key += ",";
            key += std::string(covane::TypeGetName(method.params[i]));
        }
        keys.push_back(key + ")");
    }
    return keys;
}

// Each key's member is in its class's metadata with that key, and the key
// resolves to a native.
inline void ExpectKeysSpelledAndNative(const char* const* keys, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const std::string text = keys[i];
        const size_t separator = text.find("::");
        const std::string className = text.substr(0, separator);
        const std::string member = text.substr(separator + 2, text.find('(') - separator - 2);
        const covane::Class* klass = covane::ClassFromFullName(className);
        ASSERT_NE(nullptr, klass) << className;
        const std::vector<std::string> found = KeysFromMetadata(klass, member);
        EXPECT_NE(found.end(), std::find(found.begin(), found.end(), text)) << text;
        covane::InternalCallEntry entry{};
        ASSERT_TRUE(covane::ResolveInternalCall(keys[i], entry)) << text;
        EXPECT_NE(nullptr, entry.function) << text;
    }
}
