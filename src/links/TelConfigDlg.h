#pragma once
// The settings of the call-charge accounting: the one row of "TelConf.DB", edited in place on
// the telephone data module's table; leaving without "OK" drops the edit.
#include <QDialog>

class TDataSource;

namespace Ui {
class TdlgTelConfig;
}

class TdlgTelConfig : public QDialog {
    Q_OBJECT
public:
    explicit TdlgTelConfig(QWidget* owner);
    ~TdlgTelConfig() override;

public slots:
    void done(int result) override;

private slots:
    void on_pbOk_clicked();
    void on_pbCancel_clicked();
    void on_pbZuordnung_clicked();
    void on_pbProtokolldatei_clicked();

private:
    bool leistungGewaehlt();
    Ui::TdlgTelConfig* ui;
    TDataSource* dsTelConf;
    TDataSource* dsZusLeist;
};
