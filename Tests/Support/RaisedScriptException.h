#pragma once

#include <string>

#include "Platform/ScriptRuntime/ScriptException.h"

// The script exception a call raised: its class's full name and its message,
// both empty when the call raised none.
struct Raised
{
    std::string className;
    std::string message;
};

template<class Call>
Raised RaisedBy(Call call)
{
    try
    {
        call();
    }
    catch (const covane::ExceptionCarrier& carrier)
    {
        return Raised{carrier.Get()->m_Class->fullName.c_str(), covane::ExceptionGetMessage(carrier.Get())};
    }
    return Raised{};
}
