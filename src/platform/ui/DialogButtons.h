#pragma once
// The keys of a dialog: Enter clicks the default button and Esc the cancel button; a
// dialog without one of them ignores that key. A multi-line field and an open grid cell
// keep Enter for themselves; a search field starts its search with it.
#include <QList>

class QDialog;
class QLineEdit;
class QPushButton;

// Every push button of the dialog loses Qt's auto-default, so Enter never
// reaches a button only because it has or had the focus. Either button may be null.
void SetDialogButtons(QDialog* dialog, QPushButton* defaultButton, QPushButton* cancelButton);

// Enter in one of the fields clicks search (when it can be clicked) instead of the default button.
void SearchOnEnter(const QList<QLineEdit*>& fields, QPushButton* search);
