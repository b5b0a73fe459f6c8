// Opens the input as a serialized file through a memory block source and
// reads every object of the serialize test class from it, twice: as the class
// is, and with a field more than the file stores (the read that leaves out
// what the stored tree lacks).
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tools/SerializedFileWriter/SerializeTestClasses.h"
#include "artifacts/generated/common/runtime/ObjectModelStartup.h"

namespace
{
int Quiet(int, const char*, va_list)
{
    return 0;
}

bool StartEngine()
{
    GetMemoryManager().ThreadInitialize();
    StartObjectModelClasses(&RegisterSerializeTestClasses);
    SetConsolePrintHook(&Quiet);
    return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = StartEngine();
    (void)started;
    for (bool withExtraField : {false, true})
    {
        SerializedFileTestObject::s_WithExtraField = withExtraField;
        dynamic_array<uint8_t> bytes(kMemSerialization);
        bytes.assign(data, data + size);
        SerializedFile* file = KEMRA_NEW(SerializedFile, kMemSerialization)();
        CacheReaderBase* source = KEMRA_NEW(MemoryCacheReader, kMemFile)(bytes);
        if (file->InitializeRead("fuzz input", source, 0, 0, -1) == 0)
        {
            for (const ObjectInfo& info : file->GetObjects())
            {
                if (info.classID != SerializedFileTestObject::kClassID)
                    continue;
                Object* object = CreateObjectFromClassID(info.classID, 2, kMemBaseObject, kCreateObjectFromNonMainThread);
                if (object == nullptr)
                    continue;
                file->ReadObject(info.pathID, true, true, *object);
                Object::DestroyMemory(object);
            }
        }
        file->Release();
    }
    SerializedFileTestObject::s_WithExtraField = false;
    return 0;
}
