#include "ui/selection_player.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

namespace tapirex::ui {
namespace {

// The cursor moves about thirty times a second.
constexpr int kTickMilliseconds = 33;

}  // namespace

SelectionPlayer::SelectionPlayer(QObject* parent) : QObject(parent) {
  ticker_.setInterval(kTickMilliseconds);
  connect(&ticker_, &QTimer::timeout, this, &SelectionPlayer::Tell);
}

SelectionPlayer::~SelectionPlayer() { Stop(); }

QString SelectionPlayer::Unavailable() const {
  if (QMediaDevices::defaultAudioOutput().isNull())
    return QStringLiteral("No audio output device: nothing can be played");
  return {};
}

void SelectionPlayer::Play(QByteArray samples, int sampleRate, double first) {
  Stop();
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull() || samples.isEmpty() || sampleRate <= 0) return;
  QAudioFormat format;
  format.setSampleRate(sampleRate);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::UInt8);
  samples_ = std::move(samples);
  sampleRate_ = sampleRate;
  first_ = first;
  buffer_.close();
  buffer_.setData(samples_);
  buffer_.open(QIODevice::ReadOnly);
  sink_ = std::make_unique<QAudioSink>(device, format);
  connect(sink_.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
    if (state == QAudio::IdleState || state == QAudio::StoppedState)
      QMetaObject::invokeMethod(this, &SelectionPlayer::Stop, Qt::QueuedConnection);
  });
  sink_->start(&buffer_);
  ticker_.start();
}

void SelectionPlayer::Tell() {
  if (!sink_) return;
  const double played = static_cast<double>(sink_->processedUSecs()) * sampleRate_ / 1e6;
  emit Position(first_ + played);
}

void SelectionPlayer::Stop() {
  if (!sink_) return;
  ticker_.stop();
  std::unique_ptr<QAudioSink> sink = std::move(sink_);
  sink->disconnect(this);
  sink->stop();
  buffer_.close();
  emit Stopped();
}

}  // namespace tapirex::ui
