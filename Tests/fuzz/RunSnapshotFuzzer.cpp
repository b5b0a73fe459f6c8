// A run snapshot's text of any bytes through the snapshot's XML reader:
// reading never crashes, and a text it accepts makes records that write back
// to a text it accepts again, to the same text.
#include <cstdint>
#include <string>

#include "Game/Gameplay/RunSnapshot.h"
#include "Platform/ScriptRuntime/XmlSerializer.h"
#include "Tests/fuzz/GameFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gamefuzz::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    covane::Class* klass = covane::ClassFromFullName(RunSnapshot::kScriptTypeName);
    std::string error;
    covane::Object* record = covane::XmlDeserialize(std::string(reinterpret_cast<const char*>(data), size), klass, error);
    if (record == nullptr)
    {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    const std::string written = covane::XmlSerialize(record, klass);
    covane::Object* again = covane::XmlDeserialize(written, klass, error);
    if (again == nullptr || covane::XmlSerialize(again, klass) != written)
        __builtin_trap();
    return 0;
}
