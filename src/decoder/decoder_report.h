#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tapirex::decoder {

// Everything a decoder run tells the windows, and the little it asks of them. The Convert
// dialog implements it over its controls; the command-line program over plain records.
class DecoderReport {
 public:
  virtual ~DecoderReport() = default;

  // The cursor line over the waveform view, in view units.
  virtual void ShowCursor() = 0;
  virtual void MoveCursor(float x) = 0;
  virtual void HideCursor() = 0;

  virtual void ClearDump() = 0;
  virtual void AppendDump(const std::string& text) = 0;
  virtual void ClearErrorWave() = 0;
  virtual void ShowErrorWave(std::int32_t position) = 0;

  virtual void SetRateText(const std::string& text) = 0;
  virtual void SetAveragesText(const std::string& text) = 0;
  virtual void SetProgressText(const std::string& text) = 0;
  virtual void SetResultText(const std::string& text) = 0;

  // The figures behind the rate and result texts, for reports that want numbers: the
  // estimated bit rate, and a block's length without its checksum, the checksum read
  // from the tape and the 1 bits counted (as the 16 bits compared).
  virtual void RateEstimated(std::int32_t /*bitsPerSecond*/) {}
  virtual void ChecksumCompared(std::int32_t /*bytes*/, std::uint16_t /*read*/, std::uint16_t /*counted*/) {}

  virtual void Beep() = 0;
  // A modal message with an OK button; returns when the user has closed it.
  virtual void ShowMessage(const std::string& text) = 0;
  // A failure the user must hear of (an output file that cannot be written); the text
  // names the path and the reason.
  virtual void ShowFailure(const std::string& text) = 0;
  // An output file was written whole.
  virtual void FileWritten(const std::string& path, std::uint64_t sizeBytes) = 0;
  // The data bytes of a block whose outcome has been reported, before its outputs are written.
  virtual void BlockRead(std::int16_t /*passIndex*/, std::span<const std::uint8_t> /*data*/,
                         bool /*verified*/) {}

  virtual void SetPassButtons(bool infoEnabled, bool bodyEnabled) = 0;
  virtual bool MztMode() = 0;

  // Lets pending user-interface events run; the decoder then continues.
  virtual void YieldToEvents() = 0;
  // Asked after each yield: true ends the run there, with nothing more reported or written.
  virtual bool StopRequested() { return false; }
};

}  // namespace tapirex::decoder
