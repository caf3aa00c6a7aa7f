#pragma once
// The editor of one additional service ("Zusleist.db").
#include "StammEdit.h"

class TTable;

namespace Ui {
class TdlgEditZusLeist;
}

class TdlgEditZusLeist : public TdlgStammEdit {
    Q_OBJECT
public:
    TdlgEditZusLeist(QWidget* owner, TTable* table);
    ~TdlgEditZusLeist() override;

    Ui::TdlgEditZusLeist* ui;

    void NewRecord() override;

protected:
    bool CheckOk() override;
};

// Shows the additional-service editor on the current row, or the row being
// inserted, of table; true when the row was posted.
bool EditZusLeist(QWidget* Owner, TTable* ServiceTable);
