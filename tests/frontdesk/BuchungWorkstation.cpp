// A second workstation for the front-desk tests: opens the data directory given on the
// command line with the booking module and, for each line "move BUCHNR KNDNR ALT NEU" on
// standard input, moves that occupancy to room NEU for its own period, as the planning
// board's "Umbuchen auf anderes Zimmer" does.
//   buchung_workstation DIR
// Prints READY, then per command MOVED, or REFUSED and the message shown (may be empty).
#include "ConfigStatus.h"
#include "DBTables.h"
#include "DMBuchungen.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "SecondProcess.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

using testing_support::Reply;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: buchung_workstation DIR\n");
        return 2;
    }
    QString shown;
    SetMessageHandler([&shown](const MessageRequest& r) {
        shown = r.text;
        return static_cast<int>(mrCancel);
    });
    InitConfigStatusModule();
    CfgStatus->DatabaseDir = args.at(1);
    TDM::DataModuleFactories() = {{QStringLiteral("DMBuchung"), CreateDMBuchung, true}};
    int rc = 0;
    DM = new TDM(nullptr);
    try {
        if (!DM->OpenDatabase()) {
            Reply(QStringLiteral("ERROR ") + DM->OpenErrorText);
            throw EAbort(QString());
        }
        Reply(QStringLiteral("READY"));
        std::string line;
        while (std::getline(std::cin, line)) {
            const QStringList w = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (w.value(0) != QLatin1String("move") || w.size() != 5)
                break;
            const int buchNr = w[1].toInt(), kndNr = w[2].toInt(), alt = w[3].toInt(), neu = w[4].toInt();
            TTable* belegung = DMBuchung->tbBelegung;
            DMBuchung->tbBuchung->Refresh();
            DMBuchung->tbBuchung->Locate(QStringLiteral("Nummer"), buchNr);
            belegung->Refresh();
            if (!belegung->Locate(QStringLiteral("Buch-Nr.;Knd-Nr.;Zimmer-Nr."), QVariantList{buchNr, kndNr, alt})) {
                Reply(QStringLiteral("REFUSED no such occupancy"));
                continue;
            }
            shown.clear();
            const bool moved = DMBuchung->MoveBelegung(buchNr, kndNr, alt, neu,
                                                       belegung->FieldByName(QStringLiteral("Belegt von"))->AsDateTime(),
                                                       belegung->FieldByName(QStringLiteral("Belegt bis"))->AsDateTime());
            Reply(moved ? QStringLiteral("MOVED") : QStringLiteral("REFUSED ") + shown.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        }
    } catch (const EAbort&) {
        rc = 1;
    } catch (const std::exception& e) {
        Reply(QStringLiteral("ERROR ") + ExceptionText(e));
        rc = 1;
    }
    delete DM;
    DM = nullptr;
    DoneConfigStatusModule();
    return rc;
}
