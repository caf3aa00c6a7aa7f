#pragma once
// Loading a shared library by file name and finding its exports.
#include <QString>
#include <memory>

class QLibrary;

class TDynamicLibrary {
public:
    TDynamicLibrary();
    ~TDynamicLibrary();
    // False when the file is missing or cannot be loaded.
    bool Load(const QString& fileName);
    bool IsLoaded() const;
    // Null when the export is missing or nothing is loaded.
    void* GetProcAddress(const char* name) const;
    void Free();

private:
    std::unique_ptr<QLibrary> m_library;
};
