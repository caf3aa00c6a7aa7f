#pragma once
// Check-In of a booking's rooms and guests.
#include "CheckDialog.h"

namespace Ui {
class TdlgCheckIn;
}

class TdlgCheckIn : public TCheckDialog {
    Q_OBJECT
public:
    explicit TdlgCheckIn(QWidget* owner);
    ~TdlgCheckIn() override;

    bool UpdateCheckInFlags(bool guestLevel);

protected:
    void zimmerButton() override;
    void gastButton() override;
    bool updateFlags(bool guestLevel) override { return UpdateCheckInFlags(guestLevel); }
    bool zimmerOffen() const override;
    bool pruefeVorher() override;

private:
    Ui::TdlgCheckIn* ui;
};

// Checks in rooms and guests of the current booking of buchung, opened on room zimmerNr; true
// when closed with "Schließen".
bool ShowCheckIn(QWidget* owner, TTable* buchung, int zimmerNr);
