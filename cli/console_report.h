#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decoder/decoder_report.h"

namespace tapirex::cli {

struct WrittenFile {
  std::string Path;
  std::uint64_t SizeBytes = 0;
};

struct ChecksumFigures {
  std::int32_t Bytes = 0;  // the block's, without the checksum
  std::uint16_t Read = 0, Counted = 0;
};

// The Convert dialog's controls as plain values: what a person would see after each run.
// Labels keep their texts from run to run, as the dialog's do; the per-run records are
// cleared by BeginRun.
class ConsoleReport final : public decoder::DecoderReport {
 public:
  explicit ConsoleReport(bool mztMode) : mztMode_(mztMode) {}

  void BeginRun();

  void ShowCursor() override {}
  void MoveCursor(float) override {}
  void HideCursor() override {}
  void ClearDump() override { Dump.clear(); }
  void AppendDump(const std::string& text) override { Dump += text; }
  void ClearErrorWave() override {}
  void ShowErrorWave(std::int32_t position) override { ErrorWave = position; }
  void SetRateText(const std::string& text) override { Rate = text; }
  void SetAveragesText(const std::string& text) override { Averages = text; }
  void SetProgressText(const std::string& text) override { Progress = text; }
  void SetResultText(const std::string& text) override { Result = text; }
  void RateEstimated(std::int32_t bitsPerSecond) override { RateBps = bitsPerSecond; }
  void ChecksumCompared(std::int32_t bytes, std::uint16_t read, std::uint16_t counted) override {
    Checksum = ChecksumFigures{bytes, read, counted};
  }
  void Beep() override { ++Beeps; }
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  void ShowFailure(const std::string& text) override;
  void FileWritten(const std::string& path, std::uint64_t sizeBytes) override {
    Files.push_back({path, sizeBytes});
  }
  void SetPassButtons(bool infoEnabled, bool bodyEnabled) override { Buttons = {infoEnabled, bodyEnabled}; }
  bool MztMode() override { return mztMode_; }
  void YieldToEvents() override {}

  // Labels and the text box: they outlast a run.
  std::optional<std::string> Averages, Rate, Progress, Result;
  std::optional<std::int32_t> RateBps;  // the number in Rate
  std::string Dump;
  std::array<bool, 2> Buttons{true, true};

  // What happened during the current run.
  std::vector<std::string> Messages;
  int Beeps = 0;
  std::optional<std::int32_t> ErrorWave;
  std::vector<WrittenFile> Files;
  bool WriteFailed = false;
  std::optional<ChecksumFigures> Checksum;  // when the run got as far as the checksum

 private:
  bool mztMode_;
};

}  // namespace tapirex::cli
