#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/error.h"

namespace tapirex::intake {

// Random access to the bytes of a recording, so that the same loader works on a file on
// disk (read in place, without a copy of the whole file) and on bytes in memory (tests,
// fuzzing).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Copies up to destination.size() bytes from `offset`; returns how many were copied,
  // or -1 on a read error (the reason is left in ErrorText()).
  virtual std::int64_t Read(std::uint64_t offset, std::span<std::uint8_t> destination) = 0;
  virtual std::string ErrorText() const = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::int64_t Read(std::uint64_t offset, std::span<std::uint8_t> destination) override;
  std::string ErrorText() const override { return {}; }

 private:
  std::span<const std::uint8_t> bytes_;
};

class FileSource final : public ByteSource {
 public:
  // Opens `path` for reading; the error names the file and the reason.
  static common::Result<std::unique_ptr<FileSource>> Open(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t Size() const override { return size_; }
  std::int64_t Read(std::uint64_t offset, std::span<std::uint8_t> destination) override;
  std::string ErrorText() const override { return error_; }

 private:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;
  std::string error_;
};

}  // namespace tapirex::intake
