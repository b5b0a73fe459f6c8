#pragma once

#include <optional>
#include <string>

// The identifier transform and the data cipher of the back end's requests.
// Thread safety: any thread.
namespace DataChangeHelper
{
// The transform key: the settings' 20-character key table without its
// characters at positions 4, 9, 14 and 19 (from 0); a shorter table gives a
// zero-filled key.
std::string IdentifierKey();

// AES-128 in ECB mode over the UTF-8 bytes zero-padded to whole blocks, as
// lower-case hex; none for none or a cipher failure. "" gives "".
std::optional<std::string> JQVChange(const std::string* text);

// AES-256 in CBC mode with PKCS#7 padding: the key is the first 32 bytes of
// `key`, the vector the first 16 of `iv` (zero-filled; null is all zero).
// None, with "[ERROR] failed to encrypt|CCCryptoStatus: %d" (or decrypt)
// logged, when the cipher fails.
std::optional<std::string> ChangeData(const std::string& data, const std::string& key, const std::string* iv);
std::optional<std::string> RevertData(const std::string& data, const std::string& key, const std::string* iv);

// Base64 of the encrypted text; the decrypted text of Base64, or none.
std::optional<std::string> ChangeBase64String(const std::string& text, const std::string& key);
std::optional<std::string> RevertBase64String(const std::string& base64, const std::string& key);
}
