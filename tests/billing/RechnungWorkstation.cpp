// A second workstation for the invoice tests: opens the data directory given on the
// command line with the booking and invoice modules and works on booking 1 of customer 1.
//   rechnung_workstation DIR NUMMER...
// makes a single invoice and, after the line "go" on standard input, adds the standard
// services named to it one by one, as the service picker does. Prints READY, then ADDED n
// or SKIPPED n per service, then DONE and the invoice number.
//   rechnung_workstation DIR endabrechnung [halt]
// makes a final invoice as the editor does: reads what it would bill and prints READY;
// after "go" stores it (CREATED and its number, or REFUSED); after the next line saves it
// as the editor's OK does (SAVED). With halt it stops after the invoice row was posted,
// before its first position, prints HEADER and the number and waits there for good.
//   rechnung_workstation DIR sperren TABLE FIELD VALUE
// holds the row of TABLE whose FIELD is VALUE in edit (its record lock) and prints READY
// (NOTFOUND without such a row); the next line ends the edit.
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

namespace {

QString nummer(TTable* rechnung) { return rechnung->FieldByName(QStringLiteral("Nummer"))->AsString(); }

void waitForLine()
{
    std::string line;
    std::getline(std::cin, line);
}

void billServices(const QStringList& nummern)
{
    TTable* rechnung = DMRech->tbRechnung;
    rechnung->Insert();
    rechnung->FieldByName(QStringLiteral("Buch-Nr."))->SetAsInteger(1);
    rechnung->FieldByName(QStringLiteral("Knd-Nr."))->SetAsInteger(1);
    rechnung->Post();
    rechnung->Edit();
    DMRech->tbLstStd->First(); // the picker has read its list
    Reply(QStringLiteral("READY"));
    waitForLine();
    for (const QString& n : nummern)
        Reply((DMRech->AddStdLeistung(n.toInt()) ? QStringLiteral("ADDED %1") : QStringLiteral("SKIPPED %1")).arg(n));
    DMRech->SaveRechnung(DMBuchung->tbBuchung, false);
    Reply(QStringLiteral("DONE ") + nummer(rechnung));
}

void finalInvoice(bool halt)
{
    TTable* rechnung = DMRech->tbRechnung;
    rechnung->Insert();
    rechnung->FieldByName(QStringLiteral("Buch-Nr."))->SetAsInteger(1);
    rechnung->FieldByName(QStringLiteral("Knd-Nr."))->SetAsInteger(1);
    const TRechnungsQuellen sources = DMRech->UnbilledSources(0, 0, 0);
    if (halt)
        DMRech->tbRechDet->BeforeInsert = [rechnung](TDataSet*) {
            Reply(QStringLiteral("HEADER ") + nummer(rechnung));
            for (std::string line; std::getline(std::cin, line);) {
            }
            std::_Exit(3); // not reached while the test holds the line open
        };
    Reply(QStringLiteral("READY"));
    waitForLine();
    bool billed = false;
    if (!DMRech->CreateRechnung(0, sources, nullptr, &billed)) {
        Reply(QStringLiteral("REFUSED"));
        return;
    }
    Reply(QStringLiteral("CREATED ") + nummer(rechnung));
    waitForLine();
    DMRech->SaveRechnung(DMBuchung->tbBuchung, billed && DMBuchung->tbBuchung->Locate(QStringLiteral("Nummer"), 1));
    Reply(QStringLiteral("SAVED"));
}

void holdRow(const QString& tableName, const QString& field, const QString& value)
{
    TTable table;
    table.SetDatabaseName(QStringLiteral("dbHotel"));
    table.SetTableName(tableName);
    table.Open();
    if (!table.Locate(field, value.toInt())) {
        Reply(QStringLiteral("NOTFOUND"));
        return;
    }
    table.Edit();
    Reply(QStringLiteral("READY"));
    waitForLine();
    table.Cancel();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: rechnung_workstation DIR NUMMER... | DIR endabrechnung [halt]\n");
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
            rc = 1;
        } else if (args.at(2) == QLatin1String("sperren")) {
            holdRow(args.value(3), args.value(4), args.value(5));
        } else if (args.at(2) == QLatin1String("endabrechnung")) {
            finalInvoice(args.value(3) == QLatin1String("halt"));
        } else {
            billServices(args.mid(2));
        }
    } catch (const std::exception& e) {
        Reply(QStringLiteral("ERROR ") + ExceptionText(e));
        rc = 1;
    }
    delete DM;
    DM = nullptr;
    DoneConfigStatusModule();
    return rc;
}
