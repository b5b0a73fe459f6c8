#pragma once

#include <cstdint>

#include "Runtime/Animation/AnimationBinding.h"

class Renderer;
struct ColorRGBAf;

// The custom bindings of renderers: material slots (class 25,
// slot 21), shader properties written into the renderer's property block
// (class 25, slot 22) and blend-shape weights (class 137, slot 20). Stateless
// singletons; the bound value's `target` holds the bound attribute.

class RendererAnimationBinding : public IAnimationBinding
{
public:
    static constexpr int kBindingSlot = 21;
    float GetFloatValue(const BoundValueTarget& target) const override;
    void SetFloatValue(const BoundValueTarget& target, float value) const override;
    void SetPPtrValue(const BoundValueTarget& target, int32_t instanceID) const override;
    int32_t GetPPtrValue(const BoundValueTarget& target) const override;
    bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const override;
    int32_t BindValue(Object& component, const GenericBinding& binding, BoundValueTarget& target) const override;
};

class RendererMaterialAnimationBinding : public IAnimationBinding
{
public:
    static constexpr int kBindingSlot = 22;
    // The encoded attribute word: bits 0-27 the property-name hash (after
    // binding the property ID), 28-29 the component, 30-31 the kind.
    static constexpr uint32_t kVectorKind = 0x00000000u;
    static constexpr uint32_t kColorKind = 0x40000000u;
    static constexpr uint32_t kFloatKind = 0x80000000u;
    // The encoded word of "material."-less text `rest`; false when refused.
    static bool ParseMaterialAttribute(const char* rest, uint32_t& encoded);

    float GetFloatValue(const BoundValueTarget& target) const override;
    void SetFloatValue(const BoundValueTarget& target, float value) const override;
    bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const override;
    int32_t BindValue(Object& component, const GenericBinding& binding, BoundValueTarget& target) const override;
};

class BlendshapePropertyBinding : public IAnimationBinding
{
public:
    static constexpr int kBindingSlot = 20;
    float GetFloatValue(const BoundValueTarget& target) const override;
    void SetFloatValue(const BoundValueTarget& target, float value) const override;
    bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const override;
    int32_t BindValue(Object& component, const GenericBinding& binding, BoundValueTarget& target) const override;
    EngineString SerializedPropertyPathToCurveAttribute(Object& object, const char* path) const override;
    EngineString BoundTargetToSerializedPropertyPath(const BoundValueTarget& target) const override;
};

// Allocated (label Animation, alignment 16) and registered when the
// animation interface answers; nothing without it. The animation module
// starts after the classes, so it calls these at its creation and its
// destruction. A second initialisation keeps the existing singletons.
void InitializeRendererAnimationBindings();
void CleanupRendererAnimationBindings();
void InitializeBlendshapePropertyBinding();
void CleanupBlendshapePropertyBinding();

// Stands in for the realtime global-illumination interface's renderer
// emission update: null (the default) when no such module is present.
typedef void (*RendererEmissionHook)(Renderer& renderer, const ColorRGBAf& emission);
void SetRendererEmissionHook(RendererEmissionHook hook);
