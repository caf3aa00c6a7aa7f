// The room and service searches on the offscreen platform: one table of
// searches run over the three kinds, driven through the named controls.
#include "DBGrid.h"
#include "DBTables.h"
#include "DataDirFixture.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "StammSuche.h"
#include "TestSupport.h"
#include "ui_StammSuche.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

using testing_support::ScriptedMessages;

// Runs every search scenario in kScenarios against each of the three kinds in kKinds, with one
// gtest instantiation per kind. For each scenario the kind's table is emptied and, if the scenario
// asks, refilled with three rows. A zero-delay timer then works the modal dialog that the kind's
// search function opens. It checks the opening state and runs the scenario's steps through the
// named controls. Finally it compares the search function's return value and the messages that
// were shown. Two further tests check the dialog's fixed appearance, and that a table which cannot
// be opened raises an EDatabaseError to the caller.
struct Kind {
    const char* name;
    std::function<TdlgStammSuche*()> create;
    int (*search)(QWidget*);
    const char* table;
    const char* caption;
    const char* kategorie;   // a category text leading to number 20; nullptr: no such item
    QStringList titles;
};

// The entries are read field by field as Kind. StdLeist has nullptr as kategorie, so its rows get
// no Typ and its category item must stay hidden. titles is the expected grid header order, left to
// right.
const Kind kKinds[] = {
    {"Zimmer", [] { return new TdlgZimmerSuche(nullptr); }, SearchZimmer, "ZIMMER", "Zimmer suchen", "E",
     {"Nummer", "Bezeichnung", "Kategorie", "Etage", "Normalpreis", "Saisonpreis", "Normalpreis p.P.", "Saisonpreis p.P."}},
    {"StdLeist", [] { return new TdlgStdLeistSuche(nullptr); }, SearchStdLeist, "Stdleist", "Standardleistung suchen",
     nullptr, {"Nummer", "Bezeichnung", "Normalpreis", "Saisonpreis"}},
    {"ZusLeist", [] { return new TdlgZusLeistSuche(nullptr); }, SearchZusLeist, "Zusleist", "Zusatzleistung suchen", "S",
     {"Nummer", "Bezeichnung", "Kategorie", "Normalpreis", "Saisonpreis"}},
};

// Parameterized over Kind. GetParam() picks the table, the search function and whether rows carry
// a Typ; db is the fixture's database.
class SearchTest : public testing_support::DataDirFixture, public ::testing::WithParamInterface<Kind> {
protected:

    // Three rows: 10 "Cola", 20 "Bier", 30 "Apfelsaft"; the categories put 20 after "E" (rooms) and "S" (services).
    void fill()
    {
        // The table name alone picks the type codes. Rooms get DZ, EZ and APP; both service tables
        // get GETR, SPEIS and WELL.
        const QString table = QString::fromLatin1(GetParam().table);
        // Worked example: in Typ order, rooms read APP(30), DZ(10), EZ(20), so a search that lands
        // on the first type at or after "E" finds 20. Services read GETR(10), SPEIS(20), WELL(30),
        // and "S" likewise finds 20.
        const QStringList typ = table == QLatin1String("ZIMMER") ? QStringList{"DZ", "EZ", "APP"} : QStringList{"GETR", "SPEIS", "WELL"};
        const QStringList names{"Cola", "Bier", "Apfelsaft"};
        // i runs 0..2, giving numbers 10, 20 and 30 in step with names[i] and typ[i].
        for (int i = 0; i < 3; ++i) {
            // Typ is written only for kinds that offer a category; the StdLeist insert leaves it
            // out.
            if (GetParam().kategorie)
                db->ExecSQL(QStringLiteral("insert into \"%1\" (\"Nummer\",\"Bezeichnung\",\"Typ\") values (:n,:b,:t)").arg(table),
                            {{"n", (i + 1) * 10}, {"b", names[i]}, {"t", typ[i]}});
            else
                db->ExecSQL(QStringLiteral("insert into \"%1\" (\"Nummer\",\"Bezeichnung\") values (:n,:b)").arg(table),
                            {{"n", (i + 1) * 10}, {"b", names[i]}});
        }
    }
};

// One step on the dialog: choose an item, type, press "Suchen".
void Search(TdlgStammSuche* dlg, QRadioButton* item, QLineEdit* edit, const QString& text)
{
    // The click lands 4 pixels from the left edge at half height, on the button's indicator, as a
    // user would click it.
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(4, item->height() / 2));
    // Choosing an item must enable its edit; otherwise the text set below would not take part in
    // the search.
    EXPECT_TRUE(edit->isEnabled());
    // setText fills the edit directly, without typing key by key.
    edit->setText(text);
    QTest::mouseClick(dlg->ui->pbSuchen, Qt::LeftButton);
}

