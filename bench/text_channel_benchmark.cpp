// What a million lines cost through the text channel.
//
// On a character device such as /dev/null every line is handed over at once,
// so the cost is one write call per line; the plain loop of one write per
// line beside it is the floor for that. Into a regular file the lines go out
// in blocks of 128 bytes.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform.h"
#include "text_channel.h"

namespace {

using kestrelmoor3::TextChannel;
namespace platform = kestrelmoor3::platform;

constexpr std::int32_t kLines = 1000000;

// The bytes the lines 1 .. kLines take, CR LF included.
std::int64_t BytesOfLines() {
  std::int64_t bytes = 0;
  for (std::int32_t n = 1; n <= kLines; ++n)
    bytes += static_cast<std::int64_t>(std::to_string(n).size()) + 2;
  return bytes;
}

void ReportLines(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kLines);
  state.SetBytesProcessed(state.iterations() * BytesOfLines());
}

void WriteLinesThroughChannel(benchmark::State& state, const std::string& name) {
  for (auto _ : state) {
    TextChannel channel(TextChannel::Kind::kNamedFile);
    channel.OpenForOutput(name);
    for (std::int32_t n = 1; n <= kLines; ++n) {
      channel.WriteInteger(n);
      channel.EndLine();
    }
    channel.Close();
    if (kestrelmoor3::TakeInOutResult() != 0) {
      state.SkipWithError("the text channel reported an I/O error");
      break;
    }
  }
  ReportLines(state);
}

void BM_TextChannelToDevNull(benchmark::State& state) {
  WriteLinesThroughChannel(state, "/dev/null");
}

void BM_TextChannelToFile(benchmark::State& state) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "kestrelmoor3-benchmark-lines.txt";
  WriteLinesThroughChannel(state, path.string());
  std::filesystem::remove(path);
}

// One write call per line, formatted in place: what the line hand-over on a
// character device cannot go below.
void BM_WriteCallPerLineToDevNull(benchmark::State& state) {
  const platform::OpenOutcome device = platform::CreateOutputFile("/dev/null");
  if (device.error != platform::kNoError) {
    state.SkipWithError("/dev/null cannot be opened");
    return;
  }
  for (auto _ : state) {
    for (std::int32_t n = 1; n <= kLines; ++n) {
      char line[16];
      char* end = std::to_chars(line, line + sizeof line - 2, n).ptr;
      *end++ = '\r';
      *end++ = '\n';
      platform::WriteSome(device.handle,
                          std::string_view(line, static_cast<std::size_t>(end - line)));
    }
  }
  platform::CloseFile(device.handle);
  ReportLines(state);
}

BENCHMARK(BM_TextChannelToDevNull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCallPerLineToDevNull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextChannelToFile)->Unit(benchmark::kMillisecond);

}  // namespace
