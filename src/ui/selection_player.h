#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QAudioSink;

namespace tapirex::ui {

// Plays stretches of the recording through the system's audio output, and reports where
// playback is now so that a cursor can follow it.
class SelectionPlayer final : public QObject {
  Q_OBJECT

 public:
  explicit SelectionPlayer(QObject* parent = nullptr);
  ~SelectionPlayer() override;

  // Why nothing can be played (no audio output), or empty when playback works.
  QString Unavailable() const;

  // Plays 8-bit unsigned `samples` at `sampleRate`, from sample position `first` on.
  // Stops what plays already.
  void Play(QByteArray samples, int sampleRate, double first);
  void Stop();
  bool Playing() const { return sink_ != nullptr; }

 signals:
  // The sample position now heard, now and then while playing.
  void Position(double position);
  // Playback ended, finished or stopped.
  void Stopped();

 private:
  void Tell();

  std::unique_ptr<QAudioSink> sink_;
  QBuffer buffer_;
  QByteArray samples_;
  int sampleRate_ = 0;
  double first_ = 0;
  QTimer ticker_;
};

}  // namespace tapirex::ui
