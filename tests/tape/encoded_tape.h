#pragma once

#include <string>
#include <vector>

#include "encoder/wav_writer.h"
#include "intake/recording_loader.h"

namespace tapirex::testing {

// An image of `bodyLength` bytes that differ from each other, named `name`.
inline tape::TapeImage ProgramImage(std::size_t bodyLength, const std::string& name = "ROUND TRIP") {
  tape::TapeImage image;
  image.Header[tape::kAttributeOffset] = 0x01;
  for (std::size_t i = 0; i < tape::kNameLength; ++i)
    image.Header[tape::kNameOffset + i] =
        i < name.size() ? static_cast<std::uint8_t>(name[i]) : tape::kNameTerminator;
  image.Header[tape::kSizeOffset] = static_cast<std::uint8_t>(bodyLength & 0xFF);
  image.Header[tape::kSizeOffset + 1] = static_cast<std::uint8_t>(bodyLength >> 8);
  image.Header[tape::kLoadOffset + 1] = 0x12;
  image.Header[tape::kExecOffset + 1] = 0x12;
  for (std::size_t i = 0; i < 104; ++i) image.Header[24 + i] = static_cast<std::uint8_t>(i * 5);
  image.Body.resize(bodyLength);
  for (std::size_t i = 0; i < bodyLength; ++i) image.Body[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return image;
}

// The tape's WAV file as the intake reads it: 8-bit samples laid out for the window.
inline intake::LoadedRecording LoadedTape(const encoder::RenderedTape& tape) {
  const auto wav = encoder::WavFileBytes(tape);
  intake::MemorySource source(wav.Value());
  return intake::LoadRecording(source, "tape.wav").Value();
}

}  // namespace tapirex::testing
