#pragma once
// The template picker: the shipped templates of one report type, one of which is
// loaded into the report being edited.
#include "ReportDescriptions.h"

#include <QDialog>
#include <memory>

namespace Ui { class TDlgDruckVorlagen; }

class TDlgDruckVorlagen : public QDialog {
    Q_OBJECT
public:
    TDlgDruckVorlagen(QWidget* owner, TReportInfo* Info, const QString& TemplatesDir);
    ~TDlgDruckVorlagen() override;

    TReportList& List() { return m_list; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_lvVorlagen_itemSelectionChanged();

private:
    std::unique_ptr<Ui::TDlgDruckVorlagen> ui;
    TReportInfo* m_info;
    TReportList m_list;
};

// Shows the templates of Info's report type; true after "Laden", when Info took the
// chosen template's description.
bool ChooseReportTemplate(TReportInfo* Info, const QString& TemplatesDir);
