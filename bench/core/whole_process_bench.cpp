// A whole process that decodes a 40 KB program recorded at 44100/s, from start to exit:
// tapirex-cli decode (both blocks, each written durably) beside the minimal decoding process.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "long_recording.h"
#include "wav_file.h"

extern char** environ;

namespace tapirex::bench {
namespace {

constexpr std::size_t kProgramBytes = 40 * 1024;

struct ProgramRecording {
  std::string Path;
  std::int32_t BodyStart = 0;
  std::int32_t Samples = 0;
};

const ProgramRecording& Program() {
  static const ProgramRecording program = [] {
    const TapeRecording recording = MakeTapeRecording(kProgramBytes, kRepeatFor44100);
    ProgramRecording p{BenchFolder() + "/program_40k_44100.wav", recording.BodyStart,
                       static_cast<std::int32_t>(recording.Samples.size())};
    WriteWav(p.Path, recording.Samples, 44100);
    return p;
  }();
  return program;
}

// Runs `args` to its exit with its output thrown away; returns the exit status.
int RunProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_WholeProcessTapirexCli(benchmark::State& state) {
  const ProgramRecording& p = Program();
  const std::vector<std::string> args = {
      TAPIREX_CLI_PATH, "decode", p.Path, "info:0:" + std::to_string(p.BodyStart),
      "body:" + std::to_string(p.BodyStart) + ":" + std::to_string(p.Samples - p.BodyStart)};
  for (auto _ : state)
    if (RunProcess(args) != 0) state.SkipWithError("tapirex-cli did not verify both blocks");
}
BENCHMARK(BM_WholeProcessTapirexCli)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeProcessMinimal(benchmark::State& state) {
  const std::vector<std::string> args = {TAPIREX_MINIMAL_DECODE_PATH, Program().Path};
  for (auto _ : state)
    if (RunProcess(args) != 0) state.SkipWithError("the minimal decoder found no blocks");
}
BENCHMARK(BM_WholeProcessMinimal)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tapirex::bench
