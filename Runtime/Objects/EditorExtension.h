#pragma once

#include "Runtime/Objects/Object.h"

// The base of every class except the game managers; adds nothing.
class EditorExtension : public Object
{
public:
    static constexpr int kClassID = 18;
    static constexpr bool kIsAbstract = false;
    typedef Object Super;
    static const char* GetClassStringStatic() { return "EditorExtension"; }

    explicit EditorExtension(MemoryLabel label) : Object(label) {}
    ~EditorExtension() override {}
    int GetClassID() const override { return kClassID; }
};
