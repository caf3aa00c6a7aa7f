#pragma once
// The login dialog: login name and password, both typed in capitals.
#include <QDialog>

#include <memory>

class TUser;
class TUsers;

// The login dialog: the user who logged in, or null when cancelled.
TUser* ShowLoginDialog(QWidget* owner, TUsers& users);

namespace Ui {
class TUserVerwLoginDlg;
}

class TUserVerwLoginDlg : public QDialog {
    Q_OBJECT
public:
    TUserVerwLoginDlg(QWidget* owner, TUsers& users);
    ~TUserVerwLoginDlg() override;

    // The user who logged in; null until OK succeeded.
    TUser* User() const { return m_user; }

private slots:
    void on_pbOk_clicked();
    void on_pbCancel_clicked();

private:
    std::unique_ptr<Ui::TUserVerwLoginDlg> ui;
    TUsers& m_users;
    TUser* m_user = nullptr;
};
