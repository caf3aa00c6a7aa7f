#pragma once
// The extensions of the rooms ("TelZuord.db") with the service and base fee pricing their calls;
// the entry fields are open only while a row is new or being edited, and closing drops such
// an unfinished row.
#include <QDialog>

class TDataSource;

namespace Ui {
class TdlgTelZuord;
}

class TdlgTelZuord : public QDialog {
    Q_OBJECT
public:
    explicit TdlgTelZuord(QWidget* owner);
    ~TdlgTelZuord() override;

public slots:
    void done(int result) override;

private slots:
    void on_pbSchliessen_clicked();

private:
    void stateChanged();
    Ui::TdlgTelZuord* ui;
    TDataSource* dsTelZuord;
    TDataSource* dsZimmer;
    TDataSource* dsZusLeist;
};
