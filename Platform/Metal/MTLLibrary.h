#pragma once

#include <string>
#include <vector>

#include "Platform/Metal/MTLObject.h"

// An error object as the framework's calls hand it back: a localized
// description and failure reason, either of which may be missing (null).
// Thread safety: immutable once made.
class MTLError : public MTLObject
{
public:
    // One reference, owned by the caller; null texts stay missing.
    static MTLError* Create(const char* description, const char* failureReason);
    const char* GetLocalizedDescription() const { return m_HasDescription ? m_Description.c_str() : nullptr; }
    const char* GetLocalizedFailureReason() const { return m_HasReason ? m_Reason.c_str() : nullptr; }

private:
    MTLError() = default;
    std::string m_Description;
    std::string m_Reason;
    bool m_HasDescription = false;
    bool m_HasReason = false;
};

enum MTLFunctionType
{
    kMTLFunctionTypeVertex = 1,
    kMTLFunctionTypeFragment = 2,
    kMTLFunctionTypeKernel = 3,
};

// One entry point of a library.
class MTLFunction : public MTLObject
{
public:
    const std::string& GetName() const { return m_Name; }
    int GetFunctionType() const { return m_Type; }
    static int GetLiveCount();

private:
    friend class MTLLibrary;
    MTLFunction(std::string name, int type);
    ~MTLFunction() override;
    std::string m_Name;
    int m_Type;
};

// A library compiled by recording: the source is kept, and its functions are
// the declarations `vertex`, `fragment` or `kernel`, a return type and a name
// followed by "(". Nothing is compiled further.
class MTLLibrary : public MTLObject
{
public:
    struct Entry
    {
        std::string name;
        int type;
    };
    // The function of that name with one reference for the caller, or null.
    MTLFunction* NewFunctionWithName(const char* name) const;
    const std::string& GetSource() const { return m_Source; }
    const std::vector<Entry>& GetFunctionEntries() const { return m_Entries; }
    static int GetLiveCount();

    // newLibraryWithSource:options:error: of the layer. A source with
    // "#error" lines gives no library and an error "Compilation failed" whose
    // failure reason is those lines; one with "#warning" lines gives the
    // library and an error "Compilation succeeded with warnings" with those
    // lines. `error` (may be null) receives a new error or null.
    static MTLLibrary* Compile(const std::string& source, MTLError** error);

private:
    explicit MTLLibrary(std::string source);
    ~MTLLibrary() override;
    std::string m_Source;
    std::vector<Entry> m_Entries;
};
