#pragma once

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Encoding.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.WWW: one web request whose progress scripts poll or on which a
// coroutine waits. The engine's request does the transfer; this side
// flattens the request headers, turns the response header text into a
// dictionary, picks the response's text encoding and refuses to answer
// headers or text before the request is done. The object holds one
// reference to the engine request in its first field (null once released).
//
// The natives and the forms they take:
//   InitWWW(System.String,System.Byte[],System.String[])  void(self, url, postData, headers)
//   DestroyWWW(System.Boolean)                             void(self, cancel)
//   get_isDone()                                          bool(self)
//   get_responseHeadersString(), get_error()               string(self)
//   get_bytes()                                           byte[](self)
//   GetTexture(System.Boolean)                            Texture2D(self, markNonReadable)
//   LoadImageIntoTexture(KemraEngine.Texture2D)           void(self, texture)
namespace KemraEngine
{
struct WWW : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.WWW";
    void* m_Ptr;

    // A GET of `url`.
    void Construct(covane::String* url);
    // A POST of `postData` (a GET when it is null or empty) with `headers`
    // (a Dictionary`2 of strings, may be null).
    void ConstructWithHeaders(covane::String* url, covane::Array* postData, covane::Object* headers);
    void InitWWW(covane::String* url, covane::Array* postData, covane::Array* iHeaders);
    // Null for null; else key 0, value 0, key 1, ... in the dictionary's
    // order. A null value raises NullReferenceException.
    static covane::Array* FlattenedHeadersFrom(covane::Object* headers);

    // Aborts the transfer and drops this object's reference.
    void Dispose() { DestroyWWW(true); }
    static void Finalize(covane::Object* self);
    void DestroyWWW(bool cancel);

    bool get_isDone();
    covane::String* get_responseHeadersString();
    // Raise KemraException before the request is done.
    covane::Object* get_responseHeaders();
    covane::String* get_text();
    // An ordinal case-ignoring Dictionary`2 of strings: a first line starting
    // "HTTP/" under "STATUS", then each "Name: value" line under its name
    // upper-cased, a later one replacing an earlier; other lines skipped.
    // Null raises ArgumentException.
    static covane::Object* ParseHTTPHeaderString(covane::String* input);
    static covane::Encoding* get_DefaultEncoding() { return covane::Encoding::get_ASCII(); }
    covane::Array* get_bytes();
    covane::String* get_error();
    covane::Object* GetTexture(bool markNonReadable);
    covane::Object* get_texture() { return GetTexture(false); }
    void LoadImageIntoTexture(covane::Object* tex);

    static covane::String* UnEscapeURL(covane::String* s) { return UnEscapeURLWith(s, covane::Encoding::get_UTF8()); }
    // Null for null; `s` itself without '%' and '+'.
    static covane::String* UnEscapeURLWith(covane::String* s, covane::Encoding* e);

private:
    covane::Encoding* GetTextEncoder();
};
}
