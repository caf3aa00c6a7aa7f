#pragma once
// Check-Out of a booking's rooms and guests.
#include "CheckDialog.h"

namespace Ui {
class TdlgCheckOut;
}

class TdlgCheckOut : public TCheckDialog {
    Q_OBJECT
public:
    explicit TdlgCheckOut(QWidget* owner);
    ~TdlgCheckOut() override;

    bool UpdateCheckOutFlags(bool guestLevel);

protected:
    void zimmerButton() override;
    void gastButton() override;
    bool updateFlags(bool guestLevel) override { return UpdateCheckOutFlags(guestLevel); }
    bool zimmerOffen() const override;
    void gastVorPost(TDataSet* wohnt) override;

private:
    Ui::TdlgCheckOut* ui;
};

// Checks out rooms and guests of the current booking of buchung, opened on room zimmerNr; true
// when closed with "Schließen".
bool ShowCheckOut(QWidget* owner, TTable* buchung, int zimmerNr);
