#pragma once

#include "Game/GameAssembly.h"

// The analytics code's collection types by their script names: an event's
// ordered parameter list and the text-keyed map the publisher's library
// takes (its entries keep the order they were added in).
struct ParameterList : covane::ListObject
{
    static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<AnalyticsParameter>";
};

struct ParameterMap : covane::DictionaryObject
{
    static constexpr const char* kScriptTypeName =
        "System.Collections.Generic.Dictionary`2<System.String,System.Object>";
};
