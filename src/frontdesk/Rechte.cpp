/*
 * Grants only a right held by a reachable current user; otherwise shows an error and refuses.
 */
#include "Rechte.h"

#include "Datenbank.h"
#include "Dialogs.h"
#include "UserVerw.h"

bool PruefeRecht(const QString& id)
{
    const TUser* user = DM && DM->UserVerwaltung ? DM->UserVerwaltung->CurrentUser : nullptr;
    if (user && user->HasRight(id))
        return true;
    MessageDlg(QStringLiteral("Sie haben keine Berechtigung für diese Funktion."), mtError, mbOK);
    return false;
}
