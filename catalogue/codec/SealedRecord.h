// Small files the catalogue trusts only whole: the commit record of a save and the journal of a
// file command. The bytes are an 8-byte magic, the payload's length (64-bit, little-endian), the
// payload, and a CRC-32 of everything before it (32-bit, little-endian). A file that was cut,
// damaged or edited by hand fails the check and is never acted on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The sealed bytes of a payload under an 8-byte magic.
std::string SealRecord(std::string_view magic, std::string_view payload);

// The bytes before the payload in a sealed record (the magic and the length). A large payload
// is built behind this many bytes of room and sealed where it stands (SealInPlace), so it is
// never copied.
constexpr size_t kSealHeadBytes = 16;
// bytes: kSealHeadBytes of any value, then the payload; becomes SealRecord(magic, payload).
void SealInPlace(std::string_view magic, std::string& bytes);

// The payload of sealed bytes, or nothing when the magic, the length or the checksum is wrong.
std::optional<std::string> OpenSealedRecord(std::string_view magic, std::string_view bytes);

// CRC-32 (the polynomial of zip and PNG) of bytes, continuing from `crc` (0 to start).
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);
