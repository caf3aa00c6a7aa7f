#pragma once
// The booked services of a period on two pages, standard and additional services, each
// with its own period, order and choice of service, with net amount, VAT rate, VAT and
// gross amount per row, printed as "Standardleistungsliste" or "Zusatzleistungsliste".
#include "ListeFenster.h"
#include "ReportJob.h"

#include <memory>

class TDataSource;
class TMwst;
class TQuery;
class TTable;

namespace Ui {
class TfrmLeistungsListe;
}

class TfrmLeistungsListe : public TfrmListe {
    Q_OBJECT
public:
    explicit TfrmLeistungsListe(QWidget* parent = nullptr);
    ~TfrmLeistungsListe() override;

    // The additional page's period; the standard page's is DatumVon/DatumBis.
    TDateTime DatumVonZus = 0;
    TDateTime DatumBisZus = 0;

    TQuery* tbLstStd;
    TDataSource* dsLstStd;
    TQuery* tbLstZus;
    TDataSource* dsLstZus;
    TTable* tbStdLeist;
    TTable* tbZusLeist;
    TTable* tbLeistTyp;
    ReportJob LLStd;
    ReportJob LLZus;
    // The rates the rows are computed with: the window's own, so that the shared object
    // keeps the date other windows set.
    std::unique_ptr<TMwst> MwstSaetze;

    void FilternStd();
    void FilternZus();

protected:
    void FormShow() override;

private:
    void alleStdClick();
    void auswahlZusClick();
    void suchen(bool standard);
    static void zeigeLeistung(QLineEdit* edit, TTable* table, bool aktiv);

    Ui::TfrmLeistungsListe* ui;
    bool m_offen = false;
};
