#pragma once

// What the procedural material fuzz target reads: a procedural material
// (class 185) or a procedural texture (186), by the reader the first byte's
// high bits pick (0x80 byte-swapped, 0x40 type tree; the low bit picks the
// class). The engine holds a package and a texture made in the same order in
// the target and the seed program, so stored references find them.
#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Substance/ProceduralMaterial.h"
#include "Runtime/Substance/ProceduralTexture.h"
#include "Runtime/Substance/SubstanceArchive.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace proceduralfuzz
{
using namespace objectfuzz;

enum Kind : uint8_t
{
    kMaterialKind = 0,
    kTextureKind = 1,
    kKindCount = 2,
};

inline const char* kPackage = "kpkg 1\n"
                              "graph Tint\n"
                              "input 1 tint 3 1 1 1 1\n"
                              "input 2 $outputsize 8 3 3\n"
                              "output 10 diffuse solid @tint\n"
                              "output 11 mask checker 0,0,0,1 1,1,1,1 2\n"
                              "end\n";

struct Engine
{
    RecordingGfxDevice device;
    SubstanceArchive* package = nullptr;
    ProceduralTexture* texture = nullptr;
};

template<class T>
T* MakeObject()
{
    T* object = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

inline Engine& StartEngine()
{
    static Engine* engine = [] {
        Start();
        StartObjectModel();
        Engine* made = new Engine();
        GetGraphicsCaps().maxTextureSize = 4096;
        SetGfxDevice(&made->device);
        made->package = MakeObject<SubstanceArchive>();
        made->package->SetAssembly(kPackage, std::strlen(kPackage));
        made->texture = ProceduralTexture::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
        return made;
    }();
    return *engine;
}
} // namespace proceduralfuzz
