#pragma once

class Object;

// What shader assets need of the layers above them, installed by the player's
// managers: a built-in resource by class and name, and letting every material
// drop what it cached of its shader's passes. Null members find nothing and
// refresh nothing.
struct ShaderAssetHooks
{
    Object* (*getBuiltinResource)(int classID, const char* name);
    void (*refreshAllMaterials)();
};
void SetShaderAssetHooks(const ShaderAssetHooks* hooks);
const ShaderAssetHooks& GetShaderAssetHooks();
