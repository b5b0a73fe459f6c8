#pragma once

#include <cstddef>
#include <cstdint>

// The ASTC codec that software texture decompression calls: LDR decoding of
// one image level into 8-bit RGBA, over libastcenc.
//
// Thread safety: every call may come from any thread. Each footprint's codec
// context is set up once, on first use, under one global mutex (a flag is
// checked before and after taking it); a context then serves one decode at a
// time under its own lock, so decodes of different footprints run in parallel.

// The footprints the codec decodes, as (footprint × footprint × 1) blocks.
bool ASTCIsSupportedFootprint(int footprint);

// Decodes ceil(width / footprint) × ceil(height / footprint) 16-byte blocks,
// row-major, into `rgba`: width × height pixels of R, G, B, A bytes with no
// padding. False, with nothing written, for an unsupported footprint, a
// non-positive size or fewer than the level's `blockBytes`. A codec failure is
// reported through ASTCencInternalError and the call still answers true.
bool ASTCDecodeLevel(int footprint, const uint8_t* blocks, size_t blockBytes, int width, int height, uint8_t* rgba);

// The bytes of a level: whole blocks of 16 bytes.
size_t ASTCLevelBytes(int footprint, int width, int height);

// The codec's error hook: prints "ASTCenc: Internal error: File=%s Line=%d\n"
// to the console and returns.
void ASTCencInternalError(const char* file, int line);

// How many codec contexts have been set up in this process (at most one per footprint).
int ASTCGetContextSetupCount();
