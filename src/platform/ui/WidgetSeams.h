#pragma once
// The window layer behind the widget-free seams: real message boxes and file
// pickers, the override cursor and the desktop's opening of documents. The program and the test programs install
// them explicitly at start; tools without a screen leave them out.

void InstallWidgetDialogs();
void InstallWidgetCursor();
void InstallDesktopUrlOpener();

inline void InstallWidgetSeams()
{
    InstallWidgetDialogs();
    InstallWidgetCursor();
    InstallDesktopUrlOpener();
}
