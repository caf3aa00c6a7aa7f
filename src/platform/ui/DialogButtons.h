#pragma once
// The keys of a dialog as its description names them: Enter clicks the default
// button and Esc the cancel button; a dialog without one of them ignores that key.
class QDialog;
class QPushButton;

// Every push button of the dialog loses Qt's auto-default, so Enter never
// reaches a button only because it has or had the focus. Either button may be null.
void SetDialogButtons(QDialog* dialog, QPushButton* defaultButton, QPushButton* cancelButton);
