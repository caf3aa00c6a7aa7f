#pragma once
// Which customers the address export hands on, and the customer table it
// exports from. No widgets.
#include "DateTime.h"

#include <QString>

class TDataSet;
class TTable;

struct TKundenExportFilter {
    int NrVon = 0, NrBis = 0;
    QString NameVon, NameBis;
    QString PlzVon, PlzBis;
    int BuchVon = 0, BuchBis = 0;
    TDateTime LetzteVon = 0, LetzteBis = 0;
    TDateTime GebVon = 0, GebBis = 0;
    bool NurSerienbrief = true;
    bool NurEMail = false;

    // All active conditions hold for the current row; a "von" without its "bis" filters nothing.
    bool Accepts(const TDataSet* kunde) const;
};

// True when the birthday's day and month fall into [von, bis] in one of its years;
// 29 February counts as 1 March in a common year.
bool IsGeburtstagImBereich(TDateTime geb, TDateTime von, TDateTime bis);

// The export's fields of "KUNDE.DB" in their export order, the salutation text
// looked up in anrede. Passport and credit-card numbers start hidden, so that
// they are exported only when chosen.
void DefineKundenExportFields(TTable* kunde, TTable* anrede);
