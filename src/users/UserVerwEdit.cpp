/*
 * Runs the user administration directly on a TUsers held by reference, so each create, edit,
 * delete and lock changes that collection at once and the caller saves afterwards. List lines map
 * to users by index. Each change to the collection is therefore followed by FillList, which
 * rebuilds the lines, reselects a login by name and then calls ShowSelection to update the labels
 * and buttons. Editing itself is left to EditUserDialog.
 */
#include "UserVerwEdit.h"

#include "ui_UserVerwEdit.h"

#include "CapitalsValidator.h"
#include "Dialogs.h"
#include "UserVerw.h"
#include "UserVerwEditUser.h"
#include "UserVerwUserList.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>

namespace {
const QString kAdmin = QStringLiteral("ADMIN");
} // namespace

TUserVerwEditUsers::TUserVerwEditUsers(QWidget* owner, TUsers& users)
    : TNoCancelDialog(owner), ui(std::make_unique<Ui::TUserVerwEditUsers>()), m_users(users)
{
    ui->setupUi(this);
    ui->lbUsers->setItemDelegate(new TUserListDelegate(ui->lbUsers));
    FillList({});
}

TUserVerwEditUsers::~TUserVerwEditUsers() = default;

void TUserVerwEditUsers::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const TUser* selected = Selected();
    // Rebuilds the list on every show and keeps the selected login. On the first show nothing is
    // selected yet, so this is FillList with an empty name.
    FillList(selected ? selected->User : QString());
}

TUser* TUserVerwEditUsers::Selected() const
{
    return SelectedUser(ui->lbUsers, m_users);
}

void TUserVerwEditUsers::FillList(const QString& select)
{
    FillUserList(ui->lbUsers, m_users, select);
    ShowSelection();
}

void TUserVerwEditUsers::ShowSelection()
{
    const TUser* user = Selected();
    ShowUserFields(user, ui->txtName, ui->txtVorname, ui->txtBemerkung);
    // ADMIN may be edited but never deleted or locked; Edit only needs a selection.
    const bool changeable = user && user->User != kAdmin;
    ui->pbEdit->setEnabled(user != nullptr);
    ui->pbDelete->setEnabled(changeable);
    ui->pbLock->setEnabled(changeable);
    if (user) {
        // The button names the action. A locked user gets Entsperren with the open padlock, and an
        // unlocked one gets Sperren with the closed one.
        ui->pbLock->setText(user->Locked ? QStringLiteral("Entsperren") : QStringLiteral("Sperren"));
        ui->pbLock->setIcon(QIcon(UserLockImage(!user->Locked)));
    }
}

void TUserVerwEditUsers::on_lbUsers_itemSelectionChanged()
{
    ShowSelection();
}

void TUserVerwEditUsers::on_lbUsers_itemDoubleClicked(QListWidgetItem*)
{
    if (ui->pbEdit->isEnabled())
        on_pbEdit_clicked();
}

void TUserVerwEditUsers::on_pbNew_clicked()
{
    QInputDialog box(this);
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(QStringLiteral("Neuer Benutzer"));
    box.setLabelText(QStringLiteral("Benutzername"));
    box.setOkButtonText(QStringLiteral("OK"));
    box.setCancelButtonText(QStringLiteral("Abbrechen"));
    box.setTextValue(QString());
    // The login edit only produces capitals, so a login name is kept in capitals.
    if (auto* edit = box.findChild<QLineEdit*>())
        AttachUserTextValidator(edit, true);
    if (box.exec() != QDialog::Accepted || box.textValue().isEmpty())
        return;

    // The name is put into capitals and cut to kMaxUserLogin before AddUser, so the duplicate
    // check and the stored login both use this form.
    const QString login = ToCapitals(box.textValue()).left(kMaxUserLogin);
    auto user = std::make_unique<TUser>();
    user->User = login;
    if (!m_users.AddUser(user)) {
        MessageDlg(QStringLiteral("Benutzer existiert bereits!"), mtError, mbOK);
        return;
    }
    TUser* added = m_users.FindUser(login);
    // The user is added before editing, so the editor works on the stored object. If the editor is
    // cancelled or fails, the new login is deleted again, so only users that were completed in the
    // editor remain.
    if (EditUserDialog(this, m_users, *added, m_users.Rights))
        FillList(login);
    else
        m_users.DeleteUser(login);
}

void TUserVerwEditUsers::on_pbEdit_clicked()
{
    TUser* user = Selected();
    if (!user)
        return;
    // Read before editing so that the rebuilt list can select the line again under this name.
    const QString login = user->User;
    if (EditUserDialog(this, m_users, *user, m_users.Rights))
        FillList(login);
}

void TUserVerwEditUsers::on_pbDelete_clicked()
{
    TUser* user = Selected();
    if (!user || user->User == kAdmin)
        return;
    if (MessageDlg(QStringLiteral("Eintrag löschen ?"), mtConfirmation, mbYesNo, 0, mbNo) != mrYes)
        return;
    m_users.DeleteUser(user->User);
    // After a deletion no line is selected, so the labels are cleared and Edit, Delete and Lock
    // are disabled.
    FillList({});
}

void TUserVerwEditUsers::on_pbLock_clicked()
{
    TUser* user = Selected();
    if (!user || user->User == kAdmin)
        return;
    user->Locked = !user->Locked;
    // Only the selected line is updated, not rebuilt, which keeps the selection. The viewport
    // repaint makes the delegate draw the new lock image.
    const QList<QListWidgetItem*> lines = ui->lbUsers->selectedItems();
    if (!lines.isEmpty())
        UpdateUserLine(lines.first(), *user);
    ui->lbUsers->viewport()->update();
    ShowSelection();
}

void TUserVerwEditUsers::on_pbClose_clicked()
{
    // The changes are already in the users, so closing always accepts, and ShowUserAdmin ignores
    // the result.
    accept();
}

void ShowUserAdmin(QWidget* owner, TUsers& users)
{
    TUserVerwEditUsers dlg(owner, users);
    dlg.exec();
}
