/*
 * Implements the telephone link and the point-of-sale exchange on the hotel database. A room
 * command turns the room into an extension and sends it through the partner interface. A failure
 * becomes a German message kept for LastError. ImportGebuehren first books point-of-sale revenues,
 * then records kept from an earlier failed import, then each record fetched from the interface.
 * BookGebuehr prices a call and appends it to LstZus, logging every decision. ExportBelegung
 * writes records for each checked-in room. The constructor opens the module tables and installs
 * the module as the front desk's link; the destructor removes it.
 */
#include "DMTelGeb.h"

#include "ConfigStatus.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "IniFiles.h"
#include "KarvellIntf.h"
#include "Mwst.h"
#include "Pricing.h"
#include "SysUtils.h"
#include "VlxExchange.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringEncoder>
#include <cmath>

// Set by CreateDMTelGeb; the destructor resets it only while it still points at that module.
TDMTelGeb* DMTelGeb = nullptr;

const QString STelGebFehler = QStringLiteral("Fehler beim Einlesen der Gebührendatei.");
const QString STelGebKeineAntwort
    = QStringLiteral("Das Telefon-Begleitprogramm antwortet nicht. Der Befehl ist nicht ausgeführt worden.");
const QString STelGebAbgelehnt = QStringLiteral("Die Telefonanlage hat den Befehl abgelehnt.");
const QString STelGebKeineNebenstelle = QStringLiteral("Dem Zimmer %1 ist keine Nebenstelle zugeordnet.");
const QString SKassenFehler = QStringLiteral("Fehler beim Einlesen der Kassenumsätze.");
const QString SKassenLeistungFehlt
    = QStringLiteral("Die Zusatzleistung 1000 für die Kassenumsätze fehlt. Der Datenaustausch mit den Kassensystemen "
                     "ist nicht möglich.");
const QString SKassenSteuersatz
    = QStringLiteral("Der Beleg %1 für Zimmer %2 wurde nicht gebucht: Zum Steuersatz %3 % gibt es keinen "
                     "Mehrwertsteuerschlüssel.");

