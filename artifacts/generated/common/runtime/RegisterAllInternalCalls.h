#pragma once

#include <cstddef>

#include "Platform/ScriptRuntime/InternalCalls.h"

// The generated list of the engine-backed script members.
struct InternalCallRow
{
    const char* className;   // "KemraEngine.Component"
    const char* member;      // "get_transform"
    covane::InternalCallFunction function;  // null: declared, no native yet
    const char* (*signature)();             // the native's C++ type, with the function
};

constexpr int kInternalCallCount = 694;
constexpr size_t kMaxInternalCallNameLength = 128;
extern const InternalCallRow kInternalCallTable[kInternalCallCount];

// "Class::member" into `out`; "" when it does not fit.
void FormatInternalCallName(const InternalCallRow& row, char* out, size_t size);
// Registers every row: natives with their type, the others as declared.
// Called before the script runtime starts, so every name is in place before
// script code runs.
void RegisterAllInternalCalls();
