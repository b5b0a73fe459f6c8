#pragma once

#include <cstddef>

// Two-level segregated-fit allocator over caller-owned memory, in the classic
// 32-bit configuration: block sizes in 4-byte steps, minimum block 12 bytes,
// maximum 2^30, 4 bytes of header per used block, 24 first-level classes of
// 32 second-level free lists. Block links are 32-bit offsets from the control
// structure (offset 0 is the control's null block), so a heap never spans
// more than 4 GiB and keeps its layout on 64-bit hosts.
// Thread safety: none; the caller serialises every call on one heap.
typedef void* tlsf_t;

// Bounds on the memory handed to tlsf_create.
constexpr size_t kTlsfMinCreateBytes = 3208;
constexpr size_t kTlsfMaxCreateBytes = 1073745020;

// Builds a heap over `memory` (4-byte aligned). Null, with the bounds printed,
// when `bytes` is outside [kTlsfMinCreateBytes, kTlsfMaxCreateBytes].
tlsf_t tlsf_create(void* memory, size_t bytes);
// Nothing to release; the caller frees the memory.
void tlsf_destroy(tlsf_t tlsf);
size_t tlsf_size();

void* tlsf_malloc(tlsf_t tlsf, size_t size);
// Null when no free block fits.
void* tlsf_memalign(tlsf_t tlsf, size_t alignment, size_t size);
void tlsf_free(tlsf_t tlsf, void* ptr);
// Grows or shrinks in place when it can, else moves; null (old block intact)
// when no block fits. Size 0 frees and answers null.
void* tlsf_realloc_aligned(tlsf_t tlsf, void* ptr, size_t alignment, size_t size);
// Usable size of a used block; 0 for null.
size_t tlsf_block_size(void* ptr);

// Number of inconsistencies found in the free lists, bitmaps and blocks.
int tlsf_check(tlsf_t tlsf);
typedef void (*tlsf_walker)(void* ptr, size_t size, int used, void* user);
// Calls `walker` for every block in address order; null prints each block.
void tlsf_walk_heap(tlsf_t tlsf, tlsf_walker walker, void* user);
