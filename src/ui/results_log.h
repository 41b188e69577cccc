#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

namespace tapirex::ui {

// What a line of the results log is about.
enum class ResultKind { Load, Scan, Save, Skip, Warning };

// Every load, scan, save, skip and warning of the session, one line each with the time and
// full paths, kept for as long as the window is open. Read-only; it can be copied.
class ResultsLog final : public QWidget {
  Q_OBJECT

 public:
  explicit ResultsLog(QWidget* parent = nullptr);

  void Add(ResultKind kind, const QString& text);
  // The lines as shown, oldest first.
  const QStringList& Lines() const { return lines_; }

 signals:
  void Added(ResultKind kind, const QString& text);

 private:
  QPlainTextEdit* view_ = nullptr;
  QStringList lines_;
};

}  // namespace tapirex::ui
