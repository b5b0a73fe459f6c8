/*
 * Reads one file into a heap block that the image owns until its destructor frees it. The members
 * are set only after the whole read succeeds, so a failure leaves null and size 0.
 */
#include "Runtime/Serialize/ResourceImage.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Files/FileUtilities.h"

ResourceImage::ResourceImage(const char* path) : m_Data(nullptr), m_Size(0)
{
    uint64_t length = GetFileLength(path);
    // A length of 0 returns without logging; one above SIZE_MAX, possible where size_t has 32
    // bits, is logged.
    if (length == 0 || length > SIZE_MAX)
    {
        if (length != 0)
            LogError(FormatString("Could not read the resource file '%s'.", path));
        return;
    }
    uint8_t* data = static_cast<uint8_t*>(KEMRA_MALLOC_NULL(kMemResource, (size_t)length));
    if (data == nullptr || !ReadFileRange(path, data, 0, length))
    {
        // Keep no half-read image: transfer functions would take garbage from it.
        LogError(FormatString("Could not read the resource file '%s'.", path));
        if (data != nullptr)
            KEMRA_FREE(kMemResource, data);
        return;
    }
    m_Data = data;
    m_Size = (size_t)length;
}

ResourceImage::~ResourceImage()
{
    if (m_Data != nullptr)
        KEMRA_FREE(kMemResource, m_Data);
}
