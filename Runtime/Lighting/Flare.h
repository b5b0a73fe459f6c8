#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

class Texture;

// One image of a lens flare, placed along the line from the light (0)
// through the screen centre (1) and beyond (2: mirrored).
struct FlareElement
{
    DECLARE_SERIALIZE_NO_PPTR(FlareElement)
    int32_t m_ImageIndex = 0;
    float m_Position = 0.0f;
    float m_Size = 10.0f;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;
};

// A lens flare asset of ours: its elements, the texture their images come
// from and how that texture is laid out (0 and 1 fixed atlases, n >= 2 an
// (n - 1) × (n - 1) grid), and whether fog dims it. Built from a
// ".flare.json" description.
// Thread safety: main thread only.
class Flare : public NamedObject
{
public:
    static constexpr int kClassID = 311;
    static constexpr bool kIsAbstract = false;
    typedef NamedObject Super;
    static const char* GetClassStringStatic() { return "Flare"; }

    explicit Flare(MemoryLabel label) : NamedObject(label) {}
    ~Flare() override {}
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()
    // A negative layout reads as 0.
    void CheckConsistency() override;

    std::vector<FlareElement> m_Elements;
    PPtr<Texture> m_FlareTexture;
    int m_TextureLayout = 0;
    bool m_UseFog = true;
};

template<class TransferFunction>
void FlareElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ImageIndex, "m_ImageIndex");
    transfer.Transfer(m_Position, "m_Position");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_UseLightColor, "m_UseLightColor");
    transfer.Transfer(m_Rotate, "m_Rotate");
    transfer.Transfer(m_Zoom, "m_Zoom");
    transfer.Transfer(m_Fade, "m_Fade");
}
