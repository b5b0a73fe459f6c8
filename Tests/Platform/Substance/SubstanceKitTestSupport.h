/*
 * Runs an assembly through the Substance linker and engine and keeps the computed textures for
 * tests to inspect. KitRun drives the whole path: it fills a KitLinker, links it into a KitEngine,
 * computes, and copies the results out. The engine's completion callback stores each texture under
 * its output identifier. Failed kit calls are reported as test failures but do not stop the
 * sequence.
 */
#pragma once

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Substance/substance.h"

// Owners of the kit's objects for tests, releasing in the kit's order.

struct KitResult
{
    int width = 0;
    int height = 0;
    int mipmapCount = 0;
    uint32_t pixelFormat = 0;
    std::vector<uint8_t> bytes;
};

struct KitLinker
{
    struct Change
    {
        uint32_t kind, oldIdentifier, newIdentifier;
    };
    // Static because the callback gets no user pointer to find its linker by. All linkers share
    // the list and each new one clears it, so read it before making another.
    static inline std::vector<Change> changes;

    KitLinker()
    {
        changes.clear();
        EXPECT_EQ(0, substanceLinkerContextInit(&context, kSubstanceLinkerVersion, kSubstanceLinkerPlatform));
        EXPECT_EQ(0, substanceLinkerContextSetCallback(context, kSubstanceLinkerCallbackUidCollision, &Record));
        EXPECT_EQ(0, substanceLinkerHandleInit(&handle, context));
    }
    ~KitLinker()
    {
        // The handle was made from the context, so it goes first.
        substanceLinkerHandleRelease(handle);
        substanceLinkerContextRelease(context);
    }
    static void Record(uint32_t kind, uint32_t oldIdentifier, uint32_t newIdentifier)
    {
        changes.push_back({kind, oldIdentifier, newIdentifier});
    }

    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;
};

struct KitEngine
{
    explicit KitEngine(KitLinker& linker)
    {
        const unsigned char* binary = nullptr;
        size_t size = 0;
        EXPECT_EQ(0, substanceLinkerHandleLink(linker.handle, &binary, &size));
        SubstanceEngineCallbacks callbacks = {&Completed, &Allocate};
        EXPECT_EQ(0, substanceContextInit(&context, &callbacks));
        // Passes `this` as the user pointer that Completed casts back, so the engine must stay at
        // its address while outputs are computed.
        EXPECT_EQ(0, substanceHandleInit(&handle, context, binary, size, this));
    }
    ~KitEngine()
    {
        substanceHandleRelease(handle);
        substanceContextRelease(context);
    }
    // Uses malloc because Completed gives the texture buffer back with free; the two have to
    // change together.
    static void* Allocate(size_t bytes, size_t) { return std::malloc(bytes); }
    static void Completed(SubstanceEngineHandle*, uint32_t identifier, const SubstanceOutputResult* result, void* user)
    {
        KitResult& kept = static_cast<KitEngine*>(user)->results[identifier];
        kept.width = result->texture.width;
        kept.height = result->texture.height;
        kept.mipmapCount = result->texture.mipmapCount;
        kept.pixelFormat = result->texture.pixelFormat;
        const uint8_t* bytes = static_cast<const uint8_t*>(result->texture.buffer);
        // Copied before the buffer is freed on the next line, so the kept result owns its bytes.
        kept.bytes.assign(bytes, bytes + result->byteCount);
        std::free(result->texture.buffer);
    }

    SubstanceEngineContext* context = nullptr;
    SubstanceEngineHandle* handle = nullptr;
    std::map<uint32_t, KitResult> results;
};

// Links an assembly with one shuffled output per request (identity channels
// unless a description is given), selects them, and computes them once.
struct KitRun
{
    struct Request
    {
        uint32_t source;
        uint32_t pixelFormat;
        uint32_t mipmaps;
        // Null asks for the identity shuffle, in which each of the four channels takes the same
        // channel of `source`.
        const SubstanceShuffleDesc* desc = nullptr;
    };

    KitRun(const char* assembly, std::initializer_list<Request> requests)
    {
        KitLinker linker;
        EXPECT_EQ(0, substanceLinkerHandlePushAssemblyMemory(linker.handle, assembly, std::strlen(assembly)));
        std::vector<uint32_t> shuffled;
        for (const Request& request : requests)
        {
            SubstanceShuffleDesc desc = {};
            for (uint32_t c = 0; c < 4; ++c)
                desc.channels[c] = {request.source, c, 0.0f, 1.0f};
            uint32_t identifier = 0;
            EXPECT_EQ(0, substanceLinkerHandleCreateOutputShuffle(linker.handle, &identifier, request.pixelFormat,
                             request.mipmaps, 2, request.desc != nullptr ? request.desc : &desc));
            EXPECT_EQ(0, substanceLinkerHandleSelectOutputs(linker.handle, Substance_Linker_Select_Select, identifier));
            shuffled.push_back(identifier);
        }
        // Made only after every output is created and selected, because its constructor does the
        // linking. Being declared after the linker, it is also destroyed before it.
        KitEngine engine(linker);
        EXPECT_EQ(0, substanceHandlePushOutputs(engine.handle, kSubstanceOutputsPush, shuffled.data(),
                         static_cast<uint32_t>(shuffled.size())));
        EXPECT_EQ(0, substanceHandleCompute(engine.handle, 0));
        EXPECT_EQ(0, substanceHandleEndBatch(engine.handle, 13));
        // Copied out because the engine and its map end with this constructor.
        results = engine.results;
    }

    std::map<uint32_t, KitResult> results;
};
