#pragma once
// Splash screen of the outside splash library, loaded by name. A missing
// library or export is skipped silently.
#include <QString>

// Loads the library when not held, calls its splash export with (0, n) and marks the splash shown in every case.
void ShowSplash(int n);
// Closes the splash when the library is held, frees it, and clears the mark in every case.
void CloseSplash();
bool SplashShown();
bool SplashLibraryLoaded();

// File name of the library (beside the program by default); tests point it elsewhere.
QString QuarnelLibraryPath();
void SetQuarnelLibraryPath(const QString& path);
