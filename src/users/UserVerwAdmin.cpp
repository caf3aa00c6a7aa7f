// The user administration entry of TUserVerw, kept with the dialogs it runs.
#include "UserVerw.h"
#include "UserVerwEdit.h"

void TUserVerw::EditUsers(QWidget* owner, bool saveAfter)
{
    // The dialog may delete the logged-in user; find him again by name so that
    // CurrentUser never points at a freed object.
    const QString current = CurrentUser ? CurrentUser->User : QString();
    ShowUserAdmin(owner, Users);
    CurrentUser = current.isEmpty() ? nullptr : Users.FindUser(current);
    if (saveAfter)
        Save(Dir);
}
