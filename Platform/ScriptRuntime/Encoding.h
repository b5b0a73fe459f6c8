#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptString.h"

// The base library's text encodings (System.Text.Encoding): UTF-8 (without a
// byte-order mark), US-ASCII (20127), ISO-8859-1 (28591) and UTF-16 little
// endian (1200) of our own, and any other character set the C library's
// iconv knows, found by name. Text that an encoding cannot hold becomes '?'
// (U+FFFD when decoding UTF-8). The shared encodings are made on first use;
// main thread, like the rest of the script runtime.
namespace covane
{
struct Encoding : Object
{
    static constexpr const char* kScriptTypeName = "System.Text.Encoding";
    static constexpr int32_t kUTF8 = 65001;
    static constexpr int32_t kASCII = 20127;
    static constexpr int32_t kLatin1 = 28591;
    static constexpr int32_t kUTF16 = 1200;

    int32_t m_CodePage;  // 0 for a character set that iconv converts
    String* m_Name;      // the name iconv knows it by

    static Encoding* s_UTF8;
    static Encoding* s_ASCII;
    static Encoding* s_Latin1;
    static Encoding* s_Unicode;

    static Encoding* get_UTF8();
    static Encoding* get_ASCII();
    static Encoding* get_Unicode();
    // By name, case ignored ("utf-8", "us-ascii", "iso-8859-1", "utf-16" and
    // their usual aliases, then anything iconv opens). Null raises
    // ArgumentNullException, an unknown name ArgumentException.
    static Encoding* GetEncoding(String* name);
    int32_t get_CodePage() { return m_CodePage; }
    String* get_WebName() { return m_Name; }
    // A null argument raises ArgumentNullException.
    Array* GetBytes(String* text);
    String* GetString(Array* bytes);
    String* GetStringRange(Array* bytes, int32_t index, int32_t count);
};
}
