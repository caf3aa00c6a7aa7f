#pragma once
// The application store of window placements: the registry key below which
// each window's storage keeps its own path.
#include <QString>

class TAppStorage {
public:
    explicit TAppStorage(QString rootKey) : m_root(std::move(rootKey)) {}
    const QString& Root() const { return m_root; }

private:
    QString m_root; // "\Software\...\Forms\"
};
