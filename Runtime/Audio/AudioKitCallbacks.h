#pragma once

#include "Platform/FMOD/fmod.hpp"
#include "Runtime/Core/MemoryLabels.h"

// The engine's side of the kit's memory and file callbacks.

// The memory label of a kit memory type: types 1 to 8 map to "FMODStream",
// "FMODStream", "FMOD", "FMODSample", "FMOD", "FMOD", "FMOD" and
// "FMODExtraDSP"; any other type to "FMOD".
MemoryLabel GetFMODMemoryLabel(FMOD_MEMORY_TYPE type);

// Allocation with alignment 16 under the type's label.
void* FMODMemoryAlloc(unsigned int size, FMOD_MEMORY_TYPE type, const char* sourcestr);
void* FMODMemoryRealloc(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type, const char* sourcestr);
void FMODMemoryFree(void* ptr, FMOD_MEMORY_TYPE type, const char* sourcestr);

// Sounds read from the player's files. A name from data is read below the
// data folder (a name that would leave it, an absolute name, and any other
// name the checked join refuses answer 23 with a logged error); a name with
// a mounted prefix goes to the handler that serves it. Open answers 23 when
// the file cannot be opened and 43 when the accessor cannot be allocated;
// close 19 when the file cannot be closed; read 33 without a handle, 19 on a
// failed read, 22 when fewer bytes than asked were read, else 0; seek 33
// without a handle and 19 on failure.
FMOD_RESULT FMODFileOpen(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata);
FMOD_RESULT FMODFileClose(void* handle, void* userdata);
FMOD_RESULT FMODFileRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void* userdata);
FMOD_RESULT FMODFileSeek(void* handle, unsigned int pos, void* userdata);
