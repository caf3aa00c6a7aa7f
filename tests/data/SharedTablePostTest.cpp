// The shared room, service and lookup tables of the data module refuse a row
// without its required fields with the dataset layer's text (under the field's
// label), and keep the row pending so that an editor can show it again.
#include "DmFixture.h"

#include "Exceptions.h"

#include <functional>
#include <vector>

namespace {

// Each case names a table of the data module and gives field values that lack one required field.
// It then names that field, the label the refusal message should use, and the value that completes
// the row.
struct PostCase {
    const char* what;
    std::function<TTable*(TDM*)> table;
    std::vector<std::pair<const char*, QVariant>> given;
    const char* missingField;
    const char* shownAs; // the field's label in the message
    QVariant completion;
};

} // namespace

using SharedTablePostTest = DmFixture;

TEST_F(SharedTablePostTest, RequiredFieldsAreRefusedAndTheRowStaysPending)
{
    // The data directory must exist before the module is created and opened on it.
    makeDataDir();
    TDM* dm = newDM();
    ASSERT_TRUE(dm->OpenDatabase()) << dm->OpenErrorText.toStdString();

    // Rooms show their "Typ" field under the label "Kategorie"; the blank-code case proves that
    // five blanks count as no value.
    const std::vector<PostCase> cases = {
        {"room without category", [](TDM* d) { return d->tbZimmer; }, {{"Nummer", 101}}, "Typ", "Kategorie", "DZ"},
        {"room without number", [](TDM* d) { return d->tbZimmer; }, {{"Typ", "EZ"}}, "Nummer", "Nummer", 102},
        {"standard service without number", [](TDM* d) { return d->tbStdLeist; }, {{"Bezeichnung", "Parkplatz"}},
         "Nummer", "Nummer", 10},
        {"additional service without category", [](TDM* d) { return d->tbZusLeist; }, {{"Nummer", 1000}}, "Typ",
         "Typ", "KASSE"},
        {"additional service without number", [](TDM* d) { return d->tbZusLeist; }, {{"Typ", "GETR"}}, "Nummer",
         "Nummer", 1001},
        {"country without code", [](TDM* d) { return d->tbLand; }, {{"Name", "Färöer"}}, "Kuerzel", "Kuerzel", "FO"},
        {"salutation without code", [](TDM* d) { return d->tbAnrede; }, {{"Anredetext", "Professor"}}, "Kuerzel",
         "Kuerzel", "PRF"},
        {"room category without code", [](TDM* d) { return d->tbZimmTyp; }, {{"Bezeichnung", "Turmzimmer"}},
         "Kuerzel", "Kuerzel", "TURM"},
        {"service category without code", [](TDM* d) { return d->tbLeistTyp; }, {{"Bezeichnung", "Garage"}},
         "Kuerzel", "Kuerzel", "GARAG"},
        {"room category with a code of blanks", [](TDM* d) { return d->tbZimmTyp; },
         {{"Kuerzel", "     "}, {"Bezeichnung", "Leer"}}, "Kuerzel", "Kuerzel", "LEER"},
        {"card company without code", [](TDM* d) { return d->tbKredBank; }, {{"Name", "Hauskarte"}}, "Kuerzel",
         "Kuerzel", "HAUS"},
    };
    for (const PostCase& c : cases) {
        TTable* t = c.table(dm);
        // Cases run one after another on the same open module, so each measures its own row count
        // first.
        const int before = t->RecordCount();
        t->Append();
        for (const auto& [field, value] : c.given)
            t->FieldByName(QString::fromUtf8(field))->SetValue(value);
        try {
            t->Post();
            ADD_FAILURE() << c.what << ": posted";
        } catch (const EDatabaseError& e) {
            // Only EDatabaseError is caught; any other exception escapes and fails the whole test.
            EXPECT_EQ(e.Message().toStdString(),
                      QStringLiteral("Feld '%1' muss einen Wert haben.").arg(QString::fromUtf8(c.shownAs)).toStdString())
                << c.what;
        }
        // The refused row must still be in insert state and must not have been written, so the
        // same buffer can be completed below.
        EXPECT_EQ(t->State(), dsInsert) << c.what;
        EXPECT_EQ(t->RecordCount(), before) << c.what;

        // completed, the same pending row is written
        t->FieldByName(QString::fromUtf8(c.missingField))->SetValue(c.completion);
        t->Post();
        EXPECT_EQ(t->RecordCount(), before + 1) << c.what;
        EXPECT_TRUE(t->Locate(QString::fromUtf8(c.missingField), c.completion)) << c.what;
        for (const auto& [field, value] : c.given) {
            // Blank given values are skipped, because the blank code was overwritten by the
            // completion and would no longer match.
            if (!value.toString().trimmed().isEmpty()) { // blanks are no value
                EXPECT_EQ(t->FieldByName(QString::fromUtf8(field))->Value().toString().toStdString(),
                          value.toString().toStdString())
                    << c.what;
            }
        }
    }
}
