/*
 * A test double for the telephone link that is registered with SetTelGebLink while the object
 * exists and cleared in its destructor. CheckIn, CheckOut and ImportGebuehren append a line to
 * Calls and return the answer given to the constructor; ExportBelegung is recorded too. Log
 * collects lines in Logged and always returns true.
 */
#pragma once
// A telephone link that records what it was told and answers as set; installed for
// the lifetime of the object.
#include "TelGebLink.h"

#include <QStringList>

class TelGebSpy : public TTelGebLink {
public:
    // By default every call succeeds and GetVantrioDefaults returns 3.
    explicit TelGebSpy(bool answer = true, int defaults = 3) : m_answer(answer), m_defaults(defaults)
    {
        SetTelGebLink(this);
    }
    ~TelGebSpy() override { SetTelGebLink(nullptr); }
    bool CheckIn(int zimmerNr, const QString& name, int flags) override
    {
        Calls << QString("in %1 %2 %3").arg(zimmerNr).arg(name).arg(flags);
        return result();
    }
    bool CheckOut(int zimmerNr) override
    {
        Calls << QString("out %1").arg(zimmerNr);
        return result();
    }
    int GetVantrioDefaults() override { return m_defaults; }
    bool ImportGebuehren() override
    {
        Calls << "import";
        return result();
    }
    void ExportBelegung() override { Calls << "export"; }
    // An error text exists only when the spy was built to fail, matching the false that the calls
    // return.
    QString LastError() const override { return m_answer ? QString() : QStringLiteral("Keine Antwort."); }
    bool Log(const QString& line) override
    {
        Logged << line;
        return true;
    }

    // Entries read like "in 101 Albers 3" or "out 101", in call order.
    QStringList Calls;
    QStringList Logged;

private:
    bool result() const { return m_answer; }
    bool m_answer;
    int m_defaults;
};