namespace {

const QString kZimmerNr = QStringLiteral("Zimmer-Nr.");
const QString kZusLeistNr = QStringLiteral("Zus-Leistung-Nr.");
const QString kSockelbetrag = QStringLiteral("Sockelbetrag");
// Lies in the active database directory and holds one hex-encoded record per CRLF-terminated line.
const QString kPendingFile = QStringLiteral("TelGebOffen.dat");

// Reads a boolean of conf's current row; callers position tbTelConf with First beforehand.
bool flag(TTable* conf, const char* field)
{
    return conf->FieldByName(QString::fromLatin1(field))->AsBoolean();
}

// A record whose numbers could not be a call: not finite, or outside any date the program knows.
bool plausible(const TGebuehrSatz& r)
{
    // IsSound is tested first. The start must lie strictly between the two bounds, the duration
    // must be at least 0 and below 3650, and the amount must be below 1e9 in magnitude.
    return r.IsSound() && r.Beginn() > -693594 && r.Beginn() < 2958466 && r.Dauer() >= 0 && r.Dauer() < 3650
        && std::abs(r.Betrag()) < 1e9;
}

// A query on "dbHotel" with its integer parameters bound, opened.
void openQuery(TQuery& q, const QString& sql, std::initializer_list<std::pair<const char*, int>> params)
{
    // Always the "dbHotel" alias, never a database handed in.
    q.SetDatabaseName(QStringLiteral("dbHotel"));
    q.SQL().SetText(sql);
    for (const auto& [name, value] : params)
        q.ParamByName(QString::fromLatin1(name)).SetAsInteger(value);
    q.Open();
}

// The additional service pricing an extension's calls.
struct Leistung {
    bool found = false;
    double normPreis = 0;
    double saisPreis = 0;
    int stKz = 0;
    bool netto = false;
};

// found stays false and the prices stay 0 when no row has this service number.
Leistung leistung(int nummer)
{
    TQuery q;
    openQuery(q,
        QStringLiteral("select \"Normalpreis\", \"Saisonpreis\", \"StKZ\", \"Netto\" from \"Zusleist.db\" "
                       "where \"Nummer\" = :n"),
        {{"n", nummer}});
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

// A function-level static, so the name can be set before the module exists; the constructor reads
// it when creating the interface.
QString& TDMTelGeb::PartnerName()
{
    static QString name = QStringLiteral("Karvell-SharedMem");
    return name;
}

TDMTelGeb::TDMTelGeb(QObject* owner)
    : QObject(owner)
{
    setObjectName(QStringLiteral("DMTelGeb"));
    tbTelConf = NewModuleTable(this, "tbTelConf", "TelConf.DB");
    tbTelZuord = NewModuleTable(this, "tbTelZuord", "TelZuord.db");
    tbLstZus = NewModuleTable(this, "tbLstZus", "LstZus.DB");
    tbBelegung = NewModuleTable(this, "tbBelegung", "BELEGUNG.DB");
    tbLstZus->SetIndexFieldNames(QStringLiteral("Buch-Nr.;Knd-Nr.;Zimmer-Nr."));
    // Keeps only rooms checked in and not yet checked out; the filter takes effect only while
    // ExportBelegung sets Filtered.
    tbBelegung->SetFilter(QStringLiteral("Checked_In=Wahr and not (Checked_Out=Wahr)"));
    // Each posted LstZus row gets its table number from DM first.
    tbLstZus->BeforePost = [this](TDataSet* ds) { tbLstZusBeforePost(ds); };
    // A new extension assignment takes the configuration's service and base fee as defaults.
    tbTelZuord->AfterInsert = [this](TDataSet* ds) { tbTelZuordAfterInsert(ds); };

    QString errorText;
    // If any module table fails to open, construction fails with the engine's error text.
    if (!OpenAllTables(this, errorText))
        throw EDatabaseError(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %1").arg(errorText));
    // The POS-LINK DIRECTORY ini entry, defaulting to the transfer directory; empty without
    // CfgStatus.
    const QString posDir = CfgStatus
        ? TIniFile(CfgStatus->IniFileName)
              .ReadString(QStringLiteral("POS-LINK"), QStringLiteral("DIRECTORY"), CfgStatus->TransferDir)
        : QString();
    ExchBelegung = std::make_unique<TVlxExchBelegung>();
    ExchRechnung = std::make_unique<TVlxExchRechnung>();
    // A configured but empty directory also falls back to the transfer directory.
    ExchBelegung->SetDirectory(posDir.isEmpty() && CfgStatus ? CfgStatus->TransferDir : posDir);
    ExchRechnung->SetDirectory(posDir.isEmpty() && CfgStatus ? CfgStatus->TransferDir : posDir);
    KarvellIntf = new TKarvellIntf(this, PartnerName());
    SetTelGebLink(this);
}

TDMTelGeb::~TDMTelGeb()
{
    // Removes only its own registration, so a link installed later stays in place.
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

void TDMTelGeb::tbLstZusBeforePost(TDataSet* ds)
{
    DM->SetTableNum(ds);
}

void TDMTelGeb::tbTelZuordAfterInsert(TDataSet* ds)
{
    // With no configuration row there is nothing to copy, unless that row is being inserted right
    // now.
    if (tbTelConf->IsEmpty() && tbTelConf->State() != dsInsert)
        return;
    ds->FieldByName(kZusLeistNr)->SetValue(tbTelConf->FieldByName(kZusLeistNr)->Value());
    ds->FieldByName(kSockelbetrag)->SetValue(tbTelConf->FieldByName(kSockelbetrag)->Value());
}

int TDMTelGeb::GetNebenstelle(int zimmerNr)
{
    TQuery q;
    openQuery(q,
        QStringLiteral("select \"Nebenstelle\" from \"TelZuord.db\" where \"Zimmer-Nr.\" = :z "
                       "order by \"Nebenstelle\""),
        {{"z", zimmerNr}});
    // -1 marks a room without an extension, which roomCommand reports as STelGebKeineNebenstelle.
    // With several extensions the lowest number is used.
    return q.Eof() ? -1 : q.Fields(0)->AsInteger();
}

int TDMTelGeb::extensionOf(int zimmerNr)
{
    // In VantrioMode the room number itself serves as the extension, and TelZuord.db is not
    // consulted.
    return VantrioMode ? zimmerNr : GetNebenstelle(zimmerNr);
}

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
    // The partner answered: it refused the command. There is no partner window: the program is not
    // running. Otherwise it is running but gave no answer.
    m_error = KarvellIntf->Answered()       ? STelGebAbgelehnt
        : KarvellIntf->GetPartnerWnd() == 0 ? STelGebNichtAktiv
                                            : STelGebKeineAntwort;
    return false;
}

bool TDMTelGeb::CheckIn(int zimmerNr, const QString& name, int flags)
{
    // name and flags are captured by reference, which is sound because the lambda runs only within
    // roomCommand.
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

int TDMTelGeb::GetVantrioDefaults()
{
    return ::GetVantrioDefaults();
}

// Reads vantrio.ini in the program directory, or the current directory without CfgStatus. A
// nonzero Telefon sets bit 1 and Internet sets bit 2; missing keys count as 0.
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
    // The log path comes from the first configuration row; with no row or an empty path nothing is
    // written.
    tbTelConf->First();
    if (tbTelConf->IsEmpty())
        return false;
    const QString path = tbTelConf->FieldByName(QStringLiteral("Protokolldatei"))->AsString();
    if (path.isEmpty())
        return false;
    // Each line is encoded as windows-1252, ends in CRLF and is appended.
    QStringEncoder encode("windows-1252");
    const QByteArray bytes = QByteArray(encode(line)) + "\r\n";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const bool written = f.write(bytes) == bytes.size() && f.flush();
    f.close();
    // close flushes again, so a write error there also makes the call report failure.
    return written && f.error() == QFileDevice::NoError;
}

void TDMTelGeb::BookGebuehr(const TGebuehrSatz& r)
{
    // Positions the configuration row that the flag tests below read.
    tbTelConf->First();
    if (!plausible(r)) {
        // Runs before prefix is built, so nothing is formatted from an implausible start or
        // duration.
        WriteTelLog(QStringLiteral("Ungültiger Gebührensatz nicht gebucht Satz:") + r.Hex());
        return;
    }
    const QString prefix = FormatDateTime(QStringLiteral("ddddd hh:nn:ss"), r.Beginn()) + QStringLiteral(" Dauer:")
        + FormatDateTime(QStringLiteral("hh:nn:ss"), r.Dauer()) + QStringLiteral(" Einh.:")
        + QString::number(r.Einheiten()) + QStringLiteral(" Nebenst.:") + QString::number(r.Nebenstelle())
        + QStringLiteral(" Rufnr.:") + r.Rufnummer();
    const QString raw = QStringLiteral(" Satz:") + r.Hex();
    // FindKey leaves tbTelZuord on the extension's row, whose service number and base fee are read
    // below.
    if (!tbTelZuord->FindKey({r.Nebenstelle()})) {
        WriteTelLog(prefix + QStringLiteral(" keine Zuordnung") + raw);
        return;
    }
    const int zimmer = tbTelZuord->FieldByName(kZimmerNr)->AsInteger();
    int buchNr = 0, kndNr = 0;
    // The room must be occupied at the call's start; FindBelegung fills buchNr and kndNr.
    if (!FindBelegung(zimmer, buchNr, kndNr, r.Beginn())) {
        WriteTelLog(
            prefix + QStringLiteral(" Zimmer ") + QString::number(zimmer) + QStringLiteral(" nicht belegt") + raw);
        return;
    }
    // Only status 0 with at least one unit is chargeable; anything else is logged and dropped.
    if (r.Status() != 0 || r.Einheiten() <= 0) {
        WriteTelLog(prefix + QStringLiteral(" nicht gebührenpflichtig") + raw);
        return;
    }
    // The limits are checked on the raw units and the system amount before pricing.
    if (r.Einheiten() > TelMaxEinheiten || r.Betrag() > TelMaxBetrag) {
        WriteTelLog(prefix + QStringLiteral(" nicht gebucht: mehr als %1 Einheiten oder Betrag über %2")
                                 .arg(TelMaxEinheiten)
                                 .arg(FormatFloat(QStringLiteral("#,##0.00"), TelMaxBetrag))
            + raw);
        return;
    }
    const int leistNr = tbTelZuord->FieldByName(kZusLeistNr)->AsInteger();
    const Leistung l = leistung(leistNr);
    qint32 anzahl = r.Einheiten();
    // A positive amount from the system replaces the service price and counts as one item.
    // Otherwise each unit is priced from the service's season or normal price at the call's start.
    const bool systemPreis = r.Betrag() > 0;
    double preis;
    if (systemPreis) {
        preis = r.Betrag();
        anzahl = 1;
    } else {
        preis = CalcPreis(1, l.saisPreis, l.normPreis, r.Beginn());
    }
    const double sockel = tbTelZuord->FieldByName(kSockelbetrag)->AsFloat();
    // The base fee stands in for the first unit only when it is positive and SockelalsEinheit is
    // set.
    const bool sockelAlsEinheit = sockel > 0 && flag(tbTelConf, "SockelalsEinheit");
    double summe;
    if (systemPreis && sockelAlsEinheit) {
        // The system's price covers the whole call, its first unit too: the base fee
        // only stands in for that unit when the call costs less.
        summe = std::max(preis, sockel);
    } else {
        // Example: 5 units at 0.10 with a base fee of 0.30. As a unit: 4 × 0.10 = 0.40, and
        // Sockelanrechnen gives max(0.40, 0.30) = 0.40, else 0.40 + 0.30 = 0.70. Without
        // SockelalsEinheit: 0.50, then 0.50 or 0.80.
        summe = (sockelAlsEinheit ? anzahl - 1.0 : double(anzahl)) * preis;
        summe = flag(tbTelConf, "Sockelanrechnen") ? std::max(summe, sockel) : summe + sockel;
    }
    // Also catches NaN, which fails every comparison.
    if (!(summe > 0)) {
        WriteTelLog(prefix + QStringLiteral(" Betrag 0") + raw);
        return;
    }
    // Checked again because adding the base fee may lift the sum over the limit.
    if (summe > TelMaxBetrag) {
        WriteTelLog(prefix + QStringLiteral(" nicht gebucht: Betrag %1 über %2")
                                 .arg(FloatToStr(summe), FormatFloat(QStringLiteral("#,##0.00"), TelMaxBetrag))
            + raw);
        return;
    }

    QString text = QStringLiteral("Tel. ");
    if (flag(tbTelConf, "Rufnummernangabe")) {
        const int kuerzung = tbTelConf->FieldByName(QStringLiteral("StellenKuerzung"))->AsInteger();
        const QString nr = r.Rufnummer();
        // Drops the last StellenKuerzung digits but keeps at least one: "12345678" with 3 becomes
        // "12345...".
        text += nr.left(std::max(1, int(nr.size()) - std::max(0, kuerzung)));
        if (kuerzung > 0)
            text += QStringLiteral("...");
    }
    if (flag(tbTelConf, "Zeitangabe"))
        text += QStringLiteral(" Dauer=") + FormatDateTime(QStringLiteral("hh:nn:ss"), r.Dauer());

    // If filling or posting fails, the half-filled row is cancelled before the exception travels
    // on, so LstZus leaves insert state.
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
    // Logged only after the row is posted.
    WriteTelLog(prefix + QStringLiteral(" auf Zimmer:") + QString::number(zimmer) + QStringLiteral(" Betrag:")
        + FloatToStr(summe));
}

QString TDMTelGeb::PendingFileName() const
{
    // Without DM, the file lies in the current directory.
    return QDir(DM ? DM->ActiveDatabaseDir : QString()).filePath(kPendingFile);
}

bool TDMTelGeb::savePending(const QStringList& hexRecords)
{
    const QString path = PendingFileName();
    // Nothing to keep: the file is removed, and a missing file already counts as success.
    if (hexRecords.isEmpty())
        return !QFile::exists(path) || QFile::remove(path);
    // QSaveFile replaces the old file only on commit, so a failed write leaves the previous list
    // intact.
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
    // Split on CRLF as savePending writes it; empty lines are skipped.
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    f.close();
    QStringList kept;
    bool ok = true;
    for (const QString& line : lines) {
        const QByteArray bytes = QByteArray::fromHex(line.toLatin1());
        // After the first failure every later line is kept unbooked, in order. Before it, a line
        // that does not decode to exactly TGebuehrSatz::Size bytes is logged and dropped.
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
    // The file is rewritten with only the kept lines, so records already booked are not booked
    // twice.
    if (!savePending(kept)) {
        WriteTelLog(QStringLiteral("Aufbewahrte Sätze nicht gespeichert: ") + kept.join(QLatin1Char(' ')));
        ok = false;
    }
    return ok;
}

bool TDMTelGeb::ImportGebuehren()
{
    // Point-of-sale revenues are imported first, whatever the telephone configuration says.
    ImportKassenumsaetze();
    tbTelConf->First();
    m_error.clear();
    // An unconfigured or switched-off link counts as success with nothing imported.
    if (tbTelConf->IsEmpty() || !flag(tbTelConf, "Eingeschaltet"))
        return true;
    // All pending records must book before new ones are fetched, which keeps the records in order.
    if (!bookPending()) {
        MessageDlg(STelGebFehler, mtError, mbOK);
        return false;
    }
    TGebuehrSatz record;
    while (KarvellIntf->GetGebuehr(record)) {
        QStringList kept;
        // After bookPending succeeded the file was removed, so it now holds just this record; the
        // import stops here.
        if (!bookOrKeep(record, kept)) {
            if (!savePending(kept))
                WriteTelLog(QStringLiteral("Satz nicht aufbewahrt:") + record.Hex());
            MessageDlg(STelGebFehler, mtError, mbOK);
            return false;
        }
    }
    // The loop ends when GetGebuehr returns false, which counts as an error only when the partner
    // did not answer.
    if (!KarvellIntf->Answered()) {
        m_error = KarvellIntf->GetPartnerWnd() == 0 ? STelGebNichtAktiv : STelGebKeineAntwort;
        return false;
    }
    return true;
}

// Service 1000 carries the revenues; without it the exchange cannot go on.
bool TDMTelGeb::kassenLeistung()
{
    DM->tbZusLeist->SetIndexName(QString());
    if (!DM->tbZusLeist->FindKey({1000})) {
        MessageDlg(SKassenLeistungFehlt, mtError, mbOK);
        return false;
    }
    // This text heads the Bezeichnung of every booked revenue line.
    m_kasseBezeichnung = DM->tbZusLeist->FieldByName(QStringLiteral("Bezeichnung"))->AsString();
    return true;
}

void TDMTelGeb::ExportBelegung()
{
    // Returns silently when the exchange is off or its file cannot be opened.
    if (!PosLinkEnabled || !ExchBelegung->Open())
        return;
    if (!kassenLeistung()) {
        ExchBelegung->Close();
        return;
    }
    TVlxBelegungSatz& satz = ExchBelegung->Satz;
    // The filter is on for the walk and is turned off again on both exits below.
    tbBelegung->SetFiltered(true);
    tbBelegung->Refresh();
    for (tbBelegung->First(); !tbBelegung->Eof(); tbBelegung->Next()) {
        const int buchNr = tbBelegung->FieldByName(QStringLiteral("Buch-Nr."))->AsInteger();
        const int kndNr = tbBelegung->FieldByName(QStringLiteral("Knd-Nr."))->AsInteger();
        const int zimmer = tbBelegung->FieldByName(kZimmerNr)->AsInteger();
        TQuery buchung;
        openQuery(buchung,
            QStringLiteral("select b.\"Reserv.-Datum\", k.\"Name\", k.\"Vorname\" from \"BUCHUNG.DB\" b "
                           "left join \"KUNDE.DB\" k on k.\"Nummer\" = b.\"Knd-Nr.\" "
                           "where b.\"Nummer\" = :b"),
            {{"b", buchNr}});
        // Reset for each room so no field of the previous room carries over.
        satz = TVlxBelegungSatz();
        satz.ZimmerNr = zimmer;
        satz.ReservDatum = buchung.Eof() ? 0 : buchung.Fields(0)->AsDateTime();
        satz.Betrag = 9999.00;
        satz.Vorzeichen = QLatin1Char('-');
        const QString kunde = buchung.Eof() ? QString() : buchung.Fields(1)->AsString();
        const QString kundeVorname = buchung.Eof() ? QString() : buchung.Fields(2)->AsString();
        TQuery gaeste;
        openQuery(gaeste,
            QStringLiteral("select \"Name\", \"Vorname\", \"Anreisedatum\" from \"WOHNT.DB\" "
                           "where \"Buch-Nr.\" = :b and \"Knd-Nr.\" = :k and \"Zimmer-Nr.\" = :z "
                           "order by \"Person-Nr.\""),
            {{"b", buchNr}, {"k", kndNr}, {"z", zimmer}});
        bool ok = true;
        // A room without guest rows still gets one record, named after the booking's customer and
        // starting at the occupancy's start.
        if (gaeste.Eof()) {
            satz.Anreise = tbBelegung->FieldByName(QStringLiteral("Belegt von"))->AsDateTime();
            satz.Name = kunde;
            satz.Vorname = kundeVorname.left(20);
            ok = ExchBelegung->WriteRecord();
        }
        // Writes one record per guest in Person-Nr. order, with GastIndex counting from 0; the
        // first failed write ends the export.
        for (int index = 0; ok && !gaeste.Eof(); gaeste.Next(), ++index) {
            satz.GastIndex = index;
            satz.Name = gaeste.Fields(0)->AsString();
            satz.Vorname = gaeste.Fields(1)->AsString();
            satz.Anreise = gaeste.Fields(2)->AsDateTime();
            satz.Kundenname = kunde.left(40);
            ok = ExchBelegung->WriteRecord();
        }
        if (!ok) {
            // the partner keeps the last complete list
            const QString dir = ExchBelegung->Directory();
            ExchBelegung->Release();
            tbBelegung->SetFiltered(false);
            MessageDlg(SVlxOpenError + QLatin1Char('\n') + dir, mtError, mbOK);
            return;
        }
    }
    tbBelegung->SetFiltered(false);
    ExchBelegung->Close();
}

void TDMTelGeb::ImportKassenumsaetze()
{
    if (!PosLinkEnabled || !ExchRechnung->Open())
        return;
    if (!kassenLeistung()) {
        ExchRechnung->Release(); // the revenues wait in their file
        return;
    }
    while (ExchRechnung->ReadNext()) {
        const TVlxRechnungSatz& s = ExchRechnung->Satz;
        // Sets m_kasseBuchNr and m_kasseKndNr, which BookKassenumsatz reads for each rate of this
        // line.
        if (!FindBelegung(s.ZimmerNr, m_kasseBuchNr, m_kasseKndNr, s.Datum)) {
            ExchRechnung->KeepLine(); // perhaps booked before the room was, or a typing error: not lost
            continue;
        }
        // Tax keys are looked up as valid on the receipt's date.
        DM->MwstSaetze->SetDate(s.Datum);
        m_kassePersonNr = 0;
        // GastIndex counts guests from 1 in Person-Nr. order. For 0, or an index past the last
        // guest, the line books without a person.
        if (s.GastIndex > 0) {
            TQuery q;
            openQuery(q,
                QStringLiteral("select \"Person-Nr.\" from \"WOHNT.DB\" where \"Buch-Nr.\" = :b and "
                               "\"Knd-Nr.\" = :k and \"Zimmer-Nr.\" = :z order by \"Person-Nr.\""),
                {{"b", m_kasseBuchNr}, {"k", m_kasseKndNr}, {"z", s.ZimmerNr}});
            for (int i = 1; !q.Eof(); q.Next(), ++i)
                if (i == s.GastIndex) {
                    m_kassePersonNr = q.Fields(0)->AsInteger();
                    break;
                }
        }
        // a line is booked whole or not at all
        int refused = -1;
        // A receipt has up to three rate and amount pairs. The first positive amount whose rate
        // has no tax key refuses the whole line before anything is written.
        for (int i = 0; i < 3 && refused < 0; ++i)
            if (s.Betrag[i] > 0 && DM->MwstSaetze->FindStKz(s.Satz[i]) < 0)
                refused = i;
        if (refused >= 0) {
            ExchRechnung->KeepLine();
            MessageDlg(
                SKassenSteuersatz.arg(s.BelegNr).arg(s.ZimmerNr).arg(FloatToStr(s.Satz[refused])), mtError, mbOK);
            continue;
        }
        try {
            // One transaction per line, so its rows commit together.
            DM->DB->StartTransaction();
            for (int i = 0; i < 3; ++i)
                if (s.Betrag[i] > 0)
                    BookKassenumsatz(s.Satz[i], s.Betrag[i]);
            DM->DB->Commit();
        } catch (const std::exception&) {
            // After a failure the transaction is undone, any half-filled row is cancelled and the
            // table is re-read. This line and every unread one are kept for the next import.
            if (DM->DB->InTransaction())
                DM->DB->Rollback();
            if (tbLstZus->State() == dsInsert)
                tbLstZus->Cancel();
            tbLstZus->Refresh();
            ExchRechnung->KeepLine();
            while (ExchRechnung->ReadNext())
                ExchRechnung->KeepLine();
            MessageDlg(SKassenFehler, mtError, mbOK);
            break;
        }
    }
    ExchRechnung->Close();
}

// Uses the receipt in ExchRechnung->Satz and the booking numbers set by ImportKassenumsaetze, so
// it belongs inside that loop.
void TDMTelGeb::BookKassenumsatz(double rate, double amount)
{
    const TVlxRechnungSatz& s = ExchRechnung->Satz;
    const int stKz = DM->MwstSaetze->FindStKz(rate);
    // Checked again here so that a missing key throws inside the caller's transaction and undoes
    // the whole line.
    if (stKz < 0)
        throw EDatabaseError(SKassenSteuersatz.arg(s.BelegNr).arg(s.ZimmerNr).arg(FloatToStr(rate)));
    tbLstZus->Append();
    try {
        tbLstZus->FieldByName(QStringLiteral("Buch-Nr."))->SetAsInteger(m_kasseBuchNr);
        tbLstZus->FieldByName(QStringLiteral("Knd-Nr."))->SetAsInteger(m_kasseKndNr);
        tbLstZus->FieldByName(kZimmerNr)->SetAsInteger(s.ZimmerNr);
        tbLstZus->FieldByName(QStringLiteral("Datum/Zeit"))->SetAsDateTime(s.Datum);
        tbLstZus->FieldByName(kZusLeistNr)->SetAsInteger(1000);
        tbLstZus->FieldByName(QStringLiteral("Anzahl"))->SetAsInteger(1);
        tbLstZus->FieldByName(QStringLiteral("Netto"))->SetAsBoolean(false);
        tbLstZus->FieldByName(QStringLiteral("STKZ"))->SetAsInteger(stKz);
        tbLstZus->FieldByName(QStringLiteral("Summe"))->SetAsFloat(amount);
        tbLstZus->FieldByName(QStringLiteral("Bezeichnung"))
            ->SetAsString((m_kasseBezeichnung + QStringLiteral(" Beleg Nr. ") + QString::number(s.BelegNr)).left(50));
        // Person-Nr. is written only when a guest was matched.
        if (m_kassePersonNr)
            tbLstZus->FieldByName(QStringLiteral("Person-Nr."))->SetAsInteger(m_kassePersonNr);
        tbLstZus->Post();
    } catch (...) {
        // Cancelled before rethrowing so the caller's rollback finds no row left in insert state.
        tbLstZus->Cancel();
        throw;
    }
}
