#include "QuarnelWrapper.h"
#include "CodePage1252.h"
#include "Library.h"
#include "Paths.h"

#include <QApplication>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace {

using StartDialogShowFn = void (*)(int32_t, int32_t);
using StartDialogCloseFn = void (*)();
using InfoDialogFn = void (*)(void*, const char*, const char*, const char*, const char*);

std::unique_ptr<TDynamicLibrary> g_library; // held while the splash is up
bool g_splashShown = false;
QString g_libraryPath;

} // namespace

QString QuarnelLibraryPath()
{
    return g_libraryPath.isEmpty() ? ProgramDir() + QStringLiteral("libquarnel.so") : g_libraryPath;
}

void SetQuarnelLibraryPath(const QString& path)
{
    g_libraryPath = path;
}

void ShowSplash(int n)
{
    if (!g_library) {
        auto library = std::make_unique<TDynamicLibrary>();
        if (library->Load(QuarnelLibraryPath()))
            g_library = std::move(library);
    }
    if (g_library) {
        if (auto show = reinterpret_cast<StartDialogShowFn>(g_library->GetProcAddress("StartDialogShow")))
            show(0, n);
    }
    g_splashShown = true;
}

void CloseSplash()
{
    if (g_library) {
        if (auto close = reinterpret_cast<StartDialogCloseFn>(g_library->GetProcAddress("StartDialogClose")))
            close();
        g_library.reset();
    }
    g_splashShown = false;
}

void ShowInfoDialog(const QString& text1, const QString& text2, const QString& text3, const QString& text4)
{
    TDynamicLibrary library;
    if (!library.Load(QuarnelLibraryPath()))
        return;
    auto info = reinterpret_cast<InfoDialogFn>(library.GetProcAddress("InfoDialog"));
    if (!info)
        return;
    const QByteArray a = EncodeCp1252(text1), b = EncodeCp1252(text2), c = EncodeCp1252(text3), d = EncodeCp1252(text4);
    info(static_cast<void*>(QApplication::activeWindow()), a.constData(), b.constData(), c.constData(), d.constData());
}

bool SplashShown()
{
    return g_splashShown;
}

bool SplashLibraryLoaded()
{
    return g_library != nullptr;
}
