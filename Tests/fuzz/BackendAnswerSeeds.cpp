// Writes the seeds of the back-end answer fuzz target, XML and binary:
//   seeds_backendanswerseeds backend_answer <folder>
#include <cstdio>
#include <string>

#include "Platform/Foundation/PropertyList.h"
#include "Tests/fuzz/FuzzSeedFile.h"

namespace
{
// Builds an answer as a root dictionary with a nested status, and main writes it in both property
// list forms. Code 1 and code 0 are both covered, since the fuzzer demands that an answer reads as
// success exactly when its code is 1.
PropertyListValue Answer(int code, const char* content)
{
    PropertyListValue status;
    status.kind = PropertyListValue::kDictionary;
    status.dictionary.emplace_back("code", PropertyListValue::Integer(code));
    // The reason stays "ok" in the failed answer too; that one differs only in its code and its
    // empty content.
    status.dictionary.emplace_back("reason", PropertyListValue::String("ok"));
    PropertyListValue root;
    root.kind = PropertyListValue::kDictionary;
    root.dictionary.emplace_back("status", status);
    root.dictionary.emplace_back("content", PropertyListValue::String(content));
    root.dictionary.emplace_back("authenticated", PropertyListValue::String("player"));
    return root;
}
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: %s backend_answer <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[2];
    // The chain stops at the first write that fails, and the exit code is then 1.
    const bool ok = fuzzseeds::WriteSeed(folder + "/xml-ok", WritePropertyList(Answer(1, "done"))) &&
        fuzzseeds::WriteSeed(folder + "/binary-ok", WriteBinaryPropertyList(Answer(1, "done"))) &&
        fuzzseeds::WriteSeed(folder + "/binary-failed", WriteBinaryPropertyList(Answer(0, "")));
    return ok ? 0 : 1;
}
