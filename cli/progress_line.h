#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace tapirex::cli {

// Whether progress goes to standard error: on a terminal unless quiet, or when asked for
// with --progress (a pipe, a log).
bool ShowsProgress(bool asked, bool quiet);

// One line of standard error rewritten in place. Safe to call from several threads.
class ProgressLine {
 public:
  explicit ProgressLine(bool shown, std::FILE* stream = stderr) : shown_(shown), stream_(stream) {}
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Replaces the line with `text`; the same text again writes nothing.
  void Show(const std::string& text);
  // Blanks the line and puts the cursor at its start, for other messages or the end.
  void Clear();
  // Writes `message` and a newline to the stream, shown or not, with the line out of its
  // way and drawn again below it.
  void Print(const std::string& message);

 private:
  const bool shown_;
  std::FILE* const stream_;
  std::mutex mutex_;
  std::string text_;  // on the line now
};

// Progress through `count` items of equal weight, each from 0 to 1, as one line:
// "VERB: 42%" for one item, "VERB: NOUN 3 of 10, 27% in all" for more.
class BatchProgress {
 public:
  BatchProgress(ProgressLine& line, std::string verb, std::string noun, std::size_t count)
      : line_(line), verb_(std::move(verb)), noun_(std::move(noun)), done_(count, 0.0) {}

  void Update(std::size_t item, double done);
  ProgressLine& Line() { return line_; }

 private:
  ProgressLine& line_;
  const std::string verb_, noun_;
  std::mutex mutex_;
  std::vector<double> done_;
  std::size_t latest_ = 0;  // the last item begun, from 0
};

}  // namespace tapirex::cli
