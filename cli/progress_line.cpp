#include "progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace tapirex::cli {

bool ShowsProgress(bool asked, bool quiet) { return asked || (!quiet && isatty(fileno(stderr)) != 0); }

void ProgressLine::Show(const std::string& text) {
  if (!shown_) return;
  const std::lock_guard lock(mutex_);
  if (text == text_) return;
  // Spaces over whatever of a longer line would remain.
  const std::size_t blank = text_.size() > text.size() ? text_.size() - text.size() : 0;
  std::fprintf(stream_, "\r%s%*s", text.c_str(), static_cast<int>(blank), "");
  if (blank > 0) std::fprintf(stream_, "\r%s", text.c_str());
  std::fflush(stream_);
  text_ = text;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  const std::lock_guard lock(mutex_);
  if (text_.empty()) return;
  std::fprintf(stream_, "\r%*s\r", static_cast<int>(text_.size()), "");
  std::fflush(stream_);
  text_.clear();
}

void ProgressLine::Print(const std::string& message) {
  const std::lock_guard lock(mutex_);
  if (shown_ && !text_.empty()) std::fprintf(stream_, "\r%*s\r", static_cast<int>(text_.size()), "");
  std::fprintf(stream_, "%s\n", message.c_str());
  if (shown_ && !text_.empty()) std::fputs(text_.c_str(), stream_);
  std::fflush(stream_);
}

void BatchProgress::Update(std::size_t item, double done) {
  const std::lock_guard lock(mutex_);
  if (item >= done_.size()) return;
  done_[item] = std::clamp(done, 0.0, 1.0);
  latest_ = std::max(latest_, item);
  double sum = 0;
  for (const double d : done_) sum += d;
  const int percent = static_cast<int>(std::floor(sum / static_cast<double>(done_.size()) * 100));
  std::string text = verb_ + ": ";
  if (done_.size() > 1)
    text += noun_ + " " + std::to_string(latest_ + 1) + " of " + std::to_string(done_.size()) + ", ";
  text += std::to_string(percent) + "%" + (done_.size() > 1 ? " in all" : "");
  line_.Show(text);
}

}  // namespace tapirex::cli
