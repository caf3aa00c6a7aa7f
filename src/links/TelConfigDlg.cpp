/*
 * Edits the single settings row of the telephone data module's configuration table in place,
 * binding check boxes, edit fields and a service lookup to it through dsTelConf, while the service
 * list comes from a separate table of DM. The constructor leaves that row in insert or edit state,
 * and the controls write into it directly. "OK" posts the row only after a service is chosen.
 * Other ways out end in done, which cancels the pending edit, and the destructor cancels it if it
 * is still open. The assignment and log-file buttons work on the same open row, so anything they
 * change is saved only by a later "OK".
 */
#include "TelConfigDlg.h"
#include "ui_TelConfigDlg.h"

#include "ConfigStatus.h"
#include "DBCtrls.h"
#include "DBTables.h"
#include "DMTelGeb.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "FormRoutines.h"
#include "TelZuordDlg.h"

#include <QDir>
#include <QFileInfo>

const QString SKeineZusatzleistung = QStringLiteral("Bitte eine gültige Zusatzleistung wählen!");

namespace {

// True while the data set holds an uncommitted row, the only state in which Post or Cancel
// applies.
bool editing(const TDataSet* ds)
{
    return ds->State() == dsEdit || ds->State() == dsInsert;
}

} // namespace

TdlgTelConfig::TdlgTelConfig(QWidget* owner)
    : QDialog(owner)
    , ui(new Ui::TdlgTelConfig)
    , dsTelConf(new TDataSource(this))
    , dsZusLeist(new TDataSource(this))
{
    ui->setupUi(this);
    TTable* conf = DMTelGeb->tbTelConf;
    dsTelConf->setObjectName(QStringLiteral("dsTelConf"));
    dsTelConf->SetDataSet(conf);
    // the master-data window writes the services through a table of its own
    DM->tbZusLeist->RefreshWhileBrowsing();
    dsZusLeist->SetDataSet(DM->tbZusLeist);

    // Each pair binds a check box to a settings column by name, so a name that does not match the
    // table's column leaves that box without a field.
    const std::pair<TDBCheckBox*, const char*> boxes[]
        = {{ui->cbEingeschaltet, "Eingeschaltet"}, {ui->cbProtokollieren, "Protokollieren"},
            {ui->cbRufnummernangabe, "Rufnummernangabe"}, {ui->cbZeitangabe, "Zeitangabe"},
            {ui->cbSockelalsEinheit, "SockelalsEinheit"}, {ui->cbSockelanrechnen, "Sockelanrechnen"}};
    for (const auto& [box, field] : boxes) {
        box->SetDataSource(dsTelConf);
        box->SetDataField(QString::fromLatin1(field));
    }
    const std::pair<TDBEdit*, const char*> edits[] = {{ui->edProtokolldatei, "Protokolldatei"},
        {ui->edSockelbetrag, "Sockelbetrag"}, {ui->edStellenKuerzung, "StellenKuerzung"}};
    for (const auto& [edit, field] : edits) {
        edit->SetDataSource(dsTelConf);
        edit->SetDataField(QString::fromLatin1(field));
    }
    // The lookup lists the number and name of each service from the list table and stores the
    // chosen "Nummer" in the settings row's "Zus-Leistung-Nr." field.
    ui->lcZusLeistung->SetListSource(dsZusLeist);
    ui->lcZusLeistung->SetKeyField(QStringLiteral("Nummer"));
    ui->lcZusLeistung->SetListField(QStringLiteral("Nummer;Bezeichnung"));
    ui->lcZusLeistung->SetDataSource(dsTelConf);
    ui->lcZusLeistung->SetDataField(QStringLiteral("Zus-Leistung-Nr."));

    // the one settings row, made with its two default paths when there is none
    conf->First();
    // An empty table gets its row here. With TransferDir "C:/Daten" the data folder becomes
    // "C:/Daten/Karvell/"; the slash is added by hand because filePath adds none.
    if (conf->IsEmpty()) {
        conf->Insert();
        conf->FieldByName(QStringLiteral("Datenverzeichnis"))
            ->SetAsString(QDir(CfgStatus->TransferDir).filePath(QStringLiteral("Karvell")) + QLatin1Char('/'));
        conf->FieldByName(QStringLiteral("Protokolldatei"))
            ->SetAsString(QDir(CfgStatus->LogfilesDir).filePath(QStringLiteral("Telefonprotokoll.log")));
    } else {
        // An existing row goes into edit at once, so the bound controls can write into it and done
        // or the destructor always have an edit to cancel.
        conf->Edit();
    }
}

