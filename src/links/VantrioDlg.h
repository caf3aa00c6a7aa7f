#pragma once
// Switching a room's telephone and internet at the companion program (device mode).
#include <QDialog>

class QWidget;

namespace Ui {
class TdlgVantrio;
}

class TdlgVantrio : public QDialog {
    Q_OBJECT
public:
    TdlgVantrio(QWidget* owner, int zimmerNr, int flags);
    ~TdlgVantrio() override;

    // The flags with bits 1 and 2 as ticked, every other bit as it came.
    int Flags() const;

private slots:
    void on_pbOk_clicked();
    void on_pbCancel_clicked();

private:
    Ui::TdlgVantrio* ui;
    int m_zimmerNr;
    int m_flags;
};

// Shows the dialog for the room; on "Ok" sends the new flags to the companion program. True and
// the new flags only when the companion confirmed them; a refusal is shown to the user and
// leaves flags as they were.
bool EditVantrioFlags(QWidget* owner, int zimmerNr, int& flags);

extern const QString SGeraeteNichtGeschaltet;
