#pragma once
// A readable account of a server answer that could not be read, for the log
// and a failure's reason: its length and its head, every byte that is not
// printable ASCII written as an escape ("\n", "\x00"), at most kShownBytes of
// it. A value after a key that names a password or a secret ("password=...",
// as a request echoed back by something in between would hold) is masked.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Ro3 {

constexpr size_t kAnswerSummaryShownBytes = 80;

// For example 17 bytes: "<html>busy</html>", or 5000 bytes: "xx...x" ...
std::string SummarizeAnswer(const uint8_t* bytes, size_t size);

} // namespace Ro3
