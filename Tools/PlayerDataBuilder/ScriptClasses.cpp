/*
 * Collects the script classes compiled into the program into one sorted list and answers questions
 * from it. The list is built at first use and then stays the same for the rest of the run, so a
 * class's position can serve as its number: FindScriptClass turns a name into that position, and
 * ScriptInstanceID turns the position into an instance ID. The assembly names for the script
 * manager come from the same list.
 */
#include "Tools/PlayerDataBuilder/ScriptClasses.h"

#include <algorithm>
#include <cstring>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tools/PlayerDataBuilder/PlayerFileNames.h"

const std::vector<covane::Class*>& RegisteredScriptClasses()
{
    static const std::vector<covane::Class*> classes = [] {
        std::vector<covane::Class*> found;
        covane::EnsureMetadata();
        covane::Class* behaviour = covane::ClassFromFullName("KemraEngine.MonoBehaviour");
        covane::Class* scriptable = covane::ClassFromFullName("KemraEngine.ScriptableObject");
        struct Walk
        {
            covane::Class* behaviour;
            covane::Class* scriptable;
            std::vector<covane::Class*>* out;
        } walk{behaviour, scriptable, &found};
        // The callback captures nothing, so the base classes and the result reach it through the
        // user pointer.
        covane::ForEachClass(
            [](covane::Class* klass, void* user) {
                Walk& w = *static_cast<Walk*>(user);
                const char* image = covane::ImageGetName(klass->image);
                if (image == nullptr || std::strcmp(image, "KemraEngine.dll") == 0 ||
                    std::strcmp(image, "mscorlib.dll") == 0)
                    return;
                if ((klass->typeFlags & (covane::kTypeAbstract | covane::kTypeInterface)) != 0 ||
                    klass->isGenericDefinition || klass->isInflated)
                    return;
                // A base class that was not found is null, and then no class counts as that kind.
                const bool component = w.behaviour != nullptr && covane::ClassIsSubclassOf(klass, w.behaviour, false);
                const bool asset = w.scriptable != nullptr && covane::ClassIsSubclassOf(klass, w.scriptable, false);
                if (component || asset)
                    w.out->push_back(klass);
            },
            &walk);
        // A position becomes part of a script's path ID, so it must not depend on the order of the
        // walk.
        std::sort(found.begin(), found.end(), [](const covane::Class* a, const covane::Class* b) {
            const int byImage = std::strcmp(covane::ImageGetName(a->image), covane::ImageGetName(b->image));
            if (byImage != 0)
                return byImage < 0;
            return std::strcmp(a->fullName.c_str(), b->fullName.c_str()) < 0;
        });
        return found;
    }();
    return classes;
}

int FindScriptClass(const std::string& fullName)
{
    const std::vector<covane::Class*>& classes = RegisteredScriptClasses();
    for (size_t i = 0; i < classes.size(); ++i)
        if (std::strcmp(classes[i]->fullName.c_str(), fullName.c_str()) == 0)
            return (int)i;
    return -1;
}

std::vector<std::string> BuildAssemblyNames(const char* const* first, const char* const* last)
{
    std::vector<std::string> names(first, last);
    for (covane::Class* klass : RegisteredScriptClasses())
    {
        const char* image = covane::ImageGetName(klass->image);
        // Each further assembly is added once, after the given ones: "KemraEngine.dll" with
        // classes from A.dll, A.dll and B.dll gives KemraEngine.dll, A.dll, B.dll.
        if (std::find(names.begin(), names.end(), image) == names.end())
            names.push_back(image);
    }
    return names;
}

int32_t ScriptInstanceID(size_t index)
{
    // Path IDs run on from kFirstScriptPathID in list order, so index 3 is kFirstScriptPathID + 3.
    return GetPersistentManager().GetInstanceIDFromPathAndFileID(kScriptAssetsFile, kFirstScriptPathID + (int64_t)index);
}

std::vector<std::string> BuilderScriptAssemblies()
{
    static const char* const kEngineAssembly[] = {"KemraEngine.dll"};
    return BuildAssemblyNames(std::begin(kEngineAssembly), std::end(kEngineAssembly));
}
