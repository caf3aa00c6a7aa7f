/*
 * Implements the print manager. The last TDMDruck constructed registers itself in DMDruck, and
 * printing goes through a chooser function that the program installs. Every report gets product,
 * hotel-record and settings variables, and report expressions can call "Lookup" through the
 * handler that DefineStandardVariables installs. ReportFunctionHandler splits the call text, and
 * LookupValue runs a parameterised query built only from catalogue names. PrintDataSetRow steps a
 * list print through its data set using the shared PrintRecordCount and PrintRecordIndex counters.
 */
#include "DruckManager.h"

#include "ConfigStatus.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "FieldClasses.h"
#include "HotelSettings.h"
#include "Paths.h"
#include "ReportBinding.h"
#include "ReportJob.h"
#include "SysUtils.h"
#include "TableCatalogue.h"
#include "VersionInfo.h"


int PrintRecordCount = 0;
int PrintRecordIndex = 0;
TDMDruck* DMDruck = nullptr;

namespace {

// Drops control characters below 32 (for example CR and LF) at the edges of call parts, but keeps
// tabs; a space (32) is never skipped.
bool isSkippedControl(QChar c)
{
    return c.unicode() < 32 && c != u'\t';
}

// A value of the hotel record, empty when the table is not open or has no row.
class Firma {
public:
    // The table is chosen once, at construction; if DM is null or tbFirma is closed or empty,
    // every accessor returns an empty string, 0 or 0.0 without touching a field.
    Firma() : m_table(DM && DM->tbFirma->Active() && !DM->tbFirma->IsEmpty() ? DM->tbFirma : nullptr) {}
    QString text(const char* field) const { return m_table ? m_table->FieldByName(QString::fromUtf8(field))->AsString() : QString(); }
    int integer(const char* field) const { return m_table ? m_table->FieldByName(QString::fromUtf8(field))->AsInteger() : 0; }
    double number(const char* field) const { return m_table ? m_table->FieldByName(QString::fromUtf8(field))->AsFloat() : 0.0; }

private:
    TTable* m_table;
};

// The key as the field's type needs it; raises EConvertError with the text at fault.
void bindKey(TParam& param, TFieldType type, const QString& key)
{
    // Types are tested in this order, and anything unmatched is bound as the unchanged text.
    // Integer text goes through StrToInt, which raises on its own. Booleans accept "1", "true" or
    // "ja" and "0", "false" or "nein" after trimming and lowercasing, so " JA " binds true.
    if (IsIntegerField(type)) {
        param.SetAsInteger(StrToInt(key));
    } else if (IsNumericField(type)) {
        double n = 0.0;
        if (!TryStrToFloat(key, n))
            throw EConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(key));
        param.SetAsFloat(n);
    } else if (IsDateTimeField(type)) {
        TDateTime d = 0.0;
        if (!TryStrToDateTime(key, d))
            throw EConvertError(QStringLiteral("'%1' ist kein gültiges Datum").arg(key));
        param.SetAsDateTime(d);
    } else if (IsBooleanField(type)) {
        const QString k = key.trimmed().toLower();
        if (k == u"1" || k == u"true" || k == u"ja")
            param.SetAsBoolean(true);
        else if (k == u"0" || k == u"false" || k == u"nein")
            param.SetAsBoolean(false);
        else
            throw EConvertError(QStringLiteral("'%1' ist kein gültiger Wahrheitswert").arg(key));
    } else {
        param.SetAsString(key);
    }
}

