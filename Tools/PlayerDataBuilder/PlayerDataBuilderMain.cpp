// player-data-builder: writes the player files of the content descriptions
// into <out>/Data (see its usage text below, and docs/content.md).
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Core/LogAssert.h"
#include "Tools/PlayerDataBuilder/BuilderEngine.h"
#include "Tools/PlayerDataBuilder/ClassDescriptions.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

namespace
{
const char kUsage[] =
    "Usage: player-data-builder <out> [switches]   writes the player data into <out>/Data\n"
    "       player-data-builder --describe-classes  prints the scene classes' stored fields (Markdown)\n"
    "       player-data-builder --help | -h         prints this text\n"
    "\n"
    "Content:\n"
    "  --order <order.json>                the scenes of the build, in order (Data/Scenes/order.json)\n"
    "  --scene <file.json|file.scene>      a further scene of the build (repeatable); none: one game object \"Root\"\n"
    "  --data <folder>                     the content folder assets are read from (default: above the scene's Scenes/)\n"
    "  --graphics-apis <list>              the graphics back ends in preference order (default 11,8; 16 Metal)\n"
    "  --archive                           pack the files into Data/data.kemra3d\n"
    "  --typetrees                         store type trees with the objects\n"
    "  --resource <PATH=FILE:PATHID>       a resource-map entry (the path is stored lower-cased)\n"
    "  --init-on-load <LIST=ASSEMBLY:Namespace.Class.Method>\n"
    "                                      a load-time method; LIST is engine-before, engine-after,\n"
    "                                      game-before or game-after\n"
    "Faults for tests:\n"
    "  --omit-file <FILE>                  leave a file out\n"
    "  --omit-slot <S>                     leave manager slot S out of \"globalgamemanagers\"\n"
    "  --omit-object <FILE:PATHID>         leave one object out\n"
    "  --put <FILE:PATHID:CLASSID>         an object of another class at a path ID\n"
    "  --drop-preload <FILE>               leave the preload data (path ID 1) out\n"
    "  --big-endian                        write every file in the other byte order, objects swapped along their type trees\n"
    "Exit codes: 0 written; 1 not written; 2 a bad command line or scene list. Each error is one line.\n";

bool IsHelpSwitch(const char* argument)
{
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "-help") == 0;
}

int DescribeClasses()
{
    StartPlayerDataBuilderEngine();
    const std::string text = DescribeSceneClassesMarkdown();
    std::fwrite(text.data(), 1, text.size(), stdout);
    StopPlayerDataBuilderEngine();
    return 0;
}
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (IsHelpSwitch(argv[i]))
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (argc == 2 && std::strcmp(argv[1], "--describe-classes") == 0)
        return DescribeClasses();
    if (argc < 2)
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The output folder comes first: a switch there would be taken for a
    // folder and get a bundle written into it.
    if (argv[1][0] == '-')
    {
        std::fprintf(stderr, "player-data-builder: the first argument is the output folder, not the switch '%s'\n\n%s",
            argv[1], kUsage);
        return 2;
    }
    PlayerDataBuildOptions options;
    std::string error;
    if (!ParsePlayerDataBuildSwitches(argc - 2, argv + 2, options, error))
    {
        std::fprintf(stderr, "player-data-builder: %s\n", error.c_str());
        return 2;
    }

    // A build error is one line that names the description's place; the
    // builder's own source file and line would only hide it.
    SetStackTraceLogType(kStackTraceLogNone);
    StartPlayerDataBuilderEngine();
    const bool ok = BuildPlayerData(argv[1], options);
    StopPlayerDataBuilderEngine();
    if (!ok)
        std::fprintf(stderr, "player-data-builder: the player data was not written\n");
    return ok ? 0 : 1;
}
