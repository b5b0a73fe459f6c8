// serialized-file-writer: the build-side maker of serialized files.
//   serialized-file-writer fixtures <dir>   writes the fixture files and fuzz seeds
//   serialized-file-writer dump <file>      prints a file as the reader sees it
#include <cstdio>
#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tools/SerializedFileWriter/SerializeTestClasses.h"
#include "Tools/SerializedFileWriter/SerializedFileWriterFixtures.h"
#include "artifacts/generated/common/runtime/ObjectModelStartup.h"

namespace
{
// Exit status 2 marks a wrong command line, apart from 1 for a command that failed.
int Usage()
{
    std::fprintf(stderr, "usage: serialized-file-writer fixtures <dir> | dump <file>\n");
    return 2;
}

// Opens the file with the runtime's own reader and prints what that reader holds, so it relies on
// the startup done in main. Returns 1 when the reader refuses the file.
int Dump(const char* path)
{
    SerializedFile* file = KEMRA_NEW(SerializedFile, kMemSerialization)();
    // Any result but 0 is a refusal; the object must be released on that path too.
    const int result = file->InitializeRead(path, ResourceImageGroup(), 7168, 2, 0, 0, -1);
    if (result != 0)
    {
        std::printf("%s: refused (%d)\n", path, result);
        file->Release();
        return 1;
    }
    std::printf("%s: format %u, %s, target %d, engine \"%s\", type trees %s\n", path, file->GetFormatVersion(),
        file->IsSwapped() ? "big-endian" : "little-endian", file->GetTargetPlatform(), file->GetEngineVersion().c_str(),
        file->HasTypeTrees() ? "on" : "off");
    for (const auto& type : file->GetTypes())
        std::printf("  type %d%s\n", type.first, type.second.typeTree != nullptr ? " (tree)" : "");
    // Bytes are shown as start+size: 4096+60 is 60 bytes starting at 4096.
    for (const ObjectInfo& info : file->GetObjects())
        std::printf("  object %lld: class %d, type %d, bytes %llu+%u, script %d\n", (long long)info.pathID,
            (int)info.classID, info.typeID, (unsigned long long)info.byteStart, info.byteSize, (int)info.scriptTypeIndex);
    // Printed from 1 to match the local file IDs that references use.
    for (size_t i = 0; i < file->GetExternalRefCount(); ++i)
        std::printf("  external %zu: \"%s\"\n", i + 1, file->GetExternalRef(i).pathName.c_str());
    file->Release();
    return 0;
}
}

int main(int argc, char** argv)
{
    // Checked before anything is started, so this return has nothing to shut down.
    if (argc != 3)
        return Usage();
    GetMemoryManager().ThreadInitialize();
    // The test classes are registered along with the runtime's, since the fixtures create objects
    // of them by class ID.
    StartObjectModelClasses(&RegisterSerializeTestClasses);
    CreateAsyncReadManager();
    CreatePersistentManager();
    int status = 0;
    // The writer's true becomes exit status 0. An unknown command also falls through to the
    // shutdown below instead of returning early.
    if (std::strcmp(argv[1], "fixtures") == 0)
        status = WriteSerializedFileFixtures(argv[2]) ? 0 : 1;
    else if (std::strcmp(argv[1], "dump") == 0)
        status = Dump(argv[2]);
    else
        status = Usage();
    // The persistent manager goes before the object model, the reverse of the startup order.
    CleanupPersistentManager();
    StopObjectModel();
    return status;
}
