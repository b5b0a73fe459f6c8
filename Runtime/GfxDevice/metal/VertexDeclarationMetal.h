#pragma once

#include "Runtime/GfxDevice/VertexDeclaration.h"

// On Metal a declaration is its channel layout; the pipeline states bake it
// into their vertex descriptors.
class VertexDeclarationMetal : public VertexDeclaration
{
public:
    explicit VertexDeclarationMetal(const VertexChannelsLayout& layout) : VertexDeclaration(layout) {}
};

// The Metal device's declarations: label GfxDevice, alignment 16.
class VertexDeclarationCacheMetal : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheMetal() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};
