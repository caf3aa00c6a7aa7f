#pragma once
// The invoice overview: the invoices in a chosen order, narrowed by the filter dialog,
// with every invoice operation, the list print "Rechnungsliste" and the list's export.
#include "ReportJob.h"

#include <QHash>
#include <QPointer>
#include <QVariant>
#include <QString>
#include <QWidget>

#include <functional>

class TDataSet;
class TDataSource;
class TdlgRechFilter;
class TFormStorage;
class TTable;

namespace Ui {
class TfrmRechUebersicht;
}

class TfrmRechUebersicht : public QWidget {
    Q_OBJECT
public:
    explicit TfrmRechUebersicht(QWidget* owner);
    ~TfrmRechUebersicht() override;

    TTable* tbRechnung;
    TDataSource* dsRechnung;
    ReportJob LL;
    // Kept while the window lives, so that its criteria survive between uses.
    QPointer<TdlgRechFilter> FFilterDlg;

    void tbRechnungCalcFields(TDataSet* ds);
    void LLDefineVariables(ReportJob& job);
    void LLDefineFields(ReportJob& job, bool isDesignMode, int& percentage, bool& isLastRecord);

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private slots:
    void on_cbSortierung_currentIndexChanged(int index);
    void on_pbFilter_clicked();
    void on_pbAktualisieren_clicked();
    void on_pbNeu_clicked();
    void on_pbBearbeiten_clicked();
    void on_pbStornieren_clicked();
    void on_pbLoeschen_clicked();
    void on_pbDrucken_clicked();
    void on_pbListeDrucken_clicked();
    void on_pbExportieren_clicked();

private:
    void WMOpenFilter();
    void updateButtons();
    void refresh();
    // Runs an operation started from the list; an error is shown; the list is re-read.
    void operation(const std::function<void()>& work);
    // With the right and a row: the question, on "Ja" the operation on the row's number.
    void confirmed(const QString& question, const std::function<void(int nummer)>& work);
    bool darf() const;
    int nummer() const;

    Ui::TfrmRechUebersicht* ui;
    TFormStorage* FormStorage;
    bool m_filling = false;
    bool m_shown = false;
    QHash<int, QVariant> m_kundenNamen; // "Knd-Nr." -> the customer's "Name"
};
