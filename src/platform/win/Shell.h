#pragma once
// Shell execution ("open" of mailto links, documents, web addresses and programs)
// behind one seam that tests record.
#include <QString>
#include <functional>

class QUrl;
class QWidget;

constexpr int SW_SHOWNORMAL = 1;

struct ShellRequest {
    QString verb;       // "open"
    QString file;       // document, address or program
    QString parameters;
    QString directory;
    int show = SW_SHOWNORMAL;
};

using ShellHandler = std::function<bool(const ShellRequest&)>;

// True when the shell accepted the request.
bool ShellExecute(QWidget* parent, const QString& verb, const QString& file, const QString& parameters,
                  const QString& directory, int show);
void SetShellHandler(ShellHandler handler); // empty restores the real shell
// Opens documents and addresses with the desktop; installed by the window layer
// at program start (without it, only programs can be started).
void SetUrlOpener(std::function<bool(const QUrl&)> opener);
