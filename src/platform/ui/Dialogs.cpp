/*
 * Registers Qt widget implementations as the program's default message box, file dialog and URL
 * opener. showRealMessage builds a QMessageBox from a request: the icon follows the type, and one
 * button is added for each flag set in the request's button mask, in table order. The clicked
 * button is then mapped back to its result code. showRealFileDialog dispatches on the request kind
 * to the static QFileDialog calls.
 */
#include "Dialogs.h"
#include "Shell.h"
#include "WidgetSeams.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

struct ButtonInfo {
    TMsgDlgBtn button;
    const char* text;
    QMessageBox::ButtonRole role;
    int result;
};

// Each entry pairs a button flag with its label (& marks the mnemonic), its role and the result
// code returned when it is clicked.
const ButtonInfo kButtons[] = {
    {mbYes, "&Ja", QMessageBox::YesRole, mrYes},
    {mbNo, "&Nein", QMessageBox::NoRole, mrNo},
    {mbOK, "OK", QMessageBox::AcceptRole, mrOk},
    {mbCancel, "Abbrechen", QMessageBox::RejectRole, mrCancel},
    {mbAbort, "&Abbrechen", QMessageBox::RejectRole, mrAbort},
    {mbRetry, "&Wiederholen", QMessageBox::AcceptRole, mrRetry},
    {mbIgnore, "&Ignorieren", QMessageBox::AcceptRole, mrIgnore},
    {mbAll, "&Alle", QMessageBox::YesRole, mrAll},
    {mbNoToAll, "&Alle Nein", QMessageBox::NoRole, mrNoToAll},
    {mbYesToAll, "A&lle Ja", QMessageBox::YesRole, mrYesToAll},
};

int showRealMessage(const MessageRequest& request)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    switch (request.type) {
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    case mtCustom: box.setIcon(QMessageBox::NoIcon); break;
    }
    QList<QPair<QAbstractButton*, int>> results;
    QAbstractButton* escapeButton = nullptr;
    for (const ButtonInfo& info : kButtons) {
        if (!(request.buttons & info.button))
            continue;
        QPushButton* b = box.addButton(QString::fromUtf8(info.text), info.role);
        results.append({b, info.result});
        if (info.button == request.defaultButton)
            box.setDefaultButton(b);
        // Esc answers Cancel if offered, else No, else OK. For example, Yes|No makes No the escape
        // button, while Yes|No|Cancel makes it Cancel. Abort/Retry/Ignore alone get no escape
        // button.
        if (info.button == mbCancel || (info.button == mbNo && !(request.buttons & mbCancel)) || (info.button == mbOK && !(request.buttons & (mbCancel | mbNo))))
            escapeButton = b;
    }
    if (escapeButton)
        box.setEscapeButton(escapeButton);
    box.exec();
    for (const auto& [button, result] : results)
        if (button == box.clickedButton())
            return result;
    // This is reached only if no added button was clicked.
    return request.buttons & mbCancel ? mrCancel : mrNone;
}

QString showRealFileDialog(QWidget* parent, const FileDialogRequest& request)
{
    switch (request.kind) {
    case FileDialogRequest::OpenFile:
        return QFileDialog::getOpenFileName(parent, request.caption, request.directory, request.filter);
    case FileDialogRequest::SaveFile:
        return QFileDialog::getSaveFileName(parent, request.caption, request.directory, request.filter);
    case FileDialogRequest::Folder:
        // A folder request ignores the filter.
        return QFileDialog::getExistingDirectory(parent, request.caption, request.directory);
    }
    // Any other kind yields an empty string, the same as a cancelled dialog.
    return {};
}

} // namespace

void InstallWidgetDialogs()
{
    SetDefaultMessageHandler(showRealMessage);
    SetDefaultFileDialog(showRealFileDialog);
}

void InstallDesktopUrlOpener()
{
    SetUrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
}
