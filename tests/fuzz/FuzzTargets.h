#pragma once
// Fuzz targets: each takes any bytes, must neither crash nor read out of
// bounds (the sanitizer build checks that), and checks what must hold for
// every input it accepts. They have libFuzzer's shape, so a fuzzing engine
// can drive them as well as the mutation loop of the tests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::fuzz {

using Target = int (*)(const std::uint8_t* data, std::size_t size);

int jsonValue(const std::uint8_t* data, std::size_t size);
int propertyList(const std::uint8_t* data, std::size_t size);
int eventStream(const std::uint8_t* data, std::size_t size);
int configuration(const std::uint8_t* data, std::size_t size);
int scenario(const std::uint8_t* data, std::size_t size);
// A message body's typed stream; it may hold at most `typedStreamHeapLimit`
// bytes beyond the input while reading one.
inline constexpr std::size_t typedStreamHeapLimit = 4 * 1024 * 1024;
int typedStream(const std::uint8_t* data, std::size_t size);

// An answer's Markdown: parsed, then shown whole and streamed in pieces (the
// first byte chooses their size), which must look the same. The Ask answer
// decoders: a thread's details, a page of memory results, a meeting record,
// each read from JSON. Every input must finish within `secondsPerInput` and
// hold at most `heapLimit(size)` bytes beyond what was held before it.
inline constexpr double secondsPerInput = 5;
inline constexpr std::size_t heapLimit(std::size_t size) { return 16 * 1024 * 1024 + 1024 * size; }
int answerMarkdown(const std::uint8_t* data, std::size_t size);
int threadDetails(const std::uint8_t* data, std::size_t size);
int memoryPage(const std::uint8_t* data, std::size_t size);
int meetingRecord(const std::uint8_t* data, std::size_t size);
// A recording's journal as the next start reads it back: what decodes writes back the same.
int recordingJournal(const std::uint8_t* data, std::size_t size);

// Valid inputs of each target to start mutating from.
std::vector<std::string> seeds(Target target);

} // namespace velmora::fuzz
