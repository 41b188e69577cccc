#pragma once

#include <QString>

namespace tapirex::ui {

// The folders the file choosers start in, remembered from one start to the next.
inline constexpr const char* kOpenFolder = "folders/open";  // recordings opened or scanned
inline constexpr const char* kSaveFolder = "folders/save";  // Save all

// The folder last remembered under `key`, or empty when there is none (or it is gone).
QString LastFolder(const char* key);
void RememberFolder(const char* key, const QString& folder);

}  // namespace tapirex::ui
