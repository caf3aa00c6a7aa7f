#pragma once
// The one seam for message boxes and the standard pickers. Every window shows
// its messages through MessageDlg; tests replace the handler and answer by script.
// The seam itself needs no widgets: the window layer installs the real dialogs at
// program start (InstallWidgetSeams); without them a message goes to the error
// output and takes the answer of its escape button.
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class QWidget;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn { mbYes = 0x1, mbNo = 0x2, mbOK = 0x4, mbCancel = 0x8, mbAbort = 0x10, mbRetry = 0x20, mbIgnore = 0x40, mbAll = 0x80, mbNoToAll = 0x100, mbYesToAll = 0x200 };
using TMsgDlgButtons = int;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// Modal results of dialogs and message boxes.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10, mrClose = 11 };

struct MessageRequest {
    QString text;            // "\r" already turned into line breaks
    TMsgDlgType type = mtInformation;
    TMsgDlgButtons buttons = mbOK;
    TMsgDlgBtn defaultButton = mbOK; // the button Enter presses
    QString caption;         // German caption of the type ("Fehler", "Warnung", ...)
};

using MessageHandler = std::function<int(const MessageRequest&)>;

// Shows a message with the German caption of its type and returns the modal result.
int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);
// The same with the button that Enter presses: a question whose "Ja" destroys data
// names mbNo (or mbCancel), so that Enter never destroys.
int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext, TMsgDlgBtn defaultButton);
// Information box with an OK button, captioned with the application title.
void ShowMessage(const QString& text);
// The German caption of a message type.
QString MessageCaption(TMsgDlgType type);

// The program's title: the caption of message boxes without a type. Kept apart from
// Qt's display name, which would be appended to every window title.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// Replaces the handler (tests). An empty handler restores the real dialogs.
void SetMessageHandler(MessageHandler handler);
// The real dialogs behind the seam (the window layer's message boxes).
void SetDefaultMessageHandler(MessageHandler handler);
// The result a message takes when nobody can answer it: its escape button's.
int EscapeResult(TMsgDlgButtons buttons);
// The default button of a message that names none: "OK", else "Ja", else "Wiederholen",
// else the escape button.
TMsgDlgBtn DefaultButton(TMsgDlgButtons buttons);

// Exceptions that code catches on the application's behalf: handed to the
// application's handler when one is installed, else shown as an error message.
using ExceptionHandler = std::function<void(const std::exception&)>;
void HandleApplicationException(const std::exception& e);
// Shows an exception the standard way: its message as an error box.
void ShowExceptionMessage(const std::exception& e);
void SetApplicationExceptionHandler(ExceptionHandler handler);

// File and folder pickers, behind the same kind of seam.
struct FileDialogRequest {
    enum Kind { OpenFile, SaveFile, Folder } kind = OpenFile;
    QString caption;
    QString directory;
    QString filter;
};
using FileDialogHandler = std::function<QString(const FileDialogRequest&)>;
using FileDialogFunction = std::function<QString(QWidget*, const FileDialogRequest&)>;
QString SelectFileDialog(QWidget* parent, const FileDialogRequest& request); // empty when cancelled
void SetFileDialogHandler(FileDialogHandler handler);
void SetDefaultFileDialog(FileDialogFunction dialog);
