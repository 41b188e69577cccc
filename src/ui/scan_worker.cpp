#include "ui/scan_worker.h"

#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "intake/recording_loader.h"
#include "recovery/parallel_tasks.h"

namespace tapirex::ui {
namespace {

// The file's samples at their own resolution, or nothing when the file no longer gives
// exactly `samples` (changed on disk, or the samples were filtered or amplified since).
std::optional<std::vector<float>> FullResolutionOf(const std::string& path,
                                                   std::span<const std::uint8_t> samples) {
  if (path.empty()) return std::nullopt;
  common::Result<intake::LoadedRecording> loaded =
      intake::LoadRecording(path, {.Channel = intake::ChannelChoice::Best, .KeepFullResolution = true});
  if (!loaded) return std::nullopt;
  intake::LoadedRecording& recording = loaded.Value();
  if (recording.FullResolution.size() != samples.size() || recording.WaveData.size() < samples.size() ||
      !std::equal(samples.begin(), samples.end(), recording.WaveData.begin()))
    return std::nullopt;
  return std::move(recording.FullResolution);
}

}  // namespace

ScanWorker::ScanWorker(QObject* parent) : QObject(parent) {}

ScanWorker::~ScanWorker() {
  cancelled_ = true;
  Join();
}

void ScanWorker::Join() {
  if (thread_.joinable()) thread_.join();
}

void ScanWorker::Start(std::span<const std::uint8_t> samples, int sampleRate, std::string path) {
  if (busy_) return;
  Join();
  busy_ = true;
  cancelled_ = false;
  thread_ = std::thread([this, samples, sampleRate, path = std::move(path)] {
    int lastPercent = -1;
    const recovery::ProgressCallback progress = [this, &lastPercent](double done) {
      const int percent = static_cast<int>(std::floor(done * 100));
      if (percent == lastPercent) return;
      lastPercent = percent;
      QMetaObject::invokeMethod(
          this, [this, percent] { emit Progress(percent / 100.0); }, Qt::QueuedConnection);
    };
    std::shared_ptr<const recovery::ScanResult> result;
    try {
      const std::optional<std::vector<float>> full = FullResolutionOf(path, samples);
      auto scan = std::make_shared<recovery::ScanResult>(
          full ? recovery::ScanRecording(std::span<const float>(*full), sampleRate, progress, &cancelled_)
               : recovery::ScanRecording(samples, sampleRate, progress, &cancelled_));
      if (!cancelled_) result = std::move(scan);
    } catch (const recovery::WorkStopped&) {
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