// One step sequence, run once for each kind. expected is what the kind's search function must
// return; -1 is expected when the dialog is cancelled or the table is empty.
struct Scenario {
    const char* name;
    bool filled;
    // run must leave the dialog closed. If it does not, the test reports a failure and rejects the
    // dialog, so the modal call still returns.
    std::function<void(TdlgStammSuche*, const Kind&)> run;   // ends with the dialog closed
    int expected;
    const char* message;                                     // shown on the way; nullptr: none
};

// Pressing Ok takes the current row as the search result.
void Ok(TdlgStammSuche* d)
{
    QTest::mouseClick(d->ui->pbOk, Qt::LeftButton);
}

// Every scenario starts with the dialog as it opens, on "Nummer:". The rows are 10 Cola, 20 Bier
// and 30 Apfelsaft.
const Scenario kScenarios[] = {
    {"ExactNumber", true, [](TdlgStammSuche* d, const Kind&) { Search(d, d->ui->rbNummer, d->ui->edNummer, "20"); Ok(d); }, 20, nullptr},
    {"NearestName", true,
     [](TdlgStammSuche* d, const Kind&) { Search(d, d->ui->rbBezeichnung, d->ui->edBezeichnung, "Bo"); Ok(d); }, 10, nullptr},
    {"MissingNumberKeepsTheRow", true,
     [](TdlgStammSuche* d, const Kind&) {
         // The first search puts the row on 20.
         Search(d, d->ui->rbNummer, d->ui->edNummer, "20");
         // 99 does not exist; the row stays on 20, and no message is expected.
         Search(d, d->ui->rbNummer, d->ui->edNummer, "99");
         Ok(d);
     },
     20, nullptr},
    {"NameOrderStaysAfterTheSearch", true,
     [](TdlgStammSuche* d, const Kind&) {
         // An empty name search only switches to the name order. Apfelsaft is then first and
         // current, so Ok returns 30.
         Search(d, d->ui->rbBezeichnung, d->ui->edBezeichnung, "");
         EXPECT_EQ(d->tbStamm->IndexName(), QStringLiteral("Bezeichnungen"));
         EXPECT_EQ(d->ui->DBGrid1->Model()->FieldText(0, "Bezeichnung"), QStringLiteral("Apfelsaft"));
         Ok(d);
     },
     30, nullptr},
    {"Category", true,
     [](TdlgStammSuche* d, const Kind& k) {
         // For kinds without a category, the item must be hidden from the dialog. A plain number
         // search keeps the expected 20 valid for every kind.
         if (!k.kategorie) {
             EXPECT_FALSE(d->ui->rbKategorie->isVisibleTo(d));
             Search(d, d->ui->rbNummer, d->ui->edNummer, "20");
         } else {
             // "E" and "S" lead to 20, as traced in fill().
             Search(d, d->ui->rbKategorie, d->ui->edKategorie, QString::fromLatin1(k.kategorie));
             EXPECT_EQ(d->tbStamm->IndexName(), QStringLiteral("Typen"));
         }
         Ok(d);
     },
     20, nullptr},
    {"DoubleClickOnARow", true,
     [](TdlgStammSuche* d, const Kind&) {
         // The clicks go to the cell in column 1 of the row holding 30, wherever that row sits in
         // the grid.
         TDBGrid* grid = d->ui->DBGrid1;
         const int row = grid->Model()->FindRow("Nummer", 30);
         ASSERT_GE(row, 0);
         const QRect cell = grid->visualRect(grid->model()->index(row, 1));
         // The single click makes the row current; the double click is expected to take it and
         // close the dialog.
         QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
         QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
         // If the double click left the dialog open, it is rejected here. The search then returns
         // -1 and the expected 30 fails.
         if (d->isVisible())
             d->reject();
     },
     30, nullptr},
    {"CancelAfterASearch", true,
     [](TdlgStammSuche* d, const Kind&) {
         // The search has already positioned the row on 20, yet cancelling must still return -1.
         Search(d, d->ui->rbNummer, d->ui->edNummer, "20");
         QTest::mouseClick(d->ui->pbCancel, Qt::LeftButton);
     },
     -1, nullptr},
    {"EscapeAfterASearch", true,
     [](TdlgStammSuche* d, const Kind&) {
         Search(d, d->ui->rbNummer, d->ui->edNummer, "20");
         // Escape is sent to the dialog itself and must act as cancel.
         QTest::keyClick(d, Qt::Key_Escape);
     },
     -1, nullptr},
    {"OkOnAnEmptyTable", false, [](TdlgStammSuche* d, const Kind&) { Ok(d); }, -1, nullptr},
    {"NumberThatIsNoInteger", true,
     [](TdlgStammSuche* d, const Kind&) {
         // "zehn" is not an integer, so a message is shown and answered with mrOk. The dialog
         // stays open on its first row, 10, which Ok then returns.
         Search(d, d->ui->rbNummer, d->ui->edNummer, "zehn");
         EXPECT_TRUE(d->isVisible());
         Ok(d);
     },
     10, "'zehn' ist kein gültiger Integerwert."},
};

