#pragma once

namespace tapirex::ui {

// The id of the program's desktop entry (its .desktop file without the extension), by which
// docks and task bars match the window to its menu entry and icon.
inline constexpr const char* kDesktopEntryId = "org.tapirex.tapirex";

// Names the application: its name, organisation (where settings go), version and desktop
// entry.
void DescribeApplication();

}  // namespace tapirex::ui
