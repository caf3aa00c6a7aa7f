#pragma once
// The criteria of the invoice list: number and date ranges, payment type and unpaid
// invoices only. Values read from a left edit stay, even when the dialog is cancelled.
#include "DMRechnung.h"

#include <QDialog>

class QLineEdit;

namespace Ui {
class TdlgRechFilter;
}

class TdlgRechFilter : public QDialog {
    Q_OBJECT
public:
    explicit TdlgRechFilter(QWidget* owner);
    ~TdlgRechFilter() override;

    const TRechFilter& Filter() const { return m_filter; }

    // Reads every control into the criteria; the edit whose text is no number or date
    // (null when all were read). Criteria read before it stay. Leaving one of the four
    // edits runs it, with the error shown and the focus put back.
    QLineEdit* ReadControls();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_pbOk_clicked();
    void on_btnDatumVon_clicked();
    void on_btnDatumBis_clicked();

private:
    // ReadControls with the error shown and the focus put back; false on an error.
    bool readOrComplain();
    void selectDate(QLineEdit* edit, const QString& caption);

    Ui::TdlgRechFilter* ui;
    TRechFilter m_filter;
    bool m_complaining = false;
};
