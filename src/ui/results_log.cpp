#include "ui/results_log.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tapirex::ui {
namespace {

QString KindText(ResultKind kind) {
  switch (kind) {
    case ResultKind::Load: return QStringLiteral("load");
    case ResultKind::Scan: return QStringLiteral("scan");
    case ResultKind::Save: return QStringLiteral("save");
    case ResultKind::Skip: return QStringLiteral("skip");
    case ResultKind::Warning: return QStringLiteral("warning");
  }
  return {};
}

}  // namespace

ResultsLog::ResultsLog(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ResultsLog"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new QPlainTextEdit(this);
  view_->setReadOnly(true);
  view_->setLineWrapMode(QPlainTextEdit::NoWrap);
  view_->setFont(QFont(QStringLiteral("monospace")));
  layout->addWidget(view_);
}

void ResultsLog::Add(ResultKind kind, const QString& text) {
  const QString line = QStringLiteral("%1  %2  %3")
                           .arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")))
                           .arg(KindText(kind), -7)
                           .arg(text);
  lines_ << line;
  view_->appendPlainText(line);
  emit Added(kind, text);
}

}  // namespace tapirex::ui
