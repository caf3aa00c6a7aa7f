#pragma once
// The workstations that have the database open, each user name once.
#include <QDialog>

namespace Ui {
class TDlgDBActiveUsers;
}

class TDlgDBActiveUsers : public QDialog {
    Q_OBJECT
public:
    // Reads the list of the data module's database; its errors reach the caller.
    explicit TDlgDBActiveUsers(QWidget* owner);
    ~TDlgDBActiveUsers() override;

private:
    Ui::TDlgDBActiveUsers* ui;
};