TEST_P(SearchTest, EachSearchOverEveryKind)
{
    // Held for the whole loop, so it covers every dialog the scenarios open.
    testing_support::ExpectModalWindows modal;
    const Kind& kind = GetParam();
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.name);
        // Each scenario starts from an empty table, so rows from the one before cannot affect it.
        db->ExecSQL(QStringLiteral("delete from \"%1\"").arg(QString::fromLatin1(kind.table)));
        if (s.filled)
            fill();
        // A fresh script for each scenario. One mrOk is queued only when the scenario expects a
        // message.
        ScriptedMessages messages;
        if (s.message)
            messages.Answer(mrOk);
        bool seen = false;
        // search() at the end of this iteration blocks in the dialog's modal loop. The zero timer
        // fires inside that loop, where the dialog is the active modal widget. The captured
        // references live until search() returns, within this iteration.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<TdlgStammSuche*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves only this lambda. seen then stays false and the check after
            // search() reports it.
            ASSERT_TRUE(dlg);
            seen = true;
            // Opens on "Nummer:", its edit alone enabled and focused.
            EXPECT_TRUE(dlg->ui->rbNummer->isChecked());
            EXPECT_TRUE(dlg->ui->edNummer->isEnabled());
            EXPECT_FALSE(dlg->ui->edBezeichnung->isEnabled());
            EXPECT_EQ(dlg->focusWidget(), dlg->ui->edNummer);
            s.run(dlg, kind);
            // A dialog the scenario left open is rejected, so search() returns and the loop goes
            // on.
            if (dlg->isVisible()) {
                ADD_FAILURE() << "dialog still open";
                dlg->reject();
            }
        });
        // The search function opens the dialog modally with no parent and returns the chosen
        // number.
        EXPECT_EQ(kind.search(nullptr), s.expected);
        EXPECT_TRUE(seen);
        // Answers that were queued but not needed would show up here as a mismatch in the texts.
        EXPECT_EQ(messages.Texts(), s.message ? QStringList{QString::fromUtf8(s.message)} : QStringList{});
    }
}

TEST_P(SearchTest, LooksAsItsKindSays)
{
    const Kind& kind = GetParam();
    // The dialog is built directly, not through the search function, so nothing opens it modally.
    std::unique_ptr<TdlgStammSuche> dlg(kind.create());
    // The table is opened before the dialog is shown, so the grid model has its columns for the
    // header check below.
    dlg->OpenTable();
    dlg->show();
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8(kind.caption));
    EXPECT_EQ(dlg->ui->rgSuche->title(), QStringLiteral("Suche nach"));
    // Checked after show(), where isVisible reflects whether the category item was hidden.
    EXPECT_EQ(dlg->ui->rbKategorie->isVisible(), kind.kategorie != nullptr);
    EXPECT_EQ(dlg->ui->edNummer->maxLength(), 8);
    EXPECT_EQ(dlg->ui->edBezeichnung->maxLength(), 40);
    EXPECT_EQ(dlg->ui->edKategorie->maxLength(), 40);
    // Enter takes the row ("Ok"); in a search field it searches
    for (QPushButton* b : {dlg->ui->pbSuchen, dlg->ui->pbCancel})
        EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->objectName().toStdString();
    EXPECT_TRUE(dlg->ui->pbOk->isDefault());
    TDataSetModel* model = dlg->ui->DBGrid1->Model();
    QStringList titles;
    for (int c = 0; c < model->columnCount(); ++c)
        titles << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, kind.titles);
    // The grid must not allow edits; the dialog only chooses a row.
    EXPECT_TRUE(dlg->ui->DBGrid1->Model()->ReadOnly());
}

TEST_P(SearchTest, ATableThatCannotBeOpenedReachesTheCaller)
{
    // The dropped table only affects this test's data directory.
    db->ExecSQL(QStringLiteral("drop table \"%1\"").arg(QString::fromLatin1(GetParam().table)));
    try {
        // The error must leave the search function as an EDatabaseError and not be shown as a
        // message. The failure line runs only if nothing is thrown.
        GetParam().search(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: "))) << e.what();
    }
    // No dialog may be left open after the failure.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Each test is named after its kind, for example SearchTest.EachSearchOverEveryKind/Zimmer.
INSTANTIATE_TEST_SUITE_P(StammSuche, SearchTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
