#pragma once

#include "decoder/decoder_report.h"

namespace tapirex::bench {

// A dialog that shows nothing, so that a benchmark measures the decoder alone.
class NullReport final : public decoder::DecoderReport {
 public:
  explicit NullReport(bool mztMode) : mztMode_(mztMode) {}
  void ShowCursor() override {}
  void MoveCursor(float) override {}
  void HideCursor() override {}
  void ClearDump() override {}
  void AppendDump(const std::string&) override {}
  void ClearErrorWave() override {}
  void ShowErrorWave(std::int32_t) override {}
  void SetRateText(const std::string&) override {}
  void SetAveragesText(const std::string&) override {}
  void SetProgressText(const std::string&) override {}
  void SetResultText(const std::string&) override {}
  void Beep() override {}
  void ShowMessage(const std::string& text) override { LastMessage = text; }
  void ShowFailure(const std::string&) override {}
  void FileWritten(const std::string&, std::uint64_t) override {}
  void SetPassButtons(bool, bool) override {}
  bool MztMode() override { return mztMode_; }
  void YieldToEvents() override {}

  std::string LastMessage;

 private:
  bool mztMode_;
};

}  // namespace tapirex::bench
