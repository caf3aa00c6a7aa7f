/*
 * Owns at most one QLibrary: Load unloads any previous one first, and the destructor unloads
 * through Free. Export lookups go through the loaded library and give null when none is loaded.
 */
#include "Library.h"

#include <QFileInfo>
#include <QLibrary>

TDynamicLibrary::TDynamicLibrary() = default;

TDynamicLibrary::~TDynamicLibrary()
{
    Free();
}

bool TDynamicLibrary::Load(const QString& fileName)
{
    // Freed first, so a failed Load leaves nothing loaded, not the previous library.
    Free();
    if (!QFileInfo::exists(fileName))
        return false;
    auto library = std::make_unique<QLibrary>(fileName);
    if (!library->load())
        return false;
    m_library = std::move(library);
    return true;
}

bool TDynamicLibrary::IsLoaded() const
{
    return m_library && m_library->isLoaded();
}

void* TDynamicLibrary::GetProcAddress(const char* name) const
{
    if (!IsLoaded())
        return nullptr;
    return reinterpret_cast<void*>(m_library->resolve(name));
}

void TDynamicLibrary::Free()
{
    if (m_library) {
        // unload is called explicitly before the QLibrary object is destroyed.
        m_library->unload();
        m_library.reset();
    }
}
