#pragma once

class Material;

// What materials and textures need of procedural materials, which live in a
// module above graphics; the module installs it. With no hooks (or a null
// member) a procedural material is copied as a plain material and nothing
// procedural reloads.
struct ProceduralMaterialHooks
{
    // A new procedural material copied from `source` (class 185), whose
    // material part the caller then copies; null when refused. Fallback: a
    // plain material.
    Material* (*clone)(Material& source);
    // Procedural textures regenerate or re-upload after the ordinary textures
    // were unloaded and reloaded. Fallback: nothing.
    void (*reloadAll)(bool unload, bool reload);
};

void SetProceduralMaterialHooks(const ProceduralMaterialHooks* hooks);
const ProceduralMaterialHooks& GetProceduralMaterialHooks();
