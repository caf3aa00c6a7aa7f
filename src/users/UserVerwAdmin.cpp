// The user administration entry of TUserVerw, kept with the dialogs it runs.
#include "UserVerw.h"
#include "UserVerwEdit.h"

#include "Dialogs.h"

void TUserVerw::EditUsers(QWidget* owner, bool saveAfter)
{
    // Another workstation may have changed the users since they were read here.
    if (Refresh())
        MessageDlg(QStringLiteral("Die Benutzerdaten wurden inzwischen an einem anderen Arbeitsplatz geändert "
                                  "und werden neu geladen."),
                   mtInformation, mbOK);
    // The dialog may delete the logged-in user; find him again by name so that
    // CurrentUser never points at a freed object.
    const QString current = CurrentUser ? CurrentUser->User : QString();
    ShowUserAdmin(owner, Users);
    CurrentUser = current.isEmpty() ? nullptr : Users.FindUser(current);
    if (saveAfter && Save(Dir) && SaveMerged())
        MessageDlg(QStringLiteral("Die Benutzerdaten wurden während der Bearbeitung an einem anderen Arbeitsplatz "
                                  "geändert. Die Änderungen beider Arbeitsplätze wurden zusammengeführt und "
                                  "gespeichert."),
                   mtInformation, mbOK);
}
