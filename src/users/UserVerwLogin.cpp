/*
 * Provides the login dialog and TUserVerw::Login. On OK the typed name is looked up and the
 * password is verified against the stored value. Unknown and locked users are refused with the
 * same message as a wrong password. ShowLoginDialog returns the accepted user. Login stores it as
 * CurrentUser, records LoginTime and then hashes a clear-text password.
 */
#include "UserVerwLogin.h"

#include "ui_UserVerwLogin.h"

#include "Dialogs.h"
#include "Exceptions.h"
#include "UserPassword.h"
#include "UserVerw.h"
#include "UserVerwUserList.h"

#include <QCoreApplication>

TUserVerwLoginDlg::TUserVerwLoginDlg(QWidget* owner, TUsers& users)
    : QDialog(owner), ui(std::make_unique<Ui::TUserVerwLoginDlg>()), m_users(users)
{
    ui->setupUi(this);
    AttachUserTextValidator(ui->edUser, true);
    AttachUserTextValidator(ui->edPassword, true);
    ui->edPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    ui->edUser->setFocus();
}

TUserVerwLoginDlg::~TUserVerwLoginDlg() = default;

void TUserVerwLoginDlg::on_pbOk_clicked()
{
    // The validator keeps the typed name in capitals, matching how logins are stored.
    TUser* user = m_users.FindUser(ui->edUser->text());
    const bool candidate = user && !user->Locked;
    // Unknown and locked users are checked against no password: the same work, refused.
    const bool passwordOk = userpassword::VerifyPassword(candidate ? user->Password : QString(), ui->edPassword->text());
    if (candidate && passwordOk) {
        m_user = user;
        accept();
        return;
    }
    MessageDlg(QStringLiteral("Falsche Eingabe. Bitte überprüfen Sie Ihren Benutzernamen und Ihr Passwort."), mtError, mbOK);
}

void TUserVerwLoginDlg::on_pbCancel_clicked()
{
    m_user = nullptr;
    reject();
}

TUser* ShowLoginDialog(QWidget* owner, TUsers& users)
{
    TUserVerwLoginDlg dlg(owner, users);
    // Lets the windows below finish painting before the dialog takes over.
    QCoreApplication::processEvents();
    // Any close other than an accepted OK, including the window's close button, returns null.
    if (dlg.exec() != QDialog::Accepted)
        return nullptr;
    return dlg.User();
}

void TUserVerw::Login(QWidget* owner)
{
    CurrentUser = ShowLoginDialog(owner, Users);
    // On cancel CurrentUser is null and LoginTime keeps its previous value.
    if (!CurrentUser)
        return;
    LoginTime = Now();
    try {
        // Only EInOutError is caught here; other exceptions leave Login.
        HashClearTextPassword(*CurrentUser);
    } catch (const EInOutError& e) {
        // The login stands; the password stays as it was until the next save.
        MessageDlg(QStringLiteral("Das Passwort konnte nicht in gesicherter Form gespeichert werden.\n%1").arg(e.Message()),
                   mtError, mbOK);
    }
}
