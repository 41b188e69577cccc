#pragma once

#include <QString>

namespace tapirex::ui {

// The file dialogs' filter: every audio format the intake reads, then all files.
QString AudioFileFilter();

}  // namespace tapirex::ui
