// player-data-builder: writes the player files of the content descriptions
// into <out>/Data (see its usage text below, and docs/content.md).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Objects/GameManager.h"
#include "Tools/PlayerDataBuilder/BuilderEngine.h"
#include "Tools/PlayerDataBuilder/ClassDescriptions.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"
#include "Tools/PlayerDataBuilder/SceneOrder.h"

namespace
{
// Goes to stdout with exit code 0 when help is asked for, and to stderr with code 2 when the
// output folder is missing or a switch stands in its place. The switch names and value forms are
// matched by hand in the parsers below, so a change to either needs the same change in the other.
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
    "  --gpu-skinning on|off               skin meshes on the GPU where the device can (the player setting)\n"
    "  --dynamic-batching on|off           whether small meshes of one material draw as one batch (default on)\n"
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

// The engine has to run while the class descriptions are made, so the call is bracketed by its
// start and stop. The result is main's exit code.
int DescribeClasses()
{
    StartPlayerDataBuilderEngine();
    const std::string text = DescribeSceneClassesMarkdown();
    std::fwrite(text.data(), 1, text.size(), stdout);
    StopPlayerDataBuilderEngine();
    return 0;
}

// Reads FILE:PATHID, or FILE:PATHID:CLASSID when `withClass` is set: "level0:5:114" gives file
// "level0", path ID 5 and class 114. The file ends at the first colon, so its name cannot contain
// one. On false `out` may already be partly filled, so callers use it after true alone.
bool ParseObjectAt(const char* text, bool withClass, PlayerDataBuildOptions::ObjectAt& out)
{
    const char* first = std::strchr(text, ':');
    if (first == nullptr || first == text)
        return false;
    out.file.assign(text, first);
    char* end = nullptr;
    out.pathID = std::strtoll(first + 1, &end, 10);
    // strtoll leaves `end` at its start when it finds no number, as in "level0:".
    if (end == first + 1)
        return false;
    // Without a class the text must end here, so "level0:5:114" is refused rather than cut short.
    if (!withClass)
        return *end == '\0';
    if (*end != ':')
        return false;
    // `end` is about to be overwritten by strtol, so the start of the class number is kept to tell
    // an empty number from a read one.
    const char* classText = end + 1;
    out.classID = (int)std::strtol(classText, &end, 10);
    return end != classText && *end == '\0';
}

// PATH=FILE:PATHID
bool ParseResourceEntry(const char* text, PlayerDataBuildOptions::ResourceEntry& out)
{
    // The last '=' divides the entry, so the resource path may hold one itself: "a=b=level0:7"
    // gives path "a=b", file "level0" and path ID 7.
    const char* equals = std::strrchr(text, '=');
    PlayerDataBuildOptions::ObjectAt at;
    if (equals == nullptr || equals == text || !ParseObjectAt(equals + 1, false, at))
        return false;
    out.path.assign(text, equals);
    out.file = at.file;
    out.pathID = at.pathID;
    return true;
}

// LIST=ASSEMBLY:Namespace.Class.Method (the namespace may be empty: ".Class.Method").
bool ParseInitOnLoadMethod(const char* text, PlayerDataBuildOptions::InitOnLoadMethod& out)
{
    const std::string value = text;
    const size_t equals = value.find('=');
    // The colon is looked for after the '=', so one inside the list name does not count. Without
    // an '=' the search starts at 0 merely to have a valid position; the next test refuses the
    // text anyway.
    const size_t colon = value.find(':', equals == std::string::npos ? 0 : equals);
    if (equals == std::string::npos || colon == std::string::npos)
        return false;
    const std::string list = value.substr(0, equals);
    const char* const kLists[] = {"engine-before", "engine-after", "game-before", "game-after"};
    int found = -1;
    // The index found is cast to InitOnLoadList below, so the order of `kLists` has to stay that
    // of the enum's values. An unknown name leaves -1.
    for (int i = 0; i < 4; ++i)
        found = list == kLists[i] ? i : found;
    const std::string name = value.substr(colon + 1);
    const size_t methodDot = name.rfind('.');
    // The last dot starts the method and the one before it the class: "Foo.Bar.Init" has them at 7
    // and 3, giving "Foo", "Bar" and "Init". A method dot at 0 is caught first, because 0 - 1
    // would wrap round and make rfind search the whole name.
    const size_t classDot = methodDot == std::string::npos || methodDot == 0 ? std::string::npos : name.rfind('.', methodDot - 1);
    // Refuses an unknown list and an empty assembly, method or class. An empty namespace passes,
    // but its dot is still needed: ".Bar.Init" is taken and "Bar.Init" is not.
    if (found < 0 || colon == equals + 1 || classDot == std::string::npos || methodDot + 1 >= name.size() ||
        classDot + 1 >= methodDot)
        return false;
    out.list = (PlayerDataBuildOptions::InitOnLoadList)found;
    out.assembly = value.substr(equals + 1, colon - equals - 1);
    out.nameSpace = name.substr(0, classDot);
    out.className = name.substr(classDot + 1, methodDot - classDot - 1);
    out.method = name.substr(methodDot + 1);
    return true;
}

// "11,8": one or more whole numbers from 0 to 99, separated by commas.
bool ParseGraphicsAPIs(const char* text, std::vector<int32_t>& out)
{
    // Collected apart from `out`, so a list that fails halfway leaves the earlier choice as it
    // was.
    std::vector<int32_t> apis;
    const char* at = text;
    while (true)
    {
        char* end = nullptr;
        const long api = std::strtol(at, &end, 10);
        // strtol would skip leading blanks and take a sign, so the first character must be a
        // digit: "+8" and " 8" are refused. A trailing comma, as in "11,", leaves nothing to read
        // and fails too.
        if (end == at || api < 0 || api > 99 || (*at < '0' || *at > '9'))
            return false;
        apis.push_back(int32_t(api));
        if (*end == '\0')
            break;
        if (*end != ',')
            return false;
        at = end + 1;
    }
    out = apis;
    return true;
}

// A switch without a value: true when `name` is one, which it then sets.
bool ApplyFlagSwitch(const std::string& name, PlayerDataBuildOptions& options)
{
    // Points at the option the name stands for; null tells the caller to go on and read the name
    // as a switch with a value.
    bool* const flag = name == "--typetrees" ? &options.typeTrees
        : name == "--archive"                ? &options.archive
        : name == "--big-endian"             ? &options.bigEndian
                                             : nullptr;
    if (flag != nullptr)
        *flag = true;
    return flag != nullptr;
}

// --scene and --order: a scene in the content folder's Scenes folder names
// the content folder's assets, unless --data says otherwise.
bool ApplySceneSwitch(const std::string& name, const char* value, PlayerDataBuildOptions& options, std::string& error)
{
    if (!(name == "--scene" ? AddSceneFile(value, options, error) : ReadSceneOrder(value, options, error)))
        return false;
    // Made absolute first, so that a bare file name given from inside the Scenes folder still has
    // a parent to look at. "Data/Scenes/order.json" leads to the Data folder under the current
    // one.
    const std::filesystem::path folder = std::filesystem::absolute(value).parent_path();
    // A folder that is already set stays, so an earlier --data wins here, and a later one
    // overwrites this guess.
    if (options.contentFolder.empty() && folder.filename() == "Scenes")
        options.contentFolder = folder.parent_path().string();
    return true;
}

// The switches of test faults and entries that take one parsed value.
// False with `error` when the value does not parse; `known` is false for a
// switch that is none of them.
bool ApplyEntrySwitch(const std::string& name, const char* value, PlayerDataBuildOptions& options, bool& known,
    std::string& error)
{
    // Stays true until the last branch. --omit-object and --put parse their value within the
    // branch condition, so a malformed one falls through to that branch and is reported as unknown
    // or malformed, without a `problem` text.
    known = true;
    // What the value should have been, when it is not.
    std::string problem;
    PlayerDataBuildOptions::ObjectAt at;
    PlayerDataBuildOptions::ResourceEntry entry;
    PlayerDataBuildOptions::InitOnLoadMethod method;
    char* end = nullptr;
    if (name == "--graphics-apis")
        problem = ParseGraphicsAPIs(value, options.graphicsAPIs) ? "" : "not a comma-separated list of graphics APIs: ";
    else if (name == "--gpu-skinning")
    {
        const std::string mode = value;
        // The option is written for these two words alone; without the switch it keeps its initial
        // value.
        if (mode == "on" || mode == "off")
            options.gpuSkinning = mode == "on" ? 1 : 0;
        else
            problem = "not on or off: ";
    }
    else if (name == "--dynamic-batching")
    {
        const bool on = std::strcmp(value, "on") == 0;
        // Set before the value is checked, but a bad value ends the whole parse with an error, so
        // no build runs with it.
        options.dynamicBatching = on;
        problem = on || std::strcmp(value, "off") == 0 ? "" : "not on or off: ";
    }
    else if (name == "--omit-file")
        options.omitFiles.push_back(value);
    else if (name == "--omit-slot")
    {
        const long slot = std::strtol(value, &end, 10);
        // The whole text must be a number, and valid slots run from 0 to kGlobalManagerCount - 1.
        if (end == value || *end != '\0' || slot < 0 || slot >= kGlobalManagerCount)
            problem = "not a global manager slot: ";
        else
            options.omitSlots.push_back((int)slot);
    }
    else if (name == "--omit-object" && ParseObjectAt(value, false, at))
        options.omitObjects.push_back(at);
    else if (name == "--put" && ParseObjectAt(value, true, at))
        options.putObjects.push_back(at);
    else if (name == "--resource")
    {
        if (ParseResourceEntry(value, entry))
            options.resources.push_back(entry);
        else
            problem = "not PATH=FILE:PATHID: ";
    }
    else if (name == "--init-on-load")
    {
        if (ParseInitOnLoadMethod(value, method))
            options.initOnLoadMethods.push_back(method);
        else
            problem = "not LIST=ASSEMBLY:Namespace.Class.Method: ";
    }
    else if (name == "--drop-preload")
        options.omitObjects.push_back(PlayerDataBuildOptions::ObjectAt{value, 1, 0});
    else
        known = false;
    // Also true for a switch this function does not know, so the caller has to look at `known` as
    // well as at the result.
    if (problem.empty())
        return true;
    error = problem + value;
    return false;
}

// Parses the program's switches after the output folder; false with a
// message in `error` for an unknown or malformed one.
bool ParsePlayerDataBuildSwitches(int argc, const char* const* argv, PlayerDataBuildOptions& options, std::string& error)
{
    // Switches apply in the order given: those that add to a list pile up, while for a repeated
    // single setting the last one counts.
    for (int i = 0; i < argc; ++i)
    {
        const std::string name = argv[i];
        // Flags come first because they take no value; otherwise the next argument would be
        // swallowed as theirs.
        if (ApplyFlagSwitch(name, options))
            continue;
        // Tested before the name is looked up, so an unknown switch at the very end is reported as
        // missing its value.
        if (i + 1 >= argc)
        {
            error = "missing value after " + name;
            return false;
        }
        const char* value = argv[++i];
        bool known = true;
        if (name == "--data")
            options.contentFolder = value;
        else if (name == "--scene" || name == "--order")
        {
            if (!ApplySceneSwitch(name, value, options, error))
                return false;
        }
        else if (!ApplyEntrySwitch(name, value, options, known, error))
            return false;
        if (!known)
        {
            error = "unknown or malformed switch: " + name + " " + value;
            return false;
        }
    }
    return true;
}
}

int main(int argc, char** argv)
{
    // Looks through all arguments before anything else is done, so a help switch anywhere prints
    // the text and nothing is built.
    for (int i = 1; i < argc; ++i)
    {
        if (IsHelpSwitch(argv[i]))
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    // Accepted as the sole argument; with others after it, it is refused below as a switch in the
    // output folder's place.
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
    // Scene files and the scene order are read during this parse, so an error in them gives code 2
    // before the engine is started.
    if (!ParsePlayerDataBuildSwitches(argc - 2, argv + 2, options, error))
    {
        std::fprintf(stderr, "player-data-builder: %s\n", error.c_str());
        return 2;
    }

    // A build error is one line that names the description's place; the
    // builder's own source file and line would only hide it.
    SetStackTraceLogType(kStackTraceLogNone);
    StartPlayerDataBuilderEngine();
    // The result is kept so that the engine is stopped after a failed build too, before the exit
    // code is chosen.
    const bool ok = BuildPlayerDataReleasingScenes(argv[1], options);
    StopPlayerDataBuilderEngine();
    if (!ok)
        std::fprintf(stderr, "player-data-builder: the player data was not written\n");
    return ok ? 0 : 1;
}
