#pragma once
// The multiplexer's 6-bit text: three bytes make four characters of
// "0"-"9", "A"-"Z", "a"-"z", "." and "-", most significant bits first; a last
// group of two bytes makes three characters and one byte two, without padding.
// It carries binary values (the wrapped session key, non-alphanumeric
// payloads) inside the link's text commands.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

std::string SixBitEncode(const uint8_t* bytes, size_t count);
std::string SixBitEncode(const std::vector<uint8_t>& bytes);

// The bytes of the text. False, out empty, for a character outside the
// alphabet, a length that leaves one character over (4k + 1), or a last group
// whose unused low bits are not zero: no text the encoder could have written.
bool SixBitDecode(const char* text, size_t length, std::vector<uint8_t>& out);
bool SixBitDecode(const std::string& text, std::vector<uint8_t>& out);

} // namespace Ro3
