#pragma once
// The user chooser, and the user list display it shares with the user
// administration: one line per user, a lock image for a locked user, "ADMIN"
// in red, and beside the list the selected user's name, first name and remark.
#include <QDialog>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class TUser;
class TUsers;

namespace Ui {
class TUserVerwListDlg;
}

// The closed padlock (locked) or the open one (unlocked), 16 x 16 pixels.
QPixmap UserLockImage(bool locked);

// Fills the list with one line per user in list order; the line's data carry
// the lock image (decoration) and the red of "ADMIN" (foreground). The user
// named keepSelected is selected again when he is still there.
void FillUserList(QListWidget* list, const TUsers& users, const QString& keepSelected = {});
// Updates one line after its user's locked flag changed.
void UpdateUserLine(QListWidgetItem* item, const TUser& user);
// The user of the list's current line, or null.
TUser* SelectedUser(const QListWidget* list, const TUsers& users);
// Shows the user's fields in the three labels, or clears them for null.
void ShowUserFields(const TUser* user, QLabel* name, QLabel* vorname, QLabel* bemerkung);

// Gives a line edit of a user dialog the validator of the user files' texts
// (capitals for login names and passwords); a refused character is reported
// in a German message once the edit has finished handling the key.
void AttachUserTextValidator(QLineEdit* edit, bool capitals);

// A user dialog with no cancel button: Escape leaves it open (it closes
// through its own buttons or the window's close button only).
class TNoCancelDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Draws a user line: cleared, lock image at the left edge, the name 20 pixels
// from the left and 2 below the top.
class TUserListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TUserVerwListDlg : public TNoCancelDialog {
    Q_OBJECT
public:
    TUserVerwListDlg(QWidget* owner, TUsers& users);
    ~TUserVerwListDlg() override;

    // The user taken with "Übernehmen"; null until then.
    TUser* User() const { return m_user; }

private slots:
    void on_lbUsers_itemSelectionChanged();
    void on_lbUsers_itemDoubleClicked(QListWidgetItem* item);
    void on_pbOk_clicked();
    void on_pbCancel_clicked();

private:
    std::unique_ptr<Ui::TUserVerwListDlg> ui;
    TUsers& m_users;
    TUser* m_user = nullptr;
};

// The chooser, modal and owned by the main window: the user taken, or null when cancelled.
TUser* SelectUser(TUsers& users);
