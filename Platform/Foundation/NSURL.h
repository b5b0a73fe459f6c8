#pragma once

#include <string>

// A URL as its absolute text. A file URL is "file://" and an absolute path.
// Thread safety: a plain value.
struct NSURL
{
    std::string absoluteString;

    static NSURL FileURLWithPath(const std::string& path) { return NSURL{"file://" + path}; }
    static NSURL URLWithString(const std::string& text) { return NSURL{text}; }

    bool IsEmpty() const { return absoluteString.empty(); }
    bool IsFileURL() const { return absoluteString.rfind(kFileScheme, 0) == 0; }
    // The path of a file URL; the whole text of any other.
    std::string GetPath() const
    {
        return IsFileURL() ? absoluteString.substr(sizeof(kFileScheme) - 1) : absoluteString;
    }

private:
    static constexpr char kFileScheme[] = "file://";
};
