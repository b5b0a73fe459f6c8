#pragma once

#include <cstddef>
#include <cstdint>

// A side file of a serialized file ("resG", "res") read whole into memory, for
// class transfer functions that take bulk data from it.
class ResourceImage
{
public:
    // Reads the file at `path` whole. When it cannot be read the image holds
    // nothing (IsValid false) and an error naming the file is logged.
    explicit ResourceImage(const char* path);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    bool IsValid() const { return m_Data != nullptr; }
    const uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Data;
    size_t m_Size;
};

// The three side files in order "resG", "res", "resS"; each may be null.
enum { kResourceImageCount = 3 };
struct ResourceImageGroup
{
    ResourceImage* images[kResourceImageCount] = {nullptr, nullptr, nullptr};
};
