#pragma once
// The settings of the printed occupancy plan: printer, period and page margins. Printer
// and margins are kept per user.
#include "PlanDruck.h"

#include <QDialog>
#include <memory>

namespace Ui { class TDlgPlandruck; }

class TDlgPlandruck : public QDialog {
    Q_OBJECT
public:
    explicit TDlgPlandruck(QWidget* owner);
    ~TDlgPlandruck() override;

    void SetSettings(const TPlanPrintSettings& settings);
    TPlanPrintSettings Settings() const { return m_settings; }

private slots:
    void on_rb7_clicked();
    void on_rb14_clicked();
    void on_rb31_clicked();
    void on_rbFrei_clicked();
    void on_pbStandard_clicked();
    void on_pbSetup_clicked();
    void on_pbDrucken_clicked();

private:
    void preset(int days);
    void showMargins(const TPlanPrintSettings& margins);

    std::unique_ptr<Ui::TDlgPlandruck> ui;
    TPlanPrintSettings m_settings;
    QString m_regPath;
};

// The registry key of the plan print below the current user's settings; built at each
// use, since the settings key is another unit's constant and may not be made yet at start.
QString PlanPrintKey();

// Shows the dialog for settings; on "Drucken" the edited settings are written back and
// true returned, else settings stay as they were.
bool ShowPlanPrintDialog(QWidget* owner, TPlanPrintSettings& settings);
// The default margins: top 15, bottom 15, left 25, right 15 mm.
void InitPlanPrintMargins(TPlanPrintSettings& settings);
// The margins kept for the user, each falling back to its default when missing or not
// an integer; the kept printer name ("" none).
TPlanPrintSettings LoadPlanPrintMargins(QString* printer);
