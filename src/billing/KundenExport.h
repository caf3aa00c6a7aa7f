#pragma once
// The address export for form letters: limits the customers by ranges and
// hands the filtered customer table to the export dialog.
#include "KundenExportFilter.h"

#include <QDialog>

class QLineEdit;
class TTable;

namespace Ui {
class TdlgKundenExport;
}

class TdlgKundenExport : public QDialog {
    Q_OBJECT
public:
    explicit TdlgKundenExport(QWidget* parent = nullptr);
    ~TdlgKundenExport() override;

    TTable* Table() const { return m_kunde; }
    const TKundenExportFilter& Filter() const { return m_filter; }
    // Reads the ten range edits; false, after the message, at the first that does not convert.
    bool ReadFilter();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_btnExport_clicked();
    void on_btnClose_clicked();

private:
    QList<QLineEdit*> RangeEdits() const;
    Ui::TdlgKundenExport* ui;
    TTable* m_anrede;
    TTable* m_kunde;
    TKundenExportFilter m_filter;
};
