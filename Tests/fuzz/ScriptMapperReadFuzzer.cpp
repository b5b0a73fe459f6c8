// Reads arbitrary bytes as the shader name map with the reader the first
// byte picks (stream, byte-swapped stream, type tree), then looks up every
// name the read stored, so the rebuilt lookup, the hide-flag rule and the
// old-name retry meet hostile entries. What was read must write a stored
// form that reads back to itself.
#include <string>
#include <vector>

#include "Runtime/Shaders/ShaderClasses.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

using namespace objectfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size == 0)
        return 0;
    ScriptMapper* mapper = new ScriptMapper(kMemBaseObject);
    ReadSelected(*mapper, data[0] & (kSwapped | kTypeTree), data + 1, size - 1);
    std::vector<std::string> names;
    for (const auto& entry : mapper->GetShaders().m_ObjectToName)
        names.push_back(entry.second.c_str());
    for (const std::string& name : names)
    {
        // No shader of the input is alive: every lookup must come back empty.
        if (mapper->FindShader(name.c_str()) != nullptr)
            __builtin_trap();
        (void)LookupLegacyShaderName(name.c_str());
    }
    TrapUnlessWriteReadsBack(*mapper, new ScriptMapper(kMemBaseObject));
    delete mapper;
    return 0;
}
