#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "decoder/decoder_report.h"

namespace tapirex::testing {

// A DecoderReport that keeps everything it is told, in order, for assertions.
class RecordingReport : public decoder::DecoderReport {
 public:
  void ShowCursor() override { CursorVisible = true; }
  void MoveCursor(float x) override {
    CursorX = x;
    ++CursorMoves;
  }
  void HideCursor() override { CursorVisible = false; }
  void ClearDump() override {
    Dump.clear();
    ++DumpClears;
  }
  void AppendDump(const std::string& text) override { Dump += text; }
  void ClearErrorWave() override { ++ErrorWaveClears; }
  void ShowErrorWave(std::int32_t position) override { ErrorWaves.push_back(position); }
  void SetRateText(const std::string& text) override { Rate = text; }
  void SetAveragesText(const std::string& text) override { Averages = text; }
  void SetProgressText(const std::string& text) override { Progress.push_back(text); }
  void SetResultText(const std::string& text) override { Result = text; }
  void Beep() override { ++Beeps; }
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  void ShowFailure(const std::string& text) override { Failures.push_back(text); }
  void FileWritten(const std::string& path, std::uint64_t size) override { Files.push_back({path, size}); }
  void SetPassButtons(bool info, bool body) override { Buttons = {info, body}; }
  bool MztMode() override { return Mzt; }
  void YieldToEvents() override {
    ++Yields;
    if (OnYield) OnYield();
  }
  bool StopRequested() override { return StopAfterYields > 0 && Yields >= StopAfterYields; }

  struct File {
    std::string Path;
    std::uint64_t Size;
  };

  bool Mzt = false;
  std::function<void()> OnYield;
  int StopAfterYields = 0;  // 0: never

  bool CursorVisible = false;
  std::optional<float> CursorX;
  int CursorMoves = 0;
  std::string Dump;
  int DumpClears = 0;
  int ErrorWaveClears = 0;
  std::vector<std::int32_t> ErrorWaves;
  std::optional<std::string> Rate, Averages, Result;
  std::vector<std::string> Progress, Messages, Failures;
  int Beeps = 0;
  int Yields = 0;
  std::vector<File> Files;
  std::optional<std::pair<bool, bool>> Buttons;
};

}  // namespace tapirex::testing