TdlgTelConfig::~TdlgTelConfig()
{
    // DMTelGeb may already be gone when the dialog is destroyed, and errors from Cancel are
    // swallowed because a destructor must not throw.
    TTable* conf = DMTelGeb ? DMTelGeb->tbTelConf : nullptr;
    if (conf && editing(conf)) {
        try {
            conf->Cancel();
        } catch (const std::exception&) {
        }
    }
    delete ui;
}

bool TdlgTelConfig::leistungGewaehlt()
{
    // Reads the table field, not the lookup control, so callers must run dsTelConf->updateData
    // first or a choice still held in the control is missed.
    if (!DMTelGeb->tbTelConf->FieldByName(QStringLiteral("Zus-Leistung-Nr."))->IsNull())
        return true;
    MessageDlg(SKeineZusatzleistung, mtError, mbOK);
    ui->lcZusLeistung->setFocus();
    return false;
}

void TdlgTelConfig::on_pbOk_clicked()
{
    TTable* conf = DMTelGeb->tbTelConf;
    // Pushes values still held in the controls into the row before checking and posting it.
    dsTelConf->updateData();
    if (!leistungGewaehlt())
        return;
    try {
        if (editing(conf))
            conf->Post();
    } catch (const std::exception& e) {
        HandleApplicationException(e);
        return; // the row stays in edit for correction
    }
    accept();
}

void TdlgTelConfig::on_pbCancel_clicked()
{
    reject();
}

// Reject from "Abbrechen", Escape and closing the window all end here with a result other than
// Accepted.
void TdlgTelConfig::done(int result)
{
    // leaving without "OK" drops the edit, so that no later import posts it
    if (result != QDialog::Accepted && DMTelGeb && editing(DMTelGeb->tbTelConf))
        DMTelGeb->tbTelConf->Cancel();
    QDialog::done(result);
}

void TdlgTelConfig::on_pbZuordnung_clicked()
{
    dsTelConf->updateData();
    if (!leistungGewaehlt())
        return;
    // The assignment dialog opens while the settings row is still in edit; nothing is posted here.
    ShowModalForm<TdlgTelZuord>(this);
}

void TdlgTelConfig::on_pbProtokolldatei_clicked()
{
    TField* field = DMTelGeb->tbTelConf->FieldByName(QStringLiteral("Protokolldatei"));
    FileDialogRequest request;
    request.kind = FileDialogRequest::SaveFile;
    request.caption = QStringLiteral("Protokolldatei wählen");
    // The file dialog starts at the stored path, so it opens at the current log file.
    request.directory = field->AsString();
    request.filter = QStringLiteral("Protokolldateien (*.txt)");
    QString chosen = SelectFileDialog(this, request);
    if (chosen.isEmpty())
        return;
    // A quoted result loses its quotes and then gets the default suffix: "\"C:/Logs/tel\"" becomes
    // C:/Logs/tel and then C:/Logs/tel.txt.
    if (chosen.size() >= 2 && chosen.startsWith(QLatin1Char('"')) && chosen.endsWith(QLatin1Char('"')))
        chosen = chosen.mid(1, chosen.size() - 2);
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".txt");
    // Only the folder must exist; the file itself may be new.
    if (!QFileInfo(chosen).absoluteDir().exists()) {
        MessageDlg(
            QStringLiteral("Der Ordner %1 existiert nicht.").arg(QFileInfo(chosen).absolutePath()), mtError, mbOK);
        return;
    }
    // Puts the row back into edit if it has left that state, so the field can take the new path;
    // it is saved only by "OK".
    if (!editing(DMTelGeb->tbTelConf))
        DMTelGeb->tbTelConf->Edit();
    field->SetAsString(chosen);
}
