// kemra-player: the shell's host build. Starts the engine through its entries
// in the shell's order on the player data of the bundle folder
// (`-bundle <folder>`, else $KEMRA_BUNDLE_PATH, else the executable's folder),
// loads the first scene, reports its game objects and shuts down.
#include <cstdio>
#include <string>

#include "Classes/Kemra/KemraPaths.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/iOS/KemraEngineEntries.h"

namespace
{
// The names of the game objects alive after the first scene's load, in
// instance-ID order.
void PrintLoadedGameObjects()
{
    InstanceIDArray ids;
    Object::FindInstanceIDsOfClass(GameObject::kClassID, ids, true);
    std::string names;
    for (int32_t id : ids)
    {
        if (const Object* object = Object::IDToPointer(id))
        {
            if (!names.empty())
                names += ", ";
            names += object->GetName();
        }
    }
    std::printf("First scene loaded: %zu game object(s): %s\n", ids.size(), names.c_str());
}
}

int main(int argc, char** argv)
{
    KemraSetupCommandLine(argc, const_cast<const char**>(argv));
    const EngineString bundleArgument = GetFirstValueForArgument("bundle");
    if (!bundleArgument.empty())
        KemraSetBundlePath(bundleArgument.c_str());
    const char* bundle = KemraGetBundlePath();
    if (bundle == nullptr)
    {
        std::fprintf(stderr, "kemra-player: no bundle folder (give -bundle <folder>)\n");
        return 2;
    }
    const std::string bundlePath = bundle;

    KemraInitEngineNoGraphics(bundlePath.c_str());
    KemraInitEngineGraphics();
    KemraLoadFirstLevel();
    PrintLoadedGameObjects();
    KemraCleanupEngine();
    std::fflush(stdout);
    return 0;
}
