#pragma once
// The editor of one standard service ("Stdleist.DB").
#include "StammEdit.h"

class TTable;

namespace Ui {
class TdlgEditStdLeist;
}

class TdlgEditStdLeist : public TdlgStammEdit {
    Q_OBJECT
public:
    TdlgEditStdLeist(QWidget* owner, TTable* table);
    ~TdlgEditStdLeist() override;

    Ui::TdlgEditStdLeist* ui;

    void NewRecord() override;
    // "Pro Person" counts only for a service booked automatically with the room.
    void BeforePost() override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_cbAutomatisch_clicked();

private:
    void UpdateProPerson();
};

// Shows the standard-service editor on the current row, or the row being
// inserted, of table; true when the row was posted.
bool EditStdLeist(QWidget* Owner, TTable* ServiceTable);
