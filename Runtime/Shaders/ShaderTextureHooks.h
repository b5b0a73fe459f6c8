#pragma once

class Texture;
struct ShaderTextureInfo;

// The graphics assets' side of texture properties, installed by them. A
// null `describeTexture` makes every texture count as none; a null
// `getTextureDecodeValues` answers (1, 0.01, 0, 0), the vector of a texture
// without a special usage.
struct ShaderTextureHooks
{
    void (*describeTexture)(const Texture& texture, ShaderTextureInfo& out);
    void (*getTextureDecodeValues)(int usageMode, int colorSpace, float out[4]);
};
void SetShaderTextureHooks(const ShaderTextureHooks* hooks);
const ShaderTextureHooks& GetShaderTextureHooks();
