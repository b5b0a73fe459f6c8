/*
 * Plain data for setting up a render pass: the attached textures, how their contents are loaded
 * and stored, and viewport and scissor values. One attachment struct serves colour, depth and
 * stencil, so each carries all three clear values.
 */
#pragma once

#include "Platform/Metal/MTLTexture.h"

enum MTLLoadAction
{
    kMTLLoadActionDontCare = 0,
    kMTLLoadActionLoad = 1,
    kMTLLoadActionClear = 2,
};
enum MTLStoreAction
{
    kMTLStoreActionDontCare = 0,
    kMTLStoreActionStore = 1,
    kMTLStoreActionMultisampleResolve = 2,
};

// One attachment of a render pass. The descriptor does not hold references:
// the encoder made from it does.
struct MTLRenderPassAttachmentDescriptor
{
    // Borrowed, so the caller keeps it alive until the encoder is made.
    MTLTexture* texture = nullptr;
    int level = 0;
    int slice = 0;
    int loadAction = kMTLLoadActionDontCare;
    int storeAction = kMTLStoreActionDontCare;
    MTLTexture* resolveTexture = nullptr;
    double clearColor[4] = {0.0, 0.0, 0.0, 1.0};
    double clearDepth = 1.0;
    uint32_t clearStencil = 0;
};

constexpr int kMTLMaxColorAttachments = 8;

struct MTLRenderPassDescriptor
{
    MTLRenderPassAttachmentDescriptor colorAttachments[kMTLMaxColorAttachments];
    MTLRenderPassAttachmentDescriptor depthAttachment;
    MTLRenderPassAttachmentDescriptor stencilAttachment;
};

struct MTLViewport
{
    // No defaults here: a plain local variable starts with indeterminate fields, so set all six.
    double originX, originY, width, height, znear, zfar;
};
struct MTLScissorRect
{
    int x, y, width, height;
};
