/*
 * Edits one user in a modal dialog. The constructor fills the fields and adds one checkable line
 * per master right, in master order, with the right's ID in the item data. OK only checks the
 * password fields and closes. EditUserDialog then calls StoreInto, which builds the new rights
 * first and only then writes to the user. Handlers run inside Guarded, so a std::exception closes
 * the dialog as failed and the user is not stored. For ADMIN, every right shows as checked, the
 * rights controls are disabled, and the stored rights are left alone.
 */
#include "UserVerwEditUser.h"

#include "ui_UserVerwEditUser.h"

#include "Dialogs.h"
#include "Exceptions.h"
#include "UserVerw.h"
#include "UserVerwUserList.h"

#include <QListWidget>

namespace {
const QString kAdmin = QStringLiteral("ADMIN");
constexpr int kRightIdRole = Qt::UserRole;

// Builds a separate copy through AddRight, so StoreInto can change rights without touching the
// user until nothing can fail any more.
void copyRights(const TUserRights& from, TUserRights& to)
{
    for (const auto& right : from)
        AddRight(to, right->ID, right->Description, right->Allowed);
}
} // namespace

TUserVerwEditUserDlg::TUserVerwEditUserDlg(QWidget* owner, TUsers& users, TUser& user, const TUserRights& masterRights)
    : TNoCancelDialog(owner), ui(std::make_unique<Ui::TUserVerwEditUserDlg>()), m_users(users), m_user(user),
      m_master(masterRights), m_isAdmin(user.User == kAdmin)
{
    ui->setupUi(this);
    for (QLineEdit* edit : {ui->edPassword1, ui->edPassword2}) {
        AttachUserTextValidator(edit, true);
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    }
    for (QLineEdit* edit : {ui->edName, ui->edVorname, ui->edBemerkung})
        AttachUserTextValidator(edit, false);

    ui->edUser->setText(user.User);
    // The hint is shown only when a password is stored, because only then do empty fields keep it.
    ui->lbPasswordHint->setVisible(user.HasPassword());
    // The stored password is a hash: the fields start empty and stay empty to keep it.
    ui->edName->setText(user.Name);
    ui->edVorname->setText(user.Vorname);
    ui->edBemerkung->setText(user.Bemerkung);

    for (const auto& right : masterRights) {
        auto* item = new QListWidgetItem(right->Description, ui->lbRights);
        item->setData(kRightIdRole, right->ID);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // ADMIN shows every right as checked, whatever his stored rights say.
        const bool allowed = m_isAdmin || IsRightAllowed(user.Rights, right->ID);
        item->setCheckState(allowed ? Qt::Checked : Qt::Unchecked);
    }
    if (m_isAdmin) {
        ui->lbRights->setEnabled(false);
        ui->pbAllOn->setEnabled(false);
        ui->pbAllOff->setEnabled(false);
        ui->pbCopyRights->setEnabled(false);
    }
    ui->edPassword1->setFocus();
}

TUserVerwEditUserDlg::~TUserVerwEditUserDlg() = default;

// Only std::exception and its subclasses are caught. The failure flag is set before reject so that
// EditUserDialog, which reads Failed after exec, skips StoreInto.
void TUserVerwEditUserDlg::Guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception&) {
        m_failed = true;
        reject();
    }
}

void TUserVerwEditUserDlg::CheckAll(bool checked)
{
    for (int i = 0; i < ui->lbRights->count(); ++i)
        ui->lbRights->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TUserVerwEditUserDlg::on_pbAllOn_clicked()
{
    CheckAll(true);
}

void TUserVerwEditUserDlg::on_pbAllOff_clicked()
{
    CheckAll(false);
}

void TUserVerwEditUserDlg::on_pbCopyRights_clicked()
{
    Guarded([this] {
        const TUser* source = SelectUser(m_users);
        if (!source)
            return;
        if (MessageDlg(QStringLiteral("Alle Rechte von Benutzer %1 übernehmen ?").arg(source->User), mtConfirmation, mbYesNo, 0, mbNo) != mrYes)
            return;
        for (int i = 0; i < ui->lbRights->count(); ++i) {
            QListWidgetItem* item = ui->lbRights->item(i);
            // Lines are matched to the source user's rights by the ID stored in kRightIdRole, not
            // by the description text.
            const bool allowed = IsRightAllowed(source->Rights, item->data(kRightIdRole).toString());
            item->setCheckState(allowed ? Qt::Checked : Qt::Unchecked);
        }
    });
}

void TUserVerwEditUserDlg::on_pbOk_clicked()
{
    Guarded([this] {
        const QString first = ui->edPassword1->text();
        const QString second = ui->edPassword2->text();
        // Both fields left empty keep the stored password; a user without one must get one.
        const bool keep = first.isEmpty() && second.isEmpty() && m_user.HasPassword();
        // For example, "ABC" twice is refused because 3 is below 4, and "ABCD" twice is accepted.
        // Two empty fields pass only for a user who already has a password.
        if (keep || (first.size() >= kMinPasswordLength && first == second)) {
            accept();
            return;
        }
        MessageDlg(QStringLiteral("Das Passwort muß mindestens %1 Zeichen lang sein und nochmals im Feld \"Bestätigung\" eingetragen werden.")
                       .arg(kMinPasswordLength),
                   mtInformation, mbOK);
        ui->edPassword1->setFocus();
    });
}

void TUserVerwEditUserDlg::on_pbCancel_clicked()
{
    reject();
}

void TUserVerwEditUserDlg::StoreInto(TUser& user) const
{
    // Everything that can fail is done before the user is touched.
    TUserRights rights;
    copyRights(user.Rights, rights);
    if (!m_isAdmin) {
        // List rows match master indices because the constructor added one line per master right
        // in order. Each master right is replaced with the checkbox state and an empty
        // description. Rights in the user's copy that are not in the master list are kept.
        for (int i = 0; i < m_master.Count(); ++i) {
            const QString id = m_master.Items(i)->ID;
            const QListWidgetItem* item = ui->lbRights->item(i);
            // Thrown while only the local copy has changed, so EditUserDialog returns false and
            // the user stays as he was.
            if (!item)
                throw ERangeError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(i));
            RemoveRight(rights, id);
            AddRight(rights, id, QString(), item->checkState() == Qt::Checked);
        }
    }
    // An empty field keeps the stored password, and a longer entry is cut to kMaxUserPassword.
    const QString password = ui->edPassword1->text().left(kMaxUserPassword);

    if (!password.isEmpty())
        user.SetPassword(password);
    user.User = ui->edUser->text();
    user.Name = ui->edName->text().left(kMaxUserName);
    user.Vorname = ui->edVorname->text().left(kMaxUserVorname);
    user.Bemerkung = ui->edBemerkung->text().left(kMaxUserBemerkung);
    if (!m_isAdmin)
        user.Rights = std::move(rights);
}

bool EditUserDialog(QWidget* owner, TUsers& users, TUser& user, const TUserRights& masterRights)
{
    try {
        TUserVerwEditUserDlg dlg(owner, users, user, masterRights);
        // A failed handler has already rejected the dialog; Failed is also checked so a failure
        // never leads to storing.
        if (dlg.exec() != QDialog::Accepted || dlg.Failed())
            return false;
        dlg.StoreInto(user);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
