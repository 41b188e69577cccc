#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "recovery/scan.h"

namespace tapirex::ui {

// Runs the recovery scan on a thread of its own, so the window keeps answering while it
// reads a long recording. Reports arrive on the thread that owns the worker.
class ScanWorker final : public QObject {
  Q_OBJECT

 public:
  explicit ScanWorker(QObject* parent = nullptr);
  // Stops every scan still running and waits for their threads.
  ~ScanWorker() override;

  // Scans `samples` at `sampleRate`. The samples must stay as they are while Busy(): the
  // scan reads a copy of its own, taken at once on its thread. When `path` is the file they
  // were loaded from and they are still as loaded, the file is read again at its own
  // resolution and that is scanned, as the command line scans it: quiet 16-bit recordings
  // keep the steps that 8 bits lose. Ignored while a scan is under way.
  void Start(std::span<const std::uint8_t> samples, int sampleRate, std::string path = {});
  // Asks a scan under way to stop; Finished follows, without a result, as soon as the scan
  // no longer reads `samples` (at once once its copy is taken). Its thread stops on its own
  // a moment later.
  void Cancel();
  bool Busy() const { return busy_; }

 signals:
  // The fraction done, 0 to 1, now and then.
  void Progress(double fraction);
  // The scan has ended: its result, or nullptr when it was cancelled.
  void Finished(std::shared_ptr<const recovery::ScanResult> result);

 private:
  struct Job {
    std::atomic<bool> Cancelled{false};
    std::atomic<bool> Copied{false};  // the scan reads only its own copy from here on
    std::atomic<bool> Done{false};
    std::thread Thread;
  };

  void End(const std::shared_ptr<Job>& job, std::shared_ptr<const recovery::ScanResult> result);
  // Joins the threads of cancelled scans that have stopped; all of them when `all`.
  void Reap(bool all);

  std::shared_ptr<Job> job_;
  std::vector<std::shared_ptr<Job>> cancelled_;
  bool busy_ = false;
};

}  // namespace tapirex::ui
