// A second workstation for the invoice tests: opens the data directory given on the
// command line with the booking and invoice modules, makes a single invoice for booking 1
// of customer 1 and, after the line "go" on standard input, adds the standard services
// named on the command line to it one by one, as the service picker does.
//   rechnung_workstation DIR NUMMER...
// Prints READY, then ADDED n or SKIPPED n per service, then DONE and the invoice number.
#include "ConfigStatus.h"
#include "DBTables.h"
#include "DMBuchungen.h"
#include "DMRechnung.h"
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
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: rechnung_workstation DIR NUMMER...\n");
        return 2;
    }
    SetMessageHandler([](const MessageRequest& r) {
        std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        return static_cast<int>(mrOk);
    });
    InitConfigStatusModule();
    CfgStatus->DatabaseDir = args.at(1);
    TDM::DataModuleFactories() = {{QStringLiteral("DMBuchung"), CreateDMBuchung, true},
                                  {QStringLiteral("DMRech"), CreateDMRech, true}};
    int rc = 0;
    DM = new TDM(nullptr);
    try {
        if (!DM->OpenDatabase()) {
            Reply(QStringLiteral("ERROR ") + DM->OpenErrorText);
            throw EAbort(QString());
        }
        TTable* rechnung = DMRech->tbRechnung;
        rechnung->Insert();
        rechnung->FieldByName(QStringLiteral("Buch-Nr."))->SetAsInteger(1);
        rechnung->FieldByName(QStringLiteral("Knd-Nr."))->SetAsInteger(1);
        rechnung->Post();
        rechnung->Edit();
        DMRech->tbLstStd->First(); // the picker has read its list
        Reply(QStringLiteral("READY"));
        std::string line;
        std::getline(std::cin, line);
        for (int i = 2; i < args.size(); ++i) {
            const int nummer = args.at(i).toInt();
            Reply((DMRech->AddStdLeistung(nummer) ? QStringLiteral("ADDED %1") : QStringLiteral("SKIPPED %1")).arg(nummer));
        }
        DMRech->SaveRechnung(DMBuchung->tbBuchung, false);
        Reply(QStringLiteral("DONE %1").arg(rechnung->FieldByName(QStringLiteral("Nummer"))->AsInteger()));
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
