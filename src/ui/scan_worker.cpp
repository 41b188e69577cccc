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
  if (job_) {
    job_->Cancelled = true;
    cancelled_.push_back(std::move(job_));
  }
  Reap(true);
}

void ScanWorker::Reap(bool all) {
  std::erase_if(cancelled_, [all](const std::shared_ptr<Job>& job) {
    if (!all && !job->Done) return false;
    if (job->Thread.joinable()) job->Thread.join();
    return true;
  });
}

void ScanWorker::Start(std::span<const std::uint8_t> samples, int sampleRate, std::string path) {
  if (busy_) return;
  Reap(false);
  busy_ = true;
  auto job = std::make_shared<Job>();
  job_ = job;
  job->Thread = std::thread([this, job, samples, sampleRate, path = std::move(path)] {
    // Its own copy, so that a cancelled scan can run on to its next stop while the window
    // changes or replaces the recording.
    std::vector<std::uint8_t> own(samples.begin(), samples.end());
    job->Copied = true;
    int lastPercent = -1;
    const recovery::ProgressCallback progress = [this, job, &lastPercent](double done) {
      const int percent = static_cast<int>(std::floor(done * 100));
      if (percent == lastPercent) return;
      lastPercent = percent;
      QMetaObject::invokeMethod(
          this,
          [this, job, percent] {
            if (job == job_) emit Progress(percent / 100.0);
          },
          Qt::QueuedConnection);
    };
    std::shared_ptr<const recovery::ScanResult> result;
    try {
      if (!job->Cancelled) {
        const std::optional<std::vector<float>> full = FullResolutionOf(path, own);
        if (full) own = {};
        auto scan = std::make_shared<recovery::ScanResult>(
            full ? recovery::ScanRecording(std::span<const float>(*full), sampleRate, progress,
                                           &job->Cancelled)
                 : recovery::ScanRecording(std::span<const std::uint8_t>(own), sampleRate, progress,
                                           &job->Cancelled));
        if (!job->Cancelled) result = std::move(scan);
      }
    } catch (const recovery::WorkStopped&) {
    }
    job->Done = true;
    QMetaObject::invokeMethod(
        this, [this, job, result] { End(job, result); }, Qt::QueuedConnection);
  });
}

void ScanWorker::End(const std::shared_ptr<Job>& job, std::shared_ptr<const recovery::ScanResult> result) {
  if (job != job_) {
    Reap(false);  // a cancelled scan that has told already
    return;
  }
  if (job->Thread.joinable()) job->Thread.join();
  job_.reset();
  busy_ = false;
  // Decided here, on the owner's thread: a Cancel made before this ran always wins.
  emit Finished(job->Cancelled ? nullptr : std::move(result));
}

void ScanWorker::Cancel() {
  if (!busy_ || !job_) return;
  job_->Cancelled = true;
  // Until its copy is taken the scan still reads the window's samples: it ends as usual,
  // a moment later.
  if (!job_->Copied) return;
  cancelled_.push_back(std::move(job_));
  busy_ = false;
  QMetaObject::invokeMethod(
      this, [this] { emit Finished(nullptr); }, Qt::QueuedConnection);
}

}  // namespace tapirex::ui
