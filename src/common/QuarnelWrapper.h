#pragma once
// Splash screen and About box of the outside splash library, loaded by name.
// A missing library or export is skipped silently.
#include "Splash.h"

#include <QString>

// Loads the library afresh, calls its About export with the four texts, frees it again.
void ShowInfoDialog(const QString& text1, const QString& text2, const QString& text3, const QString& text4);
