#pragma once
// Small routines every window uses: opening dialogs and MDI windows, sizing
// dialogs, the mail client, version texts, temporary files.
#include "Dialogs.h"
#include "FieldClasses.h"
#include "Schema.h"
#include "VersionInfo.h"

#include <QDialog>
#include <QString>
#include <functional>

class QMdiArea;
class QMdiSubWindow;
class QWidget;
class TBitBtn;
class TFormStorage;
class TAppStorage;
class TDataSet;

enum TPosition { poDesigned, poDefault, poScreenCenter, poOwnerFormCenter };

// Creates a dialog with Owner under the hourglass cursor, shows it modally and
// releases it afterwards; returns the modal result. Exceptions travel on.
int ShowModalForm(QWidget* owner, const std::function<QDialog*(QWidget*)>& create, TPosition position = poOwnerFormCenter);
template <class T>
int ShowModalForm(QWidget* owner, TPosition position = poOwnerFormCenter)
{
    return ShowModalForm(owner, [](QWidget* parent) -> QDialog* { return new T(parent); }, position);
}

// Brings an open MDI window of the exact class to the front, or creates one.
// Modal forces a new instance shown modally and released afterwards.
void ShowMDIChild(QMdiArea* mainForm, const char* className, const std::function<QWidget*()>& create, bool modal,
                  bool singleInstance);
template <class T>
void ShowMDIChild(QMdiArea* mainForm, bool modal, bool singleInstance)
{
    ShowMDIChild(mainForm, T::staticMetaObject.className(), [] { return new T(nullptr); }, modal, singleInstance);
}
// The MDI window whose form has exactly this class name, or null.
QMdiSubWindow* FindMDIChild(QMdiArea* mainForm, const char* className);

QWidget* AssignFormStorage(QWidget* form, TFormStorage* formStorage, TAppStorage* appStorage);
// Client size := the button's right and bottom edge plus the margins (overflow-checked).
// A form with a layout gets the margins round its layout and the size the layout needs.
void FitFormToButton(QWidget* form, const QWidget* button, int marginX, int marginY);
void AlignButtonGlyph(TBitBtn* button, int margin, int column);

// Opens a new mail to the typed address through the shell, as MailtoAddress gives it.
void SendMailTo(QWidget* wnd, const QString& address);
// The "mailto:" address of a typed e-mail address: surrounding blanks dropped, every
// character that would end or change the address (?, #, %, &, blanks, ...) and every
// non-ASCII one percent-encoded as UTF-8; an empty address opens an empty mail.
QString MailtoAddress(const QString& address);
void ShellOpen(QWidget* wnd, const QString& target);

int BoolToInt(bool b);
bool IntToBool(int i);

// Copies the current record into a new one left in insert state (read-only fields keep
// what Insert gave them); false, with the table back in browse state, on any failure.
bool CopyCurrentRecord(TDataSet* table);

// A new empty file in the temporary folder named after the first three
// characters of prefix; raises EInOutError when none can be created.
QString CreateTempFileName(const QString& prefix);
