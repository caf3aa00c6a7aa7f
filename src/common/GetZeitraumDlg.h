#pragma once
// The period dialog: start and end of a period, each typed or picked, the end
// never before the start.
#include "DateTime.h"

#include <QDialog>
#include <QString>

class QLineEdit;

namespace Ui {
class TdlgGetZeitraum;
}

class TdlgGetZeitraum : public QDialog {
    Q_OBJECT
public:
    TdlgGetZeitraum(QWidget* owner, TDateTime dateFrom, TDateTime dateTo, bool withTime);
    ~TdlgGetZeitraum() override;

    Ui::TdlgGetZeitraum* ui;
    TDateTime DateFrom;
    TDateTime DateTo;
    const bool WithTime;
    // "ddddd t" with times, "ddddd" without.
    const QString DisplayFormat;

    // Reads both edits (start first); false after a text that is no date, whose
    // value and those after it keep their last valid values. An end before the
    // start becomes the start. startedBy gets the focus back on failure.
    bool Validate(QLineEdit* startedBy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_pbVonDatum_clicked();
    void on_pbBisDatum_clicked();
    void on_pbOk_clicked();

private:
    void showValues();
    bool m_validating = false;
};

// Asks for a period; on "OK" both values are written back and the result is true.
bool SelectZeitraum(QWidget* Owner, TDateTime& DateFrom, TDateTime& DateTo, bool WithTime);
