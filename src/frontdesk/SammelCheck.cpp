/*
 * One dialog class serves both group check-in and group check-out; the mode picks the titles,
 * texts, object names and the right tested. The caller passes occupancy keys through SetItems. The
 * button hands them all to SammelCheck and closes the dialog whatever happened. The point-of-sale
 * export runs after the dialog is gone.
 */
#include "SammelCheck.h"
#include "ui_SammelCheck.h"

#include "ConfigStatus.h"
#include "DialogButtons.h"
#include "Dialogs.h"
#include "FormRoutines.h"
#include "FormStorage.h"
#include "Rechte.h"
#include "TelGebLink.h"

#include <QHeaderView>

TdlgSammelCheck::TdlgSammelCheck(QWidget* owner, TSammelModus modus)
    : QDialog(owner), ui(new Ui::TdlgSammelCheck), m_modus(modus)
{
    ui->setupUi(this);
    const bool in = modus == TSammelModus::CheckIn;
    // The object names and the storage key differ by mode, so each mode stores its form settings
    // separately.
    setObjectName(in ? QStringLiteral("dlgSammelCheckIn") : QStringLiteral("dlgSammelCheckOut"));
    setWindowTitle(in ? QStringLiteral("Sammel-Check-In") : QStringLiteral("Sammel-Check-Out"));
    ui->Label1->setText(in ? QStringLiteral("Der Check-In erfolgt für die nachstehenden Reservierungen jeweils von "
                                            "Beginn an. Der Check-In erfolgt als Zimmer-Check-In und gilt somit für "
                                            "alle Gäste eines Zimmers. ")
                           : QStringLiteral("Der Check-Out erfolgt jeweils zum Ende der nachstehenden Reservierungen. "
                                            "Der Check-Out erfolgt als Zimmer-Check-Out und gilt somit für alle Gäste "
                                            "eines Zimmers. "));
    ui->pbCheck->setObjectName(in ? QStringLiteral("pbCheckIn") : QStringLiteral("pbCheckOut"));
    ui->pbCheck->setText(in ? QStringLiteral("Check-&In") : QStringLiteral("Check-&Out"));
    ui->StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Zimmer-Nr."), QStringLiteral("Belegt von"), QStringLiteral("Belegt bis"),
         QStringLiteral("Check-In"), QStringLiteral("Check-Out")});
    // The 17-pixel row height scales with the screen: at 144 dpi, 17 * 144 / 96 gives 25 pixels.
    ui->StringGrid1->verticalHeader()->setDefaultSectionSize(17 * logicalDpiY() / 96);
    SetDialogButtons(this, nullptr, ui->pbAbbrechen);
    connect(ui->pbCheck, &QPushButton::clicked, this, &TdlgSammelCheck::ausfuehren);
    connect(ui->pbAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    FitFormToButton(this, ui->pbAbbrechen, 8, 8);
    FormStorage = new TFormStorage(this, in ? QStringLiteral("dlgSammelCheckIn\\") : QStringLiteral("dlgSammelCheckOut\\"));
    if (CfgStatus)
        CfgStatus->AttachFormStorage(this, FormStorage);
}

TdlgSammelCheck::~TdlgSammelCheck()
{
    delete ui;
}

void TdlgSammelCheck::SetItems(const QList<TBelegungsKey>& items)
{
    // The keys are kept for ausfuehren; the grid holds only their texts.
    m_items = items;
    ui->StringGrid1->setRowCount(static_cast<int>(items.size()));
    for (int row = 0; row < items.size(); ++row) {
        const QStringList texts = SammelZeile(items[row]);
        for (int col = 0; col < texts.size(); ++col)
            ui->StringGrid1->setItem(row, col, new QTableWidgetItem(texts[col]));
    }
    ui->StringGrid1->resizeColumnsToContents();
}

void TdlgSammelCheck::ausfuehren()
{
    try {
        SammelCheck(m_modus, m_items);
    } catch (const std::exception& e) {
        // The error is reported, and the dialog still accepts afterwards.
        HandleApplicationException(e);
    }
    // also after a skipped room or an error: the rooms done so far are done
    accept();
}

namespace {

bool showGroup(QWidget* owner, TSammelModus modus, const QList<TBelegungsKey>& items)
{
    if (!PruefeRecht(modus == TSammelModus::CheckIn ? QStringLiteral("304") : QStringLiteral("305")))
        return false;
    // The dialog is destroyed at the end of this block, before the export. A refused right returns
    // before either happens.
    bool ok = false;
    {
        TdlgSammelCheck dialog(owner, modus);
        dialog.SetItems(items);
        ok = dialog.exec() == QDialog::Accepted;
    }
    // The export runs after a cancel as well as after a check.
    TelGeb()->ExportBelegung();
    return ok;
}

} // namespace

bool ShowGroupCheckIn(QWidget* owner, const QList<TBelegungsKey>& items)
{
    return showGroup(owner, TSammelModus::CheckIn, items);
}

bool ShowGroupCheckOut(QWidget* owner, const QList<TBelegungsKey>& items)
{
    return showGroup(owner, TSammelModus::CheckOut, items);
}
