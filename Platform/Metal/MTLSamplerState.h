/*
 * Holds the settings of a sampler as a plain struct and wraps a copy of them in an object derived
 * from MTLObject, which answers its label from that copy.
 */
#pragma once

#include <string>

#include "Platform/Metal/MTLObject.h"

enum MTLSamplerMinMagFilter
{
    kMTLSamplerMinMagFilterNearest = 0,
    kMTLSamplerMinMagFilterLinear = 1,
};
enum MTLSamplerMipFilter
{
    kMTLSamplerMipFilterNotMipmapped = 0,
    kMTLSamplerMipFilterNearest = 1,
    kMTLSamplerMipFilterLinear = 2,
};
// The values leave a gap at 1, so they cannot index a packed table.
enum MTLSamplerAddressMode
{
    kMTLSamplerAddressModeClampToEdge = 0,
    kMTLSamplerAddressModeRepeat = 2,
};

struct MTLSamplerDescriptor
{
    int minFilter = kMTLSamplerMinMagFilterNearest;
    int magFilter = kMTLSamplerMinMagFilterNearest;
    int mipFilter = kMTLSamplerMipFilterNotMipmapped;
    int maxAnisotropy = 1;
    int sAddressMode = kMTLSamplerAddressModeClampToEdge;
    int tAddressMode = kMTLSamplerAddressModeClampToEdge;
    int rAddressMode = kMTLSamplerAddressModeClampToEdge;
    std::string label;
};

// An immutable sampler: the descriptor it was made from.
class MTLSamplerState : public MTLObject
{
public:
    explicit MTLSamplerState(const MTLSamplerDescriptor& descriptor);
    const MTLSamplerDescriptor& GetDescriptor() const { return m_Descriptor; }
    const std::string& GetLabel() const { return m_Descriptor.label; }
    static int GetLiveCount();

private:
    // Private, so code outside the class can neither delete a sampler nor put one on the stack.
    ~MTLSamplerState() override;
    MTLSamplerDescriptor m_Descriptor;
};
