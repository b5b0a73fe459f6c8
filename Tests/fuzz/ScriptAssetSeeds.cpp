// Writes the seeds of the script-asset fuzz target from the classes' own
// writers, so no binary seeds are kept in the repository:
//   seeds_scriptassetseeds script_assets <folder>
#include <string>

#include "Tests/fuzz/ScriptAssetFuzzSupport.h"

using namespace scriptassetfuzz;

namespace
{
bool WriteSeeds(const std::string& folder)
{
    bool ok = true;

    MonoManager* manager = new MonoManager(kMemBaseObject);
    manager->GetScripts().insert(PPtr<MonoScript>::FromInstanceID(4));
    manager->GetScripts().insert(PPtr<MonoScript>::FromInstanceID(10));
    manager->GetAssemblyNames() = {"KemraEngine.dll", "", "Game.dll"};
    ok = WriteSeed(folder + "/mono_manager", kMonoManagerKind, Write(*manager)) && ok;
    delete manager;

    MonoScript* script = new MonoScript(kMemBaseObject);
    script->Init("Spinner", "Probe", "KemraTests.dll", false);
    script->SetName("Spinner");
    script->SetExecutionOrder(-5);
    ok = WriteSeed(folder + "/mono_script", kMonoScriptKind, Write(*script)) && ok;
    delete script;

    TextAsset* text = new TextAsset(kMemBaseObject);
    text->SetScript(EngineString("ab\0c", 4));
    text->SetPathName("p");
    ok = WriteSeed(folder + "/text_asset", kTextAssetKind, Write(*text)) && ok;
    delete text;
    return ok;
}
}

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "script_assets", WriteSeeds);
}
