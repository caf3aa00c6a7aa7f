#pragma once
// "Rechnung erstellen": the current booking of the booking module, the kind of invoice
// and, by kind, the room and guest it is made for.
#include <QDialog>
#include <functional>
#include <memory>

class TDBGrid;
class TTable;
namespace Ui { class TdlgNewRechnung; }

// The occupancies of the booking module's current booking as the invoice dialogs list them.
void ShowBelegungen(TDBGrid* grid);
// Positions the booking table on a booking by its primary key, the order in force kept.
bool FindBuchung(TTable* buchung, int nummer);

class TdlgNewRechnung : public QDialog {
    Q_OBJECT
public:
    explicit TdlgNewRechnung(QWidget* owner);
    ~TdlgNewRechnung() override;

    int FRechArt = 0;
    // The booking search; unset, "Buchung suchen" is not offered.
    std::function<int(QWidget*)> SearchBuchung;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pbSuchen_clicked();
    void on_pbOK_clicked();
    void on_pbAbbrechen_clicked();

private:
    int kind() const;
    void kindChanged();
    std::unique_ptr<Ui::TdlgNewRechnung> ui;
};
