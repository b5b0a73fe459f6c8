#pragma once

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.WWWForm: the parts of a form body in four parallel lists, and
// the body they make: multipart/form-data (RFC 7578) once a binary part is
// added, else application/x-www-form-urlencoded. The 40-byte boundary is
// drawn once, from the engine's random numbers.
namespace KemraEngine
{
struct WWWForm : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.WWWForm";
    static constexpr int32_t kBoundaryLength = 40;

    covane::ListObject* partData;       // of byte[]
    covane::ListObject* partNames;      // of string
    covane::ListObject* partFileNames;  // of string, may hold null
    covane::ListObject* partMimeTypes;  // of string
    covane::Array* boundary;
    bool hasBinaryParts;

    void Construct();
    // A text part: the value's UTF-8 bytes, typed as UTF-8 plain text.
    void AddField(covane::String* fieldName, covane::String* value);
    // Null contents raise NullReferenceException. A null file name becomes
    // the field name + ".png" for PNG contents, else + ".dat"; a null type
    // "image/png", else "application/octet-stream".
    void AddBinaryData(covane::String* fieldName, covane::Array* contents, covane::String* fileName,
        covane::String* mimeType);
    void AddBinaryDataNamed(covane::String* fieldName, covane::Array* contents, covane::String* fileName)
    {
        AddBinaryData(fieldName, contents, fileName, nullptr);
    }
    void AddBinaryDataOnly(covane::String* fieldName, covane::Array* contents)
    {
        AddBinaryData(fieldName, contents, nullptr, nullptr);
    }
    // A new Dictionary`2 of strings with the body's "Content-Type".
    covane::Object* get_headers();
    // A new array with the body.
    covane::Array* get_data();
};
}
