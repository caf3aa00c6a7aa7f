#include "DMTelGeb.h"

#include "ConfigStatus.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "IniFiles.h"
#include "KarvellIntf.h"
#include "Pricing.h"
#include "SysUtils.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringEncoder>
#include <cmath>

TDMTelGeb* DMTelGeb = nullptr;

const QString STelGebFehler = QStringLiteral("Fehler beim Einlesen der Gebührendatei.");
const QString STelGebKeineAntwort =
    QStringLiteral("Das Telefon-Begleitprogramm antwortet nicht. Der Befehl ist nicht ausgeführt worden.");
const QString STelGebAbgelehnt = QStringLiteral("Die Telefonanlage hat den Befehl abgelehnt.");
const QString STelGebKeineNebenstelle = QStringLiteral("Dem Zimmer %1 ist keine Nebenstelle zugeordnet.");

namespace {

const QString kZimmerNr = QStringLiteral("Zimmer-Nr.");
const QString kZusLeistNr = QStringLiteral("Zus-Leistung-Nr.");
const QString kSockelbetrag = QStringLiteral("Sockelbetrag");
const QString kPendingFile = QStringLiteral("TelGebOffen.dat");

TTable* newTable(QObject* owner, const char* component, const char* tableName)
{
    auto* table = new TTable(owner);
    table->setObjectName(QString::fromLatin1(component));
    table->SetDatabaseName(QStringLiteral("dbHotel"));
    table->SetTableName(QString::fromUtf8(tableName));
    return table;
}

bool flag(TTable* conf, const char* field) { return conf->FieldByName(QString::fromLatin1(field))->AsBoolean(); }

// A record whose numbers could not be a call: not finite, or outside any date the program knows.
bool plausible(const TGebuehrSatz& r)
{
    return r.IsSound() && r.Beginn() > -693594 && r.Beginn() < 2958466 && r.Dauer() >= 0 && r.Dauer() < 3650
           && std::abs(r.Betrag()) < 1e9;
}

// The additional service pricing an extension's calls.
struct Leistung {
    bool found = false;
    double normPreis = 0;
    double saisPreis = 0;
    int stKz = 0;
    bool netto = false;
};

Leistung leistung(int nummer)
{
    TQuery q;
    q.SetDatabaseName(QStringLiteral("dbHotel"));
    q.SQL().SetText(QStringLiteral("select \"Normalpreis\", \"Saisonpreis\", \"StKZ\", \"Netto\" from \"Zusleist.db\" "
                                   "where \"Nummer\" = :n"));
    q.ParamByName(QStringLiteral("n")).SetAsInteger(nummer);
    q.Open();
    Leistung l;
    if (q.Eof())
        return l;
    l.found = true;
    l.normPreis = q.Fields(0)->AsFloat();
    l.saisPreis = q.Fields(1)->AsFloat();
    l.stKz = q.Fields(2)->AsInteger();
    l.netto = q.Fields(3)->AsBoolean();
    return l;
}

} // namespace

QString& TDMTelGeb::PartnerName()
{
    static QString name = QStringLiteral("Karvell-SharedMem");
    return name;
}

