#pragma once

#include <QString>

class QWidget;

namespace tapirex::platform {

// The program's modal questions, behind one seam: tests install answers of their own, so
// that no test ever waits on a real modal dialog.
class Prompts {
 public:
  virtual ~Prompts() = default;
  // A modal message with an OK button; returns once it has been closed.
  virtual void Message(QWidget* parent, const QString& caption, const QString& text) = 0;
  // The path of an existing file to open, starting in folder `start`, or an empty text when
  // the user cancelled.
  virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& filter,
                               const QString& start) = 0;
};

// The prompts in use: the real dialogs unless a ScopedPrompts is alive.
Prompts& CurrentPrompts();

// Puts `prompts` in place of the current ones for its lifetime.
class ScopedPrompts {
 public:
  explicit ScopedPrompts(Prompts& prompts);
  ~ScopedPrompts();
  ScopedPrompts(const ScopedPrompts&) = delete;
  ScopedPrompts& operator=(const ScopedPrompts&) = delete;

 private:
  Prompts* previous_;
};

// The program's one kind of message: modal, an OK button only, the caption "Tapirex".
// Returns once the user has closed it.
void ShowMessageBox(QWidget* parent, const QString& text);

}  // namespace tapirex::platform
