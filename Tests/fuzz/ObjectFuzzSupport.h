#pragma once

// What every object-reading fuzz target shares: a quiet start, reading an
// object's stored form with any reader (or against its own type tree), the
// check that a write of what was read reads back to itself, and the seed
// programs' writing of selector-prefixed seeds.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#include "Tests/fuzz/FuzzSeedFile.h"

namespace objectfuzz
{
// Reader bits of a target's first input byte; the low bits pick the class.
constexpr uint8_t kSwapped = 0x80;
constexpr uint8_t kTypeTree = 0x40;

// Messages are still formatted, so formatting faults show, but not printed.
inline int DiscardConsole(int, const char* format, va_list args)
{
    char line[64];
    vsnprintf(line, sizeof(line), format, args);
    return 0;
}

inline void Start()
{
    static bool started = [] {
        GetMemoryManager().ThreadInitialize();
        SetConsolePrintHook(DiscardConsole);
        return true;
    }();
    (void)started;
}

template<class Reader>
void Read(Object& object, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(data, data + size);
    MemoryCacheReader source(buffer);
    Reader reader(0, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, size);
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

// The type-tree read against the class's tree with its root version replaced
// (0 keeps the current one).
inline void ReadWithVersion(Object& object, int version, const uint8_t* data, size_t size)
{
    TypeTree tree;
    GenerateTypeTree(object, tree, 0);
    if (version != 0)
        tree.Nodes()[0].m_Version = version;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(data, data + size);
    MemoryCacheReader source(buffer);
    TypeTreeReader reader;
    reader.SetupRead(TypeTreeIterator(tree), 0, size, 0, kMemBaseObject).InitRead(source, 0, size);
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

// Against the class's own current tree, as a file with stored trees would be read.
inline void ReadWithTypeTree(Object& object, const uint8_t* data, size_t size)
{
    ReadWithVersion(object, 0, data, size);
}

inline std::vector<uint8_t> Write(Object& object)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer(0);
    writer.GetCachedWriter().InitWrite(sink);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// The reader `selector` names: the type tree before the byte-swapped reader,
// else the plain stream.
inline void ReadSelected(Object& object, uint8_t selector, const uint8_t* data, size_t size)
{
    if ((selector & kTypeTree) != 0)
        ReadWithTypeTree(object, data, size);
    else if ((selector & kSwapped) != 0)
        Read<StreamedSwapReader>(object, data, size);
    else
        Read<StreamedReader>(object, data, size);
}

// Traps unless the stored form of what `object` holds, read into `fresh` (a
// new object of its class, destroyed here), writes the same bytes again.
inline void TrapUnlessWriteReadsBack(Object& object, Object* fresh)
{
    const std::vector<uint8_t> first = Write(object);
    Read<StreamedReader>(*fresh, first.data(), first.size());
    const std::vector<uint8_t> second = Write(*fresh);
    if (first != second)
        __builtin_trap();
    delete fresh;
}

// As TrapUnlessWriteReadsBack, for objects of the registry (which must
// leave it through DeleteObject).
inline void TrapUnlessWriteReadsBackRegistered(Object& object, Object* fresh)
{
    const std::vector<uint8_t> first = Write(object);
    Read<StreamedReader>(*fresh, first.data(), first.size());
    const std::vector<uint8_t> second = Write(*fresh);
    DeleteObject(fresh);
    if (first != second)
        __builtin_trap();
}

// Hands `run` the class the first byte picks (modulo `kindCount`), its
// reader bits and the rest of the input; an empty input runs nothing.
template<class Run>
void RunSelected(const uint8_t* data, size_t size, uint8_t kindCount, Run run)
{
    if (size == 0)
        return;
    run(uint8_t(data[0] % kindCount), uint8_t(data[0] & (kSwapped | kTypeTree)), data + 1, size - 1);
}

// The whole run of a target over several classes: the first byte picks the
// class (`make` of it modulo `kindCount`) and, through `readerBits`, the
// reader; the rest is read, `check` looks at what the read left, and a write
// of it must read back to itself.
template<class Kind, class Make, class Check>
int FuzzObjectRead(const uint8_t* data, size_t size, uint8_t kindCount, uint8_t readerBits, Make make, Check check)
{
    Start();
    if (size == 0)
        return 0;
    const Kind kind = (Kind)(data[0] % kindCount);
    Object* object = make(kind);
    ReadSelected(*object, data[0] & readerBits, data + 1, size - 1);
    check(*object, kind);
    TrapUnlessWriteReadsBack(*object, make(kind));
    delete object;
    return 0;
}

using fuzzseeds::WriteSeed;

// One seed of `bytes` for each reader: plain, "_swapped" and "_typetree".
inline bool WriteReaderSeeds(const std::string& base, uint8_t kind, const std::vector<uint8_t>& bytes)
{
    bool ok = WriteSeed(base, kind, bytes);
    ok = WriteSeed(base + "_swapped", uint8_t(kind | kSwapped), bytes) && ok;
    return WriteSeed(base + "_typetree", uint8_t(kind | kTypeTree), bytes) && ok;
}

// The seed programs' main: "<program> <target> <folder>", a quiet start,
// then `writeSeeds` into the folder; 2 for a wrong call, 1 when a seed failed.
inline int SeedMain(int argc, char** argv, const char* target, bool (*writeSeeds)(const std::string& folder))
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: %s %s <folder>\n", argv[0], target);
        return 2;
    }
    Start();
    return writeSeeds(argv[2]) ? 0 : 1;
}
}
