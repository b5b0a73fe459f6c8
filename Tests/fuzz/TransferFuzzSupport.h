#pragma once

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#include "Tests/fuzz/TransferFuzzRecord.h"

// Set-up shared by the type-tree fuzz targets and their seed program.
inline void StartTransferFuzzing()
{
    GetMemoryManager().ThreadInitialize();
    CreateTypeTreeReaderRegistries();
    RegisterTypeTreeConversions();
    // Damaged input logs on every read; the console would only slow the run.
    SetConsolePrintHook([](int, const char*, va_list) { return 0; });
}

inline void GenerateFuzzRecordTree(TransferFuzzRecord& record, TypeTree& tree)
{
    tree.Reset();
    TypeTreeGenerator generator(tree, 0, &record, sizeof(record));
    RedirectTransfer(generator, record);
}

inline std::vector<uint8_t> WriteFuzzRecord(TransferFuzzRecord& record)
{
    dynamic_array<uint8_t> buffer(kMemDefault);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer;
    writer.GetCachedWriter().InitWrite(sink);
    record.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// The stored-tree versions the first input byte selects, one of each form.
inline int FuzzTreeVersion(uint8_t selector)
{
    static const int kVersions[] = {2, 3, 5, 9, 10, 11, 12, 15};
    return kVersions[selector % (sizeof(kVersions) / sizeof(kVersions[0]))];
}
