#pragma once
// The occupancy list: the occupancies that touch a period, filtered by status and rooms,
// in a chosen order, printed as "Belegungsliste" and exported as delimited text.
#include "ListeFenster.h"
#include "ReportJob.h"

class TDataSource;
class TQuery;

namespace Ui {
class TfrmBelegListe;
}

class TfrmBelegListe : public TfrmListe {
    Q_OBJECT
public:
    explicit TfrmBelegListe(QWidget* parent = nullptr);
    ~TfrmBelegListe() override;

    TQuery* tbBelegung;
    TDataSource* dsBelegung;
    ReportJob LL;

    // Reads the rows again by period, status, rooms and sort order; the first row is current.
    void Filtern();

protected:
    void FormShow() override;

private:
    void lesen();
    void drucken();
    void exportieren();

    Ui::TfrmBelegListe* ui;
    bool m_offen = false;
    bool m_sortGewaehlt = false;
};
