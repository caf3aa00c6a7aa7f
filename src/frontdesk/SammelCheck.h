#pragma once
// Group check-in and check-out of the occupancies collected on the planning board:
// the list of rooms and one button that checks them all in or out.
#include "SammelCheckDaten.h"

#include <QDialog>

class TFormStorage;

namespace Ui {
class TdlgSammelCheck;
}

class TdlgSammelCheck : public QDialog {
    Q_OBJECT
public:
    TdlgSammelCheck(QWidget* owner, TSammelModus modus);
    ~TdlgSammelCheck() override;

    // Fills the list, one row per occupancy in the order given.
    void SetItems(const QList<TBelegungsKey>& items);

private:
    void ausfuehren();

    Ui::TdlgSammelCheck* ui;
    TSammelModus m_modus;
    QList<TBelegungsKey> m_items;
    TFormStorage* FormStorage;
};

class TdlgSammelCheckIn : public TdlgSammelCheck {
    Q_OBJECT
public:
    explicit TdlgSammelCheckIn(QWidget* owner) : TdlgSammelCheck(owner, TSammelModus::CheckIn) {}
};

class TdlgSammelCheckOut : public TdlgSammelCheck {
    Q_OBJECT
public:
    explicit TdlgSammelCheckOut(QWidget* owner) : TdlgSammelCheck(owner, TSammelModus::CheckOut) {}
};

// Shows the group dialog on the occupancies; true when its button was pressed. Needs the
// right of the single check-in (check-out). The point-of-sale export follows in every case.
bool ShowGroupCheckIn(QWidget* owner, const QList<TBelegungsKey>& items);
bool ShowGroupCheckOut(QWidget* owner, const QList<TBelegungsKey>& items);