TDMTelGeb::TDMTelGeb(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DMTelGeb"));
    tbTelConf = newTable(this, "tbTelConf", "TelConf.DB");
    tbTelZuord = newTable(this, "tbTelZuord", "TelZuord.db");
    tbLstZus = newTable(this, "tbLstZus", "LstZus.DB");
    tbBelegung = newTable(this, "tbBelegung", "BELEGUNG.DB");
    tbBuchung = newTable(this, "tbBuchung", "BUCHUNG.DB");
    tbWohnt = newTable(this, "tbWohnt", "WOHNT.DB");
    tbLstZus->SetIndexFieldNames(QStringLiteral("Buch-Nr.;Knd-Nr.;Zimmer-Nr."));
    tbBelegung->SetFilter(QStringLiteral("Checked_In and not Checked_Out"));
    tbLstZus->BeforePost = [this](TDataSet* ds) { tbLstZusBeforePost(ds); };
    tbTelZuord->AfterInsert = [this](TDataSet* ds) { tbTelZuordAfterInsert(ds); };

    QString errorText;
    if (!OpenAllTables(this, errorText))
        throw EDatabaseError(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %1").arg(errorText));
    KarvellIntf = new TKarvellIntf(this, PartnerName());
    SetTelGebLink(this);
}

TDMTelGeb::~TDMTelGeb()
{
    if (TelGeb() == this)
        SetTelGebLink(nullptr);
    if (DMTelGeb == this)
        DMTelGeb = nullptr;
}

QObject* CreateDMTelGeb(QObject* owner)
{
    auto* module = new TDMTelGeb(owner);
    DMTelGeb = module;
    return module;
}

void TDMTelGeb::tbLstZusBeforePost(TDataSet* ds) { DM->SetTableNum(ds); }

void TDMTelGeb::tbTelZuordAfterInsert(TDataSet* ds)
{
    if (tbTelConf->IsEmpty() && tbTelConf->State() != dsInsert)
        return;
    ds->FieldByName(kZusLeistNr)->SetValue(tbTelConf->FieldByName(kZusLeistNr)->Value());
    ds->FieldByName(kSockelbetrag)->SetValue(tbTelConf->FieldByName(kSockelbetrag)->Value());
}

int TDMTelGeb::GetNebenstelle(int zimmerNr)
{
    TQuery q;
    q.SetDatabaseName(QStringLiteral("dbHotel"));
    q.SQL().SetText(QStringLiteral("select \"Nebenstelle\" from \"TelZuord.db\" where \"Zimmer-Nr.\" = :z "
                                   "order by \"Nebenstelle\""));
    q.ParamByName(QStringLiteral("z")).SetAsInteger(zimmerNr);
    q.Open();
    return q.Eof() ? -1 : q.Fields(0)->AsInteger();
}

int TDMTelGeb::extensionOf(int zimmerNr) { return VantrioMode ? zimmerNr : GetNebenstelle(zimmerNr); }

bool TDMTelGeb::roomCommand(int zimmerNr, const std::function<bool(int)>& send)
{
    const int extension = extensionOf(zimmerNr);
    if (extension == -1) {
        m_error = STelGebKeineNebenstelle.arg(zimmerNr);
        return false;
    }
    if (send(extension)) {
        m_error.clear();
        return true;
    }
    m_error = KarvellIntf->Answered() ? STelGebAbgelehnt
              : KarvellIntf->GetPartnerWnd() == 0 ? STelGebNichtAktiv
                                                  : STelGebKeineAntwort;
    return false;
}

bool TDMTelGeb::CheckIn(int zimmerNr, const QString& name, int flags)
{
    return roomCommand(zimmerNr, [&](int ext) { return KarvellIntf->CheckIn(ext, name, flags); });
}

bool TDMTelGeb::CheckOut(int zimmerNr)
{
    return roomCommand(zimmerNr, [&](int ext) { return KarvellIntf->CheckOut(ext); });
}

bool TDMTelGeb::SetEqStatus(int zimmerNr, int flags)
{
    return roomCommand(zimmerNr, [&](int ext) { return KarvellIntf->SetEqStatus(ext, flags); });
}

int TDMTelGeb::GetVantrioDefaults() { return ::GetVantrioDefaults(); }

int GetVantrioDefaults()
{
    const QString dir = CfgStatus ? CfgStatus->ExeDir : QString();
    const TIniFile ini(QDir(dir).filePath(QStringLiteral("vantrio.ini")));
    int flags = 0;
    if (ini.ReadInteger(QStringLiteral("Vantrio"), QStringLiteral("Telefon"), 0) != 0)
        flags |= 1;
    if (ini.ReadInteger(QStringLiteral("Vantrio"), QStringLiteral("Internet"), 0) != 0)
        flags |= 2;
    return flags;
}

bool TDMTelGeb::WriteTelLog(const QString& line)
{
    tbTelConf->First();
    if (tbTelConf->IsEmpty())
        return false;
    const QString path = tbTelConf->FieldByName(QStringLiteral("Protokolldatei"))->AsString();
    if (path.isEmpty())
        return false;
    QStringEncoder encode("windows-1252");
    const QByteArray bytes = QByteArray(encode(line)) + "\r\n";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const bool written = f.write(bytes) == bytes.size() && f.flush();
    f.close();
    return written && f.error() == QFileDevice::NoError;
}

void TDMTelGeb::BookGebuehr(const TGebuehrSatz& r)
{
    tbTelConf->First();
    if (!plausible(r)) {
        WriteTelLog(QStringLiteral("Ungültiger Gebührensatz nicht gebucht Satz:") + r.Hex());
        return;
    }
    const QString prefix = FormatDateTime(QStringLiteral("ddddd hh:nn:ss"), r.Beginn()) + QStringLiteral(" Dauer:")
                           + FormatDateTime(QStringLiteral("hh:nn:ss"), r.Dauer()) + QStringLiteral(" Einh.:")
                           + QString::number(r.Einheiten()) + QStringLiteral(" Nebenst.:")
                           + QString::number(r.Nebenstelle()) + QStringLiteral(" Rufnr.:") + r.Rufnummer();
    const QString raw = QStringLiteral(" Satz:") + r.Hex();
    if (!tbTelZuord->FindKey({r.Nebenstelle()})) {
        WriteTelLog(prefix + QStringLiteral(" keine Zuordnung") + raw);
        return;
    }
    const int zimmer = tbTelZuord->FieldByName(kZimmerNr)->AsInteger();
    int buchNr = 0, kndNr = 0;
    if (!FindBelegung(zimmer, buchNr, kndNr, r.Beginn())) {
        WriteTelLog(prefix + QStringLiteral(" Zimmer ") + QString::number(zimmer) + QStringLiteral(" nicht belegt") + raw);
        return;
    }
    if (r.Status() != 0 || r.Einheiten() <= 0) {
        WriteTelLog(prefix + QStringLiteral(" nicht gebührenpflichtig") + raw);
        return;
    }
    const int leistNr = tbTelZuord->FieldByName(kZusLeistNr)->AsInteger();
    const Leistung l = leistung(leistNr);
    qint32 anzahl = r.Einheiten();
    double preis;
    if (r.Betrag() > 0) {
        preis = r.Betrag();
        anzahl = 1;
    } else {
        preis = CalcPreis(1, l.saisPreis, l.normPreis, r.Beginn());
    }
    const double sockel = tbTelZuord->FieldByName(kSockelbetrag)->AsFloat();
    const double einheiten = (sockel > 0 && flag(tbTelConf, "SockelalsEinheit")) ? anzahl - 1.0 : double(anzahl);
    double summe = einheiten * preis;
    summe = flag(tbTelConf, "Sockelanrechnen") ? std::max(summe, sockel) : summe + sockel;
    if (!(summe > 0)) {
        WriteTelLog(prefix + QStringLiteral(" Betrag 0") + raw);
        return;
    }

    QString text = QStringLiteral("Tel. ");
    if (flag(tbTelConf, "Rufnummernangabe")) {
        const int kuerzung = tbTelConf->FieldByName(QStringLiteral("StellenKuerzung"))->AsInteger();
        const QString nr = r.Rufnummer();
        text += nr.left(std::max(1, int(nr.size()) - std::max(0, kuerzung)));
        if (kuerzung > 0)
            text += QStringLiteral("...");
    }
    if (flag(tbTelConf, "Zeitangabe"))
        text += QStringLiteral(" Dauer=") + FormatDateTime(QStringLiteral("hh:nn:ss"), r.Dauer());

    tbLstZus->Append();
    try {
        tbLstZus->FieldByName(QStringLiteral("Buch-Nr."))->SetAsInteger(buchNr);
        tbLstZus->FieldByName(QStringLiteral("Knd-Nr."))->SetAsInteger(kndNr);
        tbLstZus->FieldByName(kZimmerNr)->SetAsInteger(zimmer);
        tbLstZus->FieldByName(QStringLiteral("Datum/Zeit"))->SetAsDateTime(r.Beginn());
        tbLstZus->FieldByName(kZusLeistNr)->SetAsInteger(leistNr);
        tbLstZus->FieldByName(QStringLiteral("Anzahl"))->SetAsInteger(anzahl);
        tbLstZus->FieldByName(QStringLiteral("Summe"))->SetAsFloat(summe);
        tbLstZus->FieldByName(QStringLiteral("STKZ"))->SetAsInteger(l.stKz);
        tbLstZus->FieldByName(QStringLiteral("Netto"))->SetAsBoolean(l.netto);
        tbLstZus->FieldByName(QStringLiteral("Bezeichnung"))->SetAsString(text.left(50));
        tbLstZus->Post();
    } catch (...) {
        tbLstZus->Cancel();
        throw;
    }
    WriteTelLog(prefix + QStringLiteral(" auf Zimmer:") + QString::number(zimmer) + QStringLiteral(" Betrag:")
                + FloatToStr(summe));
}

QString TDMTelGeb::PendingFileName() const
{
    return QDir(DM ? DM->ActiveDatabaseDir : QString()).filePath(kPendingFile);
}

bool TDMTelGeb::savePending(const QStringList& hexRecords)
{
    const QString path = PendingFileName();
    if (hexRecords.isEmpty())
        return !QFile::exists(path) || QFile::remove(path);
    QSaveFile f(path);
    const QByteArray bytes = (hexRecords.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

// Books one record; on failure the record joins kept, the user is told and false comes back.
bool TDMTelGeb::bookOrKeep(const TGebuehrSatz& record, QStringList& kept)
{
    try {
        BookGebuehr(record);
        return true;
    } catch (const std::exception& e) {
        kept << record.Hex();
        WriteTelLog(QStringLiteral("Buchung fehlgeschlagen (%1), Satz für den nächsten Import aufbewahrt Satz:%2")
                        .arg(ExceptionText(e), record.Hex()));
        m_error = STelGebFehler;
        return false;
    }
}

// The records kept by an earlier import come first; what fails again stays kept.
bool TDMTelGeb::bookPending()
{
    QFile f(PendingFileName());
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = STelGebFehler;
        return false;
    }
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    f.close();
    QStringList kept;
    bool ok = true;
    for (const QString& line : lines) {
        const QByteArray bytes = QByteArray::fromHex(line.toLatin1());
        if (!ok || bytes.size() != TGebuehrSatz::Size) {
            if (!ok)
                kept << line;
            else
                WriteTelLog(QStringLiteral("Ungültiger aufbewahrter Satz verworfen:") + line);
            continue;
        }
        TGebuehrSatz r;
        std::copy(bytes.cbegin(), bytes.cend(), r.Bytes.begin());
        ok = bookOrKeep(r, kept);
    }
    if (!savePending(kept)) {
        WriteTelLog(QStringLiteral("Aufbewahrte Sätze nicht gespeichert: ") + kept.join(QLatin1Char(' ')));
        ok = false;
    }
    return ok;
}

bool TDMTelGeb::ImportGebuehren()
{
    ImportKassenumsaetze();
    tbTelConf->First();
    m_error.clear();
    if (tbTelConf->IsEmpty() || !flag(tbTelConf, "Eingeschaltet"))
        return true;
    if (!bookPending()) {
        MessageDlg(STelGebFehler, mtError, mbOK);
        return false;
    }
    TGebuehrSatz record;
    while (KarvellIntf->GetGebuehr(record)) {
        QStringList kept;
        if (!bookOrKeep(record, kept)) {
            if (!savePending(kept))
                WriteTelLog(QStringLiteral("Satz nicht aufbewahrt:") + record.Hex());
            MessageDlg(STelGebFehler, mtError, mbOK);
            return false;
        }
    }
    if (!KarvellIntf->Answered()) {
        m_error = KarvellIntf->GetPartnerWnd() == 0 ? STelGebNichtAktiv : STelGebKeineAntwort;
        return false;
    }
    return true;
}

void TDMTelGeb::ExportBelegung()
{
    if (!PosLinkEnabled)
        return;
}

void TDMTelGeb::ImportKassenumsaetze()
{
    if (!PosLinkEnabled)
        return;
}
