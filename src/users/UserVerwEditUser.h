#pragma once
// The user editor: a user's data, a new password and his rights, one check
// box per right of the master list.
#include "UserVerwUserList.h"

#include <QDialog>

#include <functional>
#include <memory>

class TUser;
class TUserRights;
class TUsers;

namespace Ui {
class TUserVerwEditUserDlg;
}

// Shortest password the editor accepts.
constexpr int kMinPasswordLength = 4;

class TUserVerwEditUserDlg : public TNoCancelDialog {
    Q_OBJECT
public:
    TUserVerwEditUserDlg(QWidget* owner, TUsers& users, TUser& user, const TUserRights& masterRights);
    ~TUserVerwEditUserDlg() override;

    // True when a handler of the dialog failed; the dialog has then closed without OK.
    bool Failed() const { return m_failed; }
    // Stores the edited values into the user (after OK).
    void StoreInto(TUser& user) const;

private slots:
    void on_pbAllOn_clicked();
    void on_pbAllOff_clicked();
    void on_pbCopyRights_clicked();
    void on_pbOk_clicked();
    void on_pbCancel_clicked();

private:
    // Runs a handler; an exception closes the dialog as failed.
    void Guarded(const std::function<void()>& handler);
    void CheckAll(bool checked);

    std::unique_ptr<Ui::TUserVerwEditUserDlg> ui;
    TUsers& m_users;
    TUser& m_user;
    const TUserRights& m_master;
    bool m_isAdmin = false;
    bool m_failed = false;
};

// Edits the user modally: true when closed with OK and the values were
// stored; false, leaving the user unchanged, on cancel or any failure. The
// password fields start empty: left empty they keep the stored password.
bool EditUserDialog(QWidget* owner, TUsers& users, TUser& user, const TUserRights& masterRights);