QString quoted(const QString& name)
{
    // Doubles embedded quotes for SQL identifiers: Kto"Nr becomes "Kto""Nr".
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

TDMDruck::TDMDruck(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DMDruck"));
    // A later instance replaces an earlier one here; the destructor clears DMDruck only while it
    // still points to this instance, so destroying an older instance leaves a newer one
    // registered.
    DMDruck = this;
}

TDMDruck::~TDMDruck()
{
    if (DMDruck == this)
        DMDruck = nullptr;
}

TDMDruck::ShowReportDialogFunction& TDMDruck::ShowReportDialog()
{
    // One function is shared by all instances and stays empty until the program assigns it; until
    // then PrintReport raises.
    static ShowReportDialogFunction function;
    return function;
}

void TDMDruck::PrintReport(const QString& Name, ReportJob& LL)
{
    if (!ShowReportDialog())
        throw Exception(QStringLiteral("Die Reportauswahl ist nicht verfügbar."));
    ShowReportDialog()(Name, CfgStatus->ReportsDir, CfgStatus->PrinterSettingsDir, CfgStatus->ReportTemplatesDir, LL);
}

void TDMDruck::DefineStandardVariables(ReportJob& LL)
{
    // A handler the job already has is kept. The installed one calls back into this instance's
    // ReportFunctionHandler.
    if (!LL.hasExtFctHandler()) {
        LL.setExtFctHandler([this](const QString& contents, bool isEvaluation, QString& value, bool& isError, QString& errorText) {
            ReportFunctionHandler(this, contents, isEvaluation, value, isError, errorText);
        });
    }
    const QString version = TConfigStatus::GetProductVersion();
    LLDefineVarText(LL, QStringLiteral("Lizenz.Hersteller"), GetVersionInfoString(ProgramFilePath(), 0));
    LLDefineVarText(LL, QStringLiteral("Lizenz.Programm"), TConfigStatus::GetProductName());
    LLDefineVarText(LL, QStringLiteral("Lizenz.Version"), version);
    LLDefineVarText(LL, QStringLiteral("Lizenz.ProgrammVersion"), TConfigStatus::GetProductTitle());
    LLDefineVarText(LL, QStringLiteral("Lizenz.Copyright"), QStringLiteral("Alle Rechte vorbehalten. Version ") + version);

    // One Firma serves all the Mandant and Einstellungen values, so they all come from the same
    // table state; Mandant.Id is always 1.
    const Firma firma;
    LLDefineVarInteger(LL, QStringLiteral("Mandant.Id"), 1);
    // Each pair is the variable suffix, then the hotel-record field name; for example,
    // Mandant.Hausnr is read from field "Hausnr.".
    const std::pair<const char*, const char*> texts[] = {
        {"Name1", "Name1"}, {"Name2", "Name2"}, {"Name3", "Name3"},
        {"Strasse", "Strasse"}, {"Hausnr", "Hausnr."}, {"Plz", "Plz."}, {"Ort", "Ort"}, {"Land", "Land"},
        {"Telefon1", "Tel.1"}, {"Telefon2", "Tel.2"}, {"Telefax1", "Fax"},
        {"EMail", "EMail"}, {"WebSite", "WWW"},
        {"SteuerId", "Steuer-ID"}, {"EUSteuerId", "EU-Steuer-ID"},
        {"Registergericht", "Register"}, {"Geschaeftsfuehrung", "GFuehrung"},
        {"Bank1_Name", "Bank1_Name"}, {"Bank1_Blz", "Bank1_Blz."}, {"Bank1_KtoNr", "Bank1_Kto.-Nr."},
        {"Bank1_IBAN", "Bank1_IBAN"}, {"Bank1_BIC", "Bank1_BIC"},
        {"Bank2_Name", "Bank2_Name"}, {"Bank2_Blz", "Bank2_Blz."}, {"Bank2_KtoNr", "Bank2_Kto.-Nr."},
        {"Bank2_IBAN", "Bank2_IBAN"}, {"Bank2_BIC", "Bank2_BIC"},
        {"DruckName1", "Druckname1"}, {"DruckName2", "Druckname2"},
    };
    for (const auto& [variable, field] : texts)
        LLDefineVarText(LL, QStringLiteral("Mandant.") + QString::fromUtf8(variable), firma.text(field));

    // Seasons, times, tax keys and currency come from HotelSettings, while discount, payment terms
    // and Kurtaxe come from the hotel record.
    const THotelSettings& s = HotelSettings;
    LLDefineVarInteger(LL, QStringLiteral("Einstellungen.Id"), 1);
    LLDefineVarFloat(LL, QStringLiteral("Einstellungen.Rabatt"), firma.number("Rabatt"));
    LLDefineVarInteger(LL, QStringLiteral("Einstellungen.SkontoTage"), firma.integer("Skonto-Tage"));
    LLDefineVarFloat(LL, QStringLiteral("Einstellungen.SkontoSatz"), firma.number("Skonto-Satz"));
    LLDefineVarInteger(LL, QStringLiteral("Einstellungen.NettoTage"), firma.integer("Netto-Tage"));
    const std::pair<const char*, TDateTime> dates[] = {
        {"Saison1von", s.Saison1Von}, {"Saison1bis", s.Saison1Bis}, {"Saison2von", s.Saison2Von},
        {"Saison2bis", s.Saison2Bis}, {"CheckInZeit", s.CheckInZeit}, {"CheckOutZeit", s.CheckOutZeit},
    };
    for (const auto& [variable, value] : dates)
        LLDefineVarDate(LL, QStringLiteral("Einstellungen.") + QString::fromUtf8(variable), value);
    LLDefineVarBoolean(LL, QStringLiteral("Einstellungen.Nettopreise"), s.NettoPreise);
    LLDefineVarInteger(LL, QStringLiteral("Einstellungen.StKz"), s.VorgabeStKZ);
    LLDefineVarInteger(LL, QStringLiteral("Einstellungen.StKzLogis"), s.VorgabeStKZLogis);
    LLDefineVarBoolean(LL, QStringLiteral("Einstellungen.Preisangleichung"), s.Preisangleichung);
    LLDefineVarText(LL, QStringLiteral("Einstellungen.WaehrungsKz"), s.WaehrungKZ);
    LLDefineVarText(LL, QStringLiteral("Einstellungen.ZweitWKz"), s.ZweitWKZ);
    LLDefineVarFloat(LL, QStringLiteral("Einstellungen.ZweitWKurs"), s.ZweitWKurs);
    LLDefineVarFloat(LL, QStringLiteral("Einstellungen.Kurtaxe1"), firma.number("Kurtaxe normal"));
    LLDefineVarFloat(LL, QStringLiteral("Einstellungen.Kurtaxe2"), firma.number("Kurtaxe saison"));
}

QStringList SplitReportFunctionCall(const QString& contents)
{
    QStringList parts;
    const qsizetype n = contents.size();
    qsizetype i = 0;
    // Empty contents produce no parts and end up as five empty parts. Text beyond five parts is
    // kept, but the handler reads only the first five.
    while (n > 0) {
        while (i < n && isSkippedControl(contents[i]))
            ++i;
        QString part;
        // Inside quotes, ";" does not split and "" yields one quote. Any text after the closing
        // quote, up to the next ";", is appended to the same part.
        if (i < n && contents[i] == u'"') {
            ++i;
            while (i < n) {
                if (contents[i] == u'"') {
                    if (i + 1 < n && contents[i + 1] == u'"') {
                        part += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                part += contents[i++];
            }
        }
        while (i < n && contents[i] != u';')
            part += contents[i++];
        // Example: Lookup;"Kunden";Name;Nr;"a;b" gives Lookup, Kunden, Name, Nr and a;b. Leading
        // spaces are not removed.
        while (!part.isEmpty() && isSkippedControl(part.back()))
            part.chop(1);
        parts.append(part);
        if (i >= n)
            break;
        ++i;  // the ";"
        // A trailing ";" adds one empty final part, so "a;" yields "a" and "".
        if (i == n) {
            parts.append(QString());
            break;
        }
    }
    while (parts.size() < 5)
        parts.append(QString());
    return parts;
}

void TDMDruck::ReportFunctionHandler(QObject* /*Sender*/, const QString& Contents, bool /*IsEvaluation*/, QString& Value,
                                     bool& IsError, QString& ErrorText)
{
    // Both outputs are cleared first, so any failure leaves an empty value. Evaluation and design
    // calls are treated alike.
    Value.clear();
    ErrorText.clear();
    const QStringList parts = SplitReportFunctionCall(Contents);
    if (parts[0].compare(QLatin1String("Lookup"), Qt::CaseInsensitive) == 0) {
        // Parts 1 to 4 are the table, the result field, the key field and the key value.
        IsError = !LookupValue(this, parts[1], parts[2], parts[3], parts[4], Value, ErrorText);
    } else {
        ErrorText = QStringLiteral("Unbekannte Funktion: '") + parts[0] + u'\'';
        IsError = true;
    }
}

bool TDMDruck::LookupValue(QObject* /*Owner*/, const QString& TableName, const QString& ResultField, const QString& KeyField,
                           const QString& KeyValue, QString& Value, QString& ErrorText)
{
    Value.clear();
    // Names come from report files: only the catalogue's own spelling reaches the SQL text.
    static const QList<TableDef> catalogue = hotel_catalogue::Catalogue();
    const TableDef* table = hotel_catalogue::FindTable(catalogue, TableName);
    if (!table) {
        ErrorText = QStringLiteral("Die Tabelle \"%1\" ist für Lookup nicht zugelassen.").arg(TableName);
        return false;
    }
    const int result = hotel_catalogue::FieldIndex(*table, ResultField);
    const int key = hotel_catalogue::FieldIndex(*table, KeyField);
    if (result < 0 || key < 0)
        return true;  // a missing field reads as null: no error
    try {
        TQuery query(nullptr);
        query.SetDatabaseName(QStringLiteral("dbHotel"));
        // Only quoted catalogue names are placed in the SQL text; the key value always travels as
        // the :key parameter.
        QString sql = QStringLiteral("select %1 from %2 where %3 = :key")
                          .arg(quoted(table->fields[result].name), quoted(table->paradoxName), quoted(table->fields[key].name));
        if (!table->primaryKey.isEmpty()) {
            QStringList order;
            for (const QString& f : table->primaryKey)
                order << quoted(f);
            // When several rows match, the value comes from the first row in primary-key order.
            sql += QStringLiteral(" order by ") + order.join(QStringLiteral(", "));
        }
        query.SQL().SetText(sql);
        bindKey(query.ParamByName(QStringLiteral("key")), table->fields[key].type, KeyValue);
        query.Open();
        // No matching row or a null value yields an empty Value and still returns true.
        if (!query.Eof() && !query.Fields(0)->IsNull())
            Value = query.Fields(0)->AsString();
        query.Close();
        return true;
    } catch (const std::exception& e) {
        ErrorText = ExceptionText(e);
        return false;
    }
}

void PrintDataSetRow(ReportJob& LL, const QString& Prefix, TDataSet* DataSet, bool IsDesignMode, int& Percentage,
                     bool& IsLastRecord)
{
    LLDefineDataSetFields(LL, Prefix, DataSet, DataSet->Eof());
    // The progress is taken before the row advances, from the counters as the caller set them.
    Percentage = static_cast<int>(Round(Percent(PrintRecordCount, PrintRecordIndex)));
    if (IsDesignMode)
        return;
    // In design mode the row neither advances nor counts, so the designer keeps seeing the same
    // row.
    ++PrintRecordIndex;
    DataSet->Next();
    // Example with three rows: calls one and two advance; on call three Next reaches Eof, which
    // sets IsLastRecord, rewinds to the first row and resets the index to 0.
    if (DataSet->Eof()) {
        IsLastRecord = true;
        DataSet->First();
        PrintRecordIndex = 0;
    }
}
