#pragma once
// What the front desk asks of the telephone link: announce and withdraw a room,
// the default device switches, the call-charge import and the point-of-sale export.
// The link itself lives with the telephone data module, which installs it here;
// until it does, the stand-in below answers that the companion is not running.
#include <QString>
#include <functional>

class QWidget;

class TTelGebLink {
public:
    virtual ~TTelGebLink() = default;
    // Announces the room under the customer's name with the device flags (1 telephone, 2 internet).
    virtual bool CheckIn(int zimmerNr, const QString& name, int flags) = 0;
    // Withdraws the room.
    virtual bool CheckOut(int zimmerNr) = 0;
    // Device flags for a check-in in the device mode.
    virtual int GetVantrioDefaults() = 0;
    // Books the waiting call records as services; false when nothing could be imported.
    virtual bool ImportGebuehren() = 0;
    // Hands the occupancies to the point-of-sale exchange (dormant while that is off).
    virtual void ExportBelegung() = 0;
    // Why the last command failed, in German; empty after a success.
    virtual QString LastError() const = 0;
    // Appends a line to the telephone log; false when it could not be written.
    virtual bool Log(const QString& line) = 0;
};

// The text of a command that found no companion program.
extern const QString STelGebNichtAktiv;

// The link the front desk talks to: the installed one, else the stand-in.
TTelGebLink* TelGeb();
// Installs the telephone data module's link (null: back to the stand-in); not owned.
void SetTelGebLink(TTelGebLink* link);

// The device dialog of the telephone link for a room (telephone and internet): true with the new
// flags only when the telephone system confirmed them. Installed by the program; empty where no
// dialog exists (tools, tests of the front desk alone).
using TEditVantrioFlags = std::function<bool(QWidget* owner, int zimmerNr, int& flags)>;
TEditVantrioFlags& EditVantrioFlagsFunction();
