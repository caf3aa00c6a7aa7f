#pragma once
// The user administration: the list of users with creating, editing,
// deleting and locking. Works on the users in memory; the caller saves.
#include "UserVerwUserList.h"

#include <QDialog>

#include <memory>

class QListWidgetItem;
class TUser;
class TUsers;

// The user administration dialog, modal.
void ShowUserAdmin(QWidget* owner, TUsers& users);

namespace Ui {
class TUserVerwEditUsers;
}

class TUserVerwEditUsers : public TNoCancelDialog {
    Q_OBJECT
public:
    TUserVerwEditUsers(QWidget* owner, TUsers& users);
    ~TUserVerwEditUsers() override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_lbUsers_itemSelectionChanged();
    void on_lbUsers_itemDoubleClicked(QListWidgetItem* item);
    void on_pbNew_clicked();
    void on_pbEdit_clicked();
    void on_pbDelete_clicked();
    void on_pbLock_clicked();
    void on_pbClose_clicked();

private:
    void FillList(const QString& select);
    void ShowSelection();
    TUser* Selected() const;

    std::unique_ptr<Ui::TUserVerwEditUsers> ui;
    TUsers& m_users;
};
