/*
 * Binds the data-aware controls of an address form to one data source by the field name each
 * control carries in its "DataField" property, and looks up a country's name from its code. Lookup
 * combo boxes whose field appears in kChoices also get a list source on a table of the global data
 * module, keyed by "Kuerzel"; the other recognised control kinds get only source and field.
 * BindAdrControls reads DM as soon as a listed lookup field occurs, so the data module must exist
 * with its tables by then.
 */
#include "AdrControls.h"

#include "DBCtrls.h"
#include "DBTables.h"
#include "Datenbank.h"

#include <QString>

namespace {

// One lookup field of the address forms: the field name it matches, the data-module member holding
// the table to list, and the list fields as one semicolon-separated string handed unchanged to
// SetListField.
struct Choice {
    const char* field;
    // A pointer to a TDM member, resolved through DM only when a form is bound, so the table is
    // the one of whatever data module exists at that moment.
    TTable* TDM::*table;
    const char* listField;
};

const Choice kChoices[] = {
    {"Anrede", &TDM::tbAnrede, "Kuerzel;Anredetext"},
    {"Land", &TDM::tbLand, "Kuerzel;Name"},
    {"Kreditkarten-Firma", &TDM::tbKredBank, "Kuerzel;Name"},
};

// A field that is not in kChoices leaves the combo's list source, key field and list field as they
// were.
void BindChoice(QWidget* form, TDBLookupComboBox* combo, const QString& field)
{
    for (const Choice& c : kChoices) {
        if (field != QString::fromUtf8(c.field))
            continue;
        // The list source is owned by form and so lives as long as the form; its name follows the
        // combo's, e.g. a combo "cbLand" gives "dsList_cbLand".
        auto* list = new TDataSource(form);
        list->setObjectName(QStringLiteral("dsList_") + combo->objectName());
        list->SetDataSet(DM->*c.table);
        combo->SetListSource(list);
        combo->SetKeyField(QStringLiteral("Kuerzel"));
        combo->SetListField(QString::fromUtf8(c.listField));
    }
}

} // namespace

void BindAdrControls(QWidget* form, TDataSource* source)
{
    // findChildren searches recursively, so controls inside tab pages or group boxes are bound as
    // well.
    for (QWidget* w : form->findChildren<QWidget*>()) {
        const QVariant property = w->property("DataField");
        // Widgets without the dynamic property are skipped; a property holding an empty string
        // still counts and binds with an empty field name.
        if (!property.isValid())
            continue;
        const QString field = property.toString();
        // Lookup combos get their list first, then source and field, and skip the generic branch
        // below.
        if (auto* lookup = qobject_cast<TDBLookupComboBox*>(w)) {
            BindChoice(form, lookup, field);
            lookup->SetDataSource(source);
            lookup->SetDataField(field);
            continue;
        }
        // Each cast yields the control as the TDataAware base that carries SetDataSource and
        // SetDataField; a widget of any other type stays unbound even when it names a "DataField".
        TDataAware* control = nullptr;
        if (auto* edit = qobject_cast<TDBEdit*>(w))
            control = edit;
        else if (auto* date = qobject_cast<TDBDateEdit*>(w))
            control = date;
        else if (auto* check = qobject_cast<TDBCheckBox*>(w))
            control = check;
        else if (auto* text = qobject_cast<TDBText*>(w))
            control = text;
        if (control) {
            control->SetDataSource(source);
            control->SetDataField(field);
        }
    }
}

QString LandName(const TDataSet* row)
{
    // Any std::exception from reading the "Land" field or from the lookup also ends as an empty
    // name.
    try {
        const QString code = row->FieldByName(QStringLiteral("Land"))->AsString();
        // No code, no data module or a closed country table give an empty name instead of a
        // lookup.
        if (code.isEmpty() || !DM || !DM->tbLand->Active())
            return QString();
        return DM->tbLand->Lookup(QStringLiteral("Kuerzel"), code, QStringLiteral("Name")).toString();
    } catch (const std::exception&) {
        return QString(); // an unknown code shows no name
    }
}
