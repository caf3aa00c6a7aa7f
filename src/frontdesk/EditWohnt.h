#pragma once
// The guest editor: the personal data of one guest row, with the customer's data
// to copy in and the mail button.
#include <QDialog>

class TDataSource;
class TTable;

namespace Ui {
class TdlgEditWohnt;
}

class TdlgEditWohnt : public QDialog {
    Q_OBJECT
public:
    TdlgEditWohnt(QWidget* owner, TTable* wohnt);
    ~TdlgEditWohnt() override;

    TDataSource* dsWohnt;
    TTable* tbKunde; // for the copy from the customer records

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pbKopieren_clicked();
    void on_pbMail_clicked();

private:
    void FormShow();
    Ui::TdlgEditWohnt* ui;
    TTable* m_wohnt;
    bool m_shown = false;
};

// Edits the guest table's current row, or the row being inserted; true when it was posted.
bool EditWohnt(QWidget* Owner, TTable* Wohnt);
