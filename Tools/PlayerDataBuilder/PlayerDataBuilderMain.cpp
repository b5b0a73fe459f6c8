// player-data-builder <out> [--typetrees] [--archive] [--order FILE] [--scene FILE]... [test switches]: writes the
// player files into <out>/Data, loose or (--archive) packed into Data/data.kemra3d. Test switches
// put faults into the data:
//   --order FILE.json              the scenes of the build, in order (see ReadSceneOrder)
//   --scene FILE.json|FILE.scene   a further scene of the build: its game objects and
//                                  their components, a JSON description (see ParseSceneJson);
//                                  without scenes one game object "Root"
//   --omit-file FILE               leave a file out
//   --omit-slot S                  leave manager slot S out of "globalgamemanagers"
//   --omit-object FILE:PATHID      leave one object out
//   --put FILE:PATHID:CLASSID      an object of another class at a path ID
//   --drop-preload FILE            leave the preload data (path ID 1) out
// and content switches:
//   --graphics-apis LIST           the build's graphics back ends in preference order,
//                                  comma-separated (default 11,8: OpenGL ES 3, then 2;
//                                  16 Metal)
//   --resource PATH=FILE:PATHID    a resource-map entry (the path is stored lower-cased)
//   --init-on-load LIST=ASSEMBLY:Namespace.Class.Method
//                                  a load-time method; LIST is engine-before,
//                                  engine-after, game-before or game-after
#include <cstdio>
#include <string>

#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"
#include "artifacts/generated/common/runtime/ObjectModelStartup.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: player-data-builder <out> [--typetrees] [--archive] [--order FILE] [--scene FILE]... [test switches]\n");
        return 2;
    }
    PlayerDataBuildOptions options;
    std::string error;
    if (!ParsePlayerDataBuildSwitches(argc - 2, argv + 2, options, error))
    {
        std::fprintf(stderr, "player-data-builder: %s\n", error.c_str());
        return 2;
    }

    RuntimeInitialize();
    StartObjectModelClasses();
    MessageRegistry::Create();
    GetManagerContext().InitializeNames();
    CallClassInitializeCallbacks();
    CreateAsyncReadManager();
    CreatePersistentManager();
    // The builder makes data and plays nothing: a script component filled
    // before its script is loaded is no missing script.
    SetWorldPlaying(false);

    const bool ok = BuildPlayerData(argv[1], options);

    CleanupPersistentManager();
    CallClassCleanupCallbacks();
    RuntimeCleanup();
    if (!ok)
        std::fprintf(stderr, "player-data-builder: the player data was not written\n");
    return ok ? 0 : 1;
}
