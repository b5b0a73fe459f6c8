/*
 * Stores and loads a flare asset through one field order shared by both directions, and raises a
 * negative texture layout to 0 when consistency is checked.
 */
#include "Runtime/Lighting/Flare.h"

#include <algorithm>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(Flare)

template<class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture");
    transfer.Transfer(m_TextureLayout, "m_TextureLayout");
    transfer.Transfer(m_Elements, "m_Elements");
    transfer.Transfer(m_UseFog, "m_UseFog");
    // Pads after the single-byte flag above.
    transfer.Align();
}

void Flare::CheckConsistency()
{
    Super::CheckConsistency();
    m_TextureLayout = std::max(m_TextureLayout, 0);
}
