#pragma once
// Text conversion at the settings files' edge. The program keeps its text in
// UTF-8; the files are UTF-16 (or, when written by hand or by old tools,
// ASCII/UTF-8 without a byte-order mark).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pd7 {

using FileBytes = std::vector<std::uint8_t>;

std::u16string Utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD: they cannot be said in UTF-8.
std::string Utf16ToUtf8(std::u16string_view text);

// Decodes a settings file by its byte-order mark: FF FE (UTF-16LE), FE FF
// (UTF-16BE), EF BB BF or none (UTF-8). Bytes that are not UTF-8 are taken as
// Latin-1 characters so that nothing of a hand-edited file is dropped; a
// stray last byte of a UTF-16 file is dropped, as it holds no character.
std::u16string DecodeProfileText(std::span<const std::uint8_t> bytes);

// UTF-16LE with the byte-order mark FF FE, the form the program writes.
FileBytes EncodeUtf16LeWithBom(std::u16string_view text);

} // namespace pd7
