#pragma once
// The guest list: the guests whose occupancy touches a period, printed as "Gästeliste".
#include "ListeFenster.h"
#include "ReportJob.h"

class TDataSource;
class TQuery;

namespace Ui {
class TfrmGaesteListe;
}

class TfrmGaesteListe : public TfrmListe {
    Q_OBJECT
public:
    explicit TfrmGaesteListe(QWidget* parent = nullptr);
    ~TfrmGaesteListe() override;

    TQuery* tbWohnt;
    TDataSource* dsWohnt;
    ReportJob LL;

    void Filtern();

protected:
    void FormShow() override;

private:
    Ui::TfrmGaesteListe* ui;
    bool m_offen = false;
};
