#pragma once
// Asks what a footer cell sums up: the values of a field, the rows, or the share in
// percent of the rows (or values) for which a condition holds.
#include "ReportDesign.h"

#include <QDialog>
#include <memory>

namespace Ui { class ReportDesignerSum; }

class ReportDesignerSum : public QDialog {
    Q_OBJECT
public:
    // fields: the names a sum may add up (the numeric fields and variables).
    ReportDesignerSum(const QStringList& fields, QWidget* parent = nullptr);
    ~ReportDesignerSum() override;

    ReportSumKind kind() const;
    QString field() const;
    QString condition() const;

public slots:
    // Refuses a condition that is no expression, or a sum without a field.
    void accept() override;

private:
    void updateControls();

    std::unique_ptr<Ui::ReportDesignerSum> ui;
};
