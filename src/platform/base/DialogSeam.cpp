/*
 * Routes every message box, file picker and application exception through one process-wide Seam. A
 * test handler takes precedence over the default installed by the window layer. With neither, a
 * message is printed to stderr and answered with its escape result. MessageDlg normalises line
 * breaks, checks the default button against the shown buttons and adds the caption before
 * dispatching. Exceptions go to the installed handler or are shown as error messages, except
 * EAbort, which is dropped.
 */
#include "Dialogs.h"
#include "Exceptions.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Each Set function replaces one slot; an empty std::function leaves its slot unset, and dispatch
// moves on to the next choice.
struct Seam {
    MessageHandler message;         // tests
    MessageHandler defaultMessage;  // the real message boxes
    FileDialogHandler fileDialog;   // tests
    FileDialogFunction defaultFileDialog;
    ExceptionHandler exception;
    QString applicationTitle;
};

Seam& seam()
{
    static Seam h;
    return h;
}

// Without a screen the message is written where an operator sees it.
int consoleMessage(const MessageRequest& request)
{
    // Unattended runs print the caption and text and take the escape answer.
    std::fprintf(stderr, "%s: %s\n", qPrintable(request.caption), qPrintable(request.text));
    return EscapeResult(request.buttons);
}

} // namespace

int EscapeResult(TMsgDlgButtons buttons)
{
    // The priority is Cancel, then No, then OK: mbYesNoCancel gives mrCancel and mbYesNo gives
    // mrNo, while mbYes alone gives mrNone.
    if (buttons & mbCancel)
        return mrCancel;
    if (buttons & mbNo)
        return mrNo;
    if (buttons & mbOK)
        return mrOk;
    return mrNone;
}

TMsgDlgBtn DefaultButton(TMsgDlgButtons buttons)
{
    // The first match in the order OK, Yes, Retry, Cancel, No wins; an empty set falls back to
    // mbOK.
    for (const TMsgDlgBtn b : {mbOK, mbYes, mbRetry, mbCancel, mbNo})
        if (buttons & b)
            return b;
    return mbOK;
}

QString MessageCaption(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStringLiteral("Warnung");
    case mtError: return QStringLiteral("Fehler");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Bestätigen");
    case mtCustom: break;
    }
    // mtCustom is captioned with the application title.
    return ApplicationTitle();
}

void SetApplicationTitle(const QString& title)
{
    seam().applicationTitle = title;
}

QString ApplicationTitle()
{
    const QString& title = seam().applicationTitle;
    // Falls back to Qt's application name until a title is set.
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext)
{
    return MessageDlg(text, type, buttons, helpContext, DefaultButton(buttons));
}

int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int, TMsgDlgBtn defaultButton)
{
    MessageRequest request;
    // "\r\n" is replaced before a lone "\r", so a CR LF line end becomes one line break, not two.
    request.text = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    request.type = type;
    request.buttons = buttons;
    // A requested default button that is not among the shown buttons is replaced by
    // DefaultButton's choice.
    request.defaultButton = (buttons & defaultButton) ? defaultButton : DefaultButton(buttons);
    request.caption = MessageCaption(type);
    const Seam& h = seam();
    if (h.message)
        return h.message(request);
    if (h.defaultMessage)
        return h.defaultMessage(request);
    return consoleMessage(request);
}

void ShowMessage(const QString& text)
{
    MessageDlg(text, mtCustom, mbOK);
}

void SetMessageHandler(MessageHandler handler)
{
    seam().message = std::move(handler);
}

void SetDefaultMessageHandler(MessageHandler handler)
{
    seam().defaultMessage = std::move(handler);
}

QString SelectFileDialog(QWidget* parent, const FileDialogRequest& request)
{
    const Seam& h = seam();
    // With neither handler the result is an empty string, the same answer as a cancelled picker.
    if (h.fileDialog)
        return h.fileDialog(request);
    if (h.defaultFileDialog)
        return h.defaultFileDialog(parent, request);
    return {};
}

void SetFileDialogHandler(FileDialogHandler handler)
{
    seam().fileDialog = std::move(handler);
}

void SetDefaultFileDialog(FileDialogFunction dialog)
{
    seam().defaultFileDialog = std::move(dialog);
}

void ShowExceptionMessage(const std::exception& e)
{
    const auto* ex = dynamic_cast<const Exception*>(&e);
    // The program's own Exception supplies its QString message; any other std::exception is read
    // from what() in the local 8-bit encoding.
    QString text = ex ? ex->Message() : QString::fromLocal8Bit(e.what());
    // A full stop is appended unless the text is empty or already ends with one.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    MessageDlg(text, mtError, mbOK);
}

void HandleApplicationException(const std::exception& e)
{
    // EAbort and its subclasses are dropped before any handler sees them.
    if (dynamic_cast<const EAbort*>(&e))
        return;
    if (seam().exception)
        seam().exception(e);
    else
        ShowExceptionMessage(e);
}

void SetApplicationExceptionHandler(ExceptionHandler handler)
{
    seam().exception = std::move(handler);
}
