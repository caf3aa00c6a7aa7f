/*
 * Shows the info dialog of the external library. Each call loads the library, looks up its
 * "InfoDialog" export and passes the four texts as CP1252 bytes with the active window as parent.
 * A missing library or export ends the call silently.
 */
#include "QuarnelWrapper.h"
#include "CodePage1252.h"
#include "Library.h"

#include <QApplication>
#include <QWidget>

namespace {
using InfoDialogFn = void (*)(void*, const char*, const char*, const char*, const char*);
} // namespace

void ShowInfoDialog(const QString& text1, const QString& text2, const QString& text3, const QString& text4)
{
    TDynamicLibrary library;
    if (!library.Load(QuarnelLibraryPath()))
        return;
    auto info = reinterpret_cast<InfoDialogFn>(library.GetProcAddress("InfoDialog"));
    if (!info)
        return;
    // The byte arrays must outlive the call, because only their data pointers are handed over.
    const QByteArray a = EncodeCp1252(text1), b = EncodeCp1252(text2), c = EncodeCp1252(text3), d = EncodeCp1252(text4);
    info(static_cast<void*>(QApplication::activeWindow()), a.constData(), b.constData(), c.constData(), d.constData());
}
