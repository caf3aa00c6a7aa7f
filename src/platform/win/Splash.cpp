/*
 * Drives the outside splash library through two exports looked up by name. ShowSplash loads the
 * library on demand and keeps it in g_library; CloseSplash calls the close export and frees the
 * library. g_splashShown records the calls, not whether a splash really appeared.
 */
#include "Splash.h"
#include "Library.h"
#include "Paths.h"

#include <cstdint>
#include <memory>

namespace {

using StartDialogShowFn = void (*)(int32_t, int32_t);
using StartDialogCloseFn = void (*)();

std::unique_ptr<TDynamicLibrary> g_library; // held while the splash is up
bool g_splashShown = false;
QString g_libraryPath;

} // namespace

QString QuarnelLibraryPath()
{
    // An empty override means the library beside the program.
    return g_libraryPath.isEmpty() ? ProgramDir() + QStringLiteral("libquarnel.so") : g_libraryPath;
}

void SetQuarnelLibraryPath(const QString& path)
{
    g_libraryPath = path;
}

void ShowSplash(int n)
{
    // A failed load leaves g_library empty, so every later ShowSplash tries the load again.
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
        // Freed only after the close export has run, because that function pointer points into the
        // library.
        g_library.reset();
    }
    g_splashShown = false;
}

bool SplashShown()
{
    return g_splashShown;
}

bool SplashLibraryLoaded()
{
    return g_library != nullptr;
}
