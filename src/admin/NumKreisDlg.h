#pragma once
// The number-range dialog: the public ranges with their current value and the
// start value, which is the only thing the user may change.
#include <QDialog>
#include <QString>

class TDataSource;
class TTable;
class QWidget;

namespace Ui {
class TdlgNumKreis;
}

class TdlgNumKreis : public QDialog {
    Q_OBJECT
public:
    explicit TdlgNumKreis(QWidget* owner);
    ~TdlgNumKreis() override;

    // Points the table at databaseName / tableName and opens the public ranges.
    void OpenRanges(const QString& databaseName, const QString& tableName);

    TTable* tbNummern;
    TDataSource* dsNummern;

public slots:
    // Closing posts a row still in edit; a failure is shown and the edit cancelled.
    void done(int result) override;

private:
    Ui::TdlgNumKreis* ui;
};

// Shows the dialog modally on databaseName / tableName ("dbHotel", "Nummern.db").
void EditNumberRanges(QWidget* owner, const QString& databaseName, const QString& tableName);
