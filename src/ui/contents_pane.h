#pragma once

#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "contents/views.h"
#include "tape/header.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace tapirex::ui {

// What a program holds, a line at a time: its BASIC listing, disassembly, text or dump.
// Lines showing bytes a damaged range covers are red. A click on a line reports the body
// bytes it shows, for the window to select them on the recording.
class ContentsPane final : public QWidget {
  Q_OBJECT

 public:
  explicit ContentsPane(QWidget* parent = nullptr);

  // Shows `body` of the program `fields` describes, named `name`; `damaged` are body
  // offsets [first, last] of bytes in doubt. Starts with the view that suits the program.
  void Show(const QString& name, const tape::HeaderFields& fields, std::vector<std::uint8_t> body,
            std::vector<std::pair<std::size_t, std::size_t>> damaged);
  // Shows nothing, with `why` in place of the lines.
  void ShowNothing(const QString& why);

  // The lines as text, one a line, as Copy and Save as text give them.
  QString AsText() const;
  // Writes AsText() to `path` as UTF-8; false with nothing written when it cannot.
  bool SaveText(const QString& path) const;

  const contents::ContentsView& View() const { return view_; }
  QComboBox& ViewChoice() const { return *viewChoice_; }
  QComboBox& BasicChoice() const { return *basicChoice_; }
  QListWidget& Lines() const { return *lines_; }
  QPushButton& CopyButton() const { return *copy_; }
  QPushButton& SaveButton() const { return *save_; }
  // Whether line `row` is marked as damaged.
  bool MarkedDamaged(int row) const;

 signals:
  // A line was clicked or reached with the keyboard: the body bytes it shows.
  void BytesChosen(std::size_t offset, std::size_t length);

 private:
  void Rebuild();
  void AskAndSave();

  QLabel* title_ = nullptr;
  QComboBox* viewChoice_ = nullptr;
  QComboBox* basicChoice_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* save_ = nullptr;
  QListWidget* lines_ = nullptr;
  QString name_;
  tape::HeaderFields fields_;
  std::vector<std::uint8_t> body_;
  std::vector<std::pair<std::size_t, std::size_t>> damaged_;
  std::vector<bool> marked_;
  contents::ContentsView view_;
  bool filling_ = false;  // the choices are being set, not chosen
};

}  // namespace tapirex::ui
