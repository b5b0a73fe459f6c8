// Writes the seeds of the player-manager fuzz target from the classes' own
// writers, with the contents the player-data builder gives them (the default
// axes, resource-map entries, load-time method tables), so no binary seeds
// are kept in the repository:
//   seeds_playermanagersseeds player_managers <folder>
#include <string>

#include "Tests/fuzz/PlayerManagersFuzzSupport.h"

using namespace playermanagersfuzz;

namespace
{
bool WriteSeeds(const std::string& folder)
{
    bool ok = true;

    InputManager* input = new InputManager(kMemBaseObject);
    ok = WriteSeed(folder + "/input_manager", kInputManagerKind, Write(*input)) && ok;
    delete input;

    ResourceManager* resources = new ResourceManager(kMemBaseObject);
    resources->GetContainer().insert({EngineString("ui/button"), PPtr<Object>::FromInstanceID(2)});
    resources->GetContainer().insert({EngineString("ui/button"), PPtr<Object>::FromInstanceID(4)});
    ResourceManager_Dependency dependency;
    dependency.m_Object = PPtr<Object>::FromInstanceID(2);
    dependency.m_Dependencies.push_back(PPtr<Object>::FromInstanceID(6));
    resources->GetDependentAssets().push_back(dependency);
    ok = WriteSeed(folder + "/resource_manager", kResourceManagerKind, Write(*resources)) && ok;
    delete resources;

    RuntimeInitializeOnLoadManager* methods = new RuntimeInitializeOnLoadManager(kMemBaseObject);
    methods->m_AssemblyNames = {"KemraTests.dll"};
    methods->m_NamespaceNames = {"Probe"};
    RuntimeInitializeClassInfo info;
    info.m_ClassName = "InitOnLoadProbe";
    info.m_NumOfMethods = 2;
    methods->m_ClassInfos.push_back(info);
    RuntimeInitializeClassMethodInfo method;
    method.m_MethodName = "GameBefore";
    methods->m_ClassMethodInfos.push_back(method);
    method.m_MethodName = "GameAfter";
    method.m_OrderNumber = 1;
    methods->m_ClassMethodInfos.push_back(method);
    methods->m_BeforeMethodExecutionOrders = {0};
    methods->m_AfterMethodExecutionOrders = {1};
    ok = WriteSeed(folder + "/initialize_on_load", kInitializeOnLoadKind, Write(*methods)) && ok;
    delete methods;
    return ok;
}
}

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "player_managers", WriteSeeds);
}
