#include "TelGebLink.h"

const QString STelGebNichtAktiv = QStringLiteral(
    "Das Telefon-Begleitprogramm läuft nicht. Der Befehl wurde nicht an die Telefonanlage übermittelt.");

namespace {

// No companion program is reachable: every command fails, nothing is imported.
class TTelGebOhnePartner : public TTelGebLink {
public:
    bool CheckIn(int, const QString&, int) override { return fail(); }
    bool CheckOut(int) override { return fail(); }
    int GetVantrioDefaults() override { return 0; }
    bool ImportGebuehren() override { return fail(); }
    void ExportBelegung() override { }
    QString LastError() const override { return m_error; }
    bool Log(const QString&) override { return false; }

private:
    // Stores STelGebNichtAktiv so that LastError can explain the false that each failing command
    // returns.
    bool fail()
    {
        m_error = STelGebNichtAktiv;
        return false;
    }
    QString m_error;
};

// Not owned here; it stays set until the owner passes null to SetTelGebLink.
TTelGebLink* g_link = nullptr;

} // namespace

TTelGebLink* TelGeb()
{
    static TTelGebOhnePartner standIn;
    return g_link ? g_link : &standIn;
}

void SetTelGebLink(TTelGebLink* link)
{
    g_link = link;
}

TEditVantrioFlags& EditVantrioFlagsFunction()
{
    static TEditVantrioFlags function;
    return function;
}
