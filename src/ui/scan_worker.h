#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "recovery/scan.h"

namespace tapirex::ui {

// Runs the recovery scan on a thread of its own, so the window keeps answering while it
// reads a long recording. Reports arrive on the thread that owns the worker.
class ScanWorker final : public QObject {
  Q_OBJECT

 public:
  explicit ScanWorker(QObject* parent = nullptr);
  // Stops a scan under way and waits for its thread.
  ~ScanWorker() override;

  // Scans `samples` at `sampleRate`. The samples must stay as they are until Finished.
  // When `path` is the file they were loaded from and they are still as loaded, the file is
  // read again at its own resolution and that is scanned, as the command line scans it:
  // quiet 16-bit recordings keep the steps that 8 bits lose. Ignored while a scan is under
  // way.
  void Start(std::span<const std::uint8_t> samples, int sampleRate, std::string path = {});
  // Asks a scan under way to stop; Finished follows, without a result.
  void Cancel();
  bool Busy() const { return busy_; }

 signals:
  // The fraction done, 0 to 1, now and then.
  void Progress(double fraction);
  // The scan has ended: its result, or nullptr when it was cancelled.
  void Finished(std::shared_ptr<const recovery::ScanResult> result);

 private:
  void Join();

  std::thread thread_;
  std::atomic<bool> cancelled_{false};
  bool busy_ = false;
};

}  // namespace tapirex::ui
