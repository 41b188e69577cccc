#include "ui/scan_worker.h"

#include <QMetaObject>
#include <cmath>

namespace tapirex::ui {
namespace {

// The scan has no stop of its own; its progress report is the one place it calls out, so a
// stop unwinds from there. Only the edge search reports progress: a stop asked for later
// waits for the blocks to be read, a small part of the whole.
struct ScanStopped {};

// Share of the bar for the edge search; reading the blocks takes the rest.
constexpr double kEdgeSearchShare = 0.8;

}  // namespace

ScanWorker::ScanWorker(QObject* parent) : QObject(parent) {}

ScanWorker::~ScanWorker() {
  cancelled_ = true;
  Join();
}

void ScanWorker::Join() {
  if (thread_.joinable()) thread_.join();
}

void ScanWorker::Start(std::span<const std::uint8_t> samples, int sampleRate) {
  if (busy_) return;
  Join();
  busy_ = true;
  cancelled_ = false;
  thread_ = std::thread([this, samples, sampleRate] {
    int lastPercent = -1;
    const recovery::ProgressCallback progress = [this, &lastPercent](double done) {
      if (cancelled_) throw ScanStopped{};
      const int percent = static_cast<int>(std::floor(done * kEdgeSearchShare * 100));
      if (percent == lastPercent) return;
      lastPercent = percent;
      QMetaObject::invokeMethod(
          this, [this, percent] { emit Progress(percent / 100.0); }, Qt::QueuedConnection);
    };
    std::shared_ptr<const recovery::ScanResult> result;
    try {
      auto scan =
          std::make_shared<recovery::ScanResult>(recovery::ScanRecording(samples, sampleRate, progress));
      if (!cancelled_) result = std::move(scan);
    } catch (const ScanStopped&) {
    }
    QMetaObject::invokeMethod(
        this,
        [this, result] {
          Join();
          busy_ = false;
          // Decided here, on the owner's thread: a Cancel made before this ran always wins.
          emit Finished(cancelled_ ? nullptr : result);
        },
        Qt::QueuedConnection);
  });
}

void ScanWorker::Cancel() {
  if (busy_) cancelled_ = true;
}

}  // namespace tapirex::ui
