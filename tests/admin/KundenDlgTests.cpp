// The customer and invoice-address dialogs on the offscreen platform: the two
// searches as one table, the customer editor with its address links, the
// invoice-address editor; every outcome read back from the database.
#include "FirmaFixture.h"

#include "WhenShown.h"
#include "AddKndAnsch.h"
#include "Application.h"
#include "Controls.h"
#include "DBCtrls.h"
#include "DBGrid.h"
#include "EditKnd.h"
#include "EditRAnschr.h"
#include "KQDBCtrls.h"
#include "KndSuche.h"
#include "NumKreis.h"
#include "Shell.h"
#include "ui_AddKndAnsch.h"
#include "ui_EditKnd.h"
#include "ui_EditRAnschr.h"
#include "ui_KndSuche.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using testing_support::ScriptedMessages;

namespace {

using testing_support::WhenShown;

void Click(QAbstractButton* button)
{
    // A click on a disabled button does nothing, so the test stops here instead of going on
    // silently.
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    // The click lands near the left edge, where a radio button's indicator is. On a wide button, a
    // click at the centre can miss the area that reacts.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
}

// Replaces what an edit shows, as the user types it.
void Type(QLineEdit* edit, const QString& text)
{
    // Unlike FirmenDlgTest::type, empty text sends no keys and leaves the old text selected rather
    // than cleared.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Every test starts with the data module open. The static helpers reach the database through the
// global DM.
class KundenFixture : public FirmaFixture {
public:
    void SetUp() override
    {
        FirmaFixture::SetUp();
        // the main window's exception handler
        TApplication::Instance()->OnException = HandleDBEngineError;
        openDM();
    }
    void TearDown() override
    {
        // Cleared, so no later test runs with this handler installed.
        TApplication::Instance()->OnException = nullptr;
        FirmaFixture::TearDown();
    }

    static void exec(const QString& sql, const QVariantMap& params = {}) { DM->DB->ExecSQL(sql, params); }

    // Returns the first column of the first row, or a null QVariant when the query returns no row.
    static QVariant value(const QString& sql, const QVariantMap& params = {})
    {
        TQuery q;
        q.SetDatabase(DM->DB.get());
        q.SQL().Add(sql);
        // Each map entry is bound to the parameter of the same name.
        for (auto it = params.begin(); it != params.end(); ++it)
            q.ParamByName(it.key()).Value = it.value();
        q.Open();
        return q.Eof() ? QVariant() : q.Fields(0)->Value();
    }

    // Street, town and country are fixed; only the number, name, postcode and search term vary.
    static void addKunde(int nummer, const QString& name, const QString& plz, const QString& such)
    {
        exec(QStringLiteral("insert into \"KUNDE\" (\"Nummer\",\"Name\",\"Plz.\",\"Suchbegriff\",\"Strasse\",\"Ort\",\"Land\") "
                            "values (:n,:name,:plz,:such,'Hauptstr.','Berlin','DE')"),
             {{"n", nummer}, {"name", name}, {"plz", plz}, {"such", such}});
    }
    // An omitted typ binds a null QVariant, so AnschriftenTyp is stored as null.
    static void addRAnschr(int nummer, const QString& name1, const QString& plz, const QString& such,
                           const QVariant& typ = {})
    {
        exec(QStringLiteral("insert into \"RANSCHR\" (\"Nummer\",\"Name1\",\"Plz.\",\"Suchbegriff\",\"Ort\",\"AnschriftenTyp\") "
                            "values (:n,:name,:plz,:such,'Bonn',:typ)"),
             {{"n", nummer}, {"name", name1}, {"plz", plz}, {"such", such}, {"typ", typ}});
    }
    static void link(int kunde, int anschrift)
    {
        exec(QStringLiteral("insert into \"KNDANSCH\" (\"Knd-Nr.\",\"RAnschr-Nr.\") values (:k,:a)"),
             {{"k", kunde}, {"a", anschrift}});
    }
    // Ordered by address number, so the result can be compared with a fixed list.
    static QList<int> links(int kunde)
    {
        TQuery q;
        q.SetDatabase(DM->DB.get());
        q.SQL().Add(QStringLiteral("select \"RAnschr-Nr.\" from \"KNDANSCH\" where \"Knd-Nr.\" = :k order by 1"));
        q.ParamByName(QStringLiteral("k")).Value = kunde;
        q.Open();
        QList<int> result;
        for (q.First(); !q.Eof(); q.Next())
            result << q.Fields(0)->AsInteger();
        return result;
    }
    // The table name goes into the SQL text, since it cannot be passed as a parameter.
    static int count(const QString& table)
    {
        return value(QStringLiteral("select count(*) from \"%1\"").arg(table)).toInt();
    }
    // Runs an editor's entry routine with the steps given for its dialog, which end with it closed.
    template <class Dlg>
    static bool runEditor(TTable* table, const std::function<bool()>& entry, const std::function<void(Dlg*)>& steps)
    {
        // steps must run while entry is still running, so the handler is registered before entry
        // is called. seen records that the dialog appeared at all.
        bool seen = false;
        WhenShown<Dlg>([&](Dlg* dlg) {
            seen = true;
            steps(dlg);
            // Steps that leave the dialog open record a failure, and the dialog is rejected so
            // entry can return.
            if (dlg->isVisible()) {
                ADD_FAILURE() << "editor still open";
                dlg->reject();
            }
        });
        const bool result = entry();
        EXPECT_TRUE(seen);
        // Whatever the outcome, the edited table must be back in browse.
        EXPECT_EQ(table->State(), dsBrowse);
        return result;
    }
    // The counter in "Nummern" for a name such as "KUNDE.DB": 1 after the first customer is kept,
    // 0 once its number is given back.
    static int aktValue(const QString& table)
    {
        return value(QStringLiteral("select \"AktValue\" from \"Nummern\" where \"Tablename\" = :t"), {{"t", table}}).toInt();
    }
};

// ---------------------------------------------------------------- searches

struct Kind {
    const char* name;
    // Opens the kind's search and returns the chosen number, or -1 when cancelled or when the
    // table is empty.
    int (*search)(QWidget*);
    const char* caption;
    const char* okCaption;
    int firstRow;      // the row current when the dialog opens (its starting order)
    // The grid's column titles, left to right.
    QStringList titles;
};

// The customer search opens on the "PLZ" index, so of the rows from fill() the lowest postcode,
// 10000, puts row 20 first. The invoice-address search uses no index, so row 10 comes first.
const Kind kKinds[] = {
    {"Kunde", SearchKunde, "Kunde suchen", "Ok", 20,
     {"Nummer", "Name", "Vorname", "Suchbegriff", "Strasse", "Hausnr.", "Plz.", "Ort"}},
    {"RAnschr", SearchRAnschr, "Rechnungsanschrift suchen", "Übernehmen", 10,
     {"Nummer", "Name1", "Suchbegriff", "Ort", "Plz.", "Strasse"}},
};

// Each test runs once per entry of kKinds.
class KundenSearchTest : public KundenFixture, public ::testing::WithParamInterface<Kind> {
protected:
    // Three rows: 10 "Meier" (80000, "ALT"), 20 "Huber" (10000, "NEU"), 30 "Schulz" (50000, "STAMM").
    void fill()
    {
        // The kind is told apart by its search function pointer.
        const bool kunde = GetParam().search == SearchKunde;
        const struct {
            int n;
            const char *name, *plz, *such;
        } rows[] = {{10, "Meier", "80000", "ALT"}, {20, "Huber", "10000", "NEU"}, {30, "Schulz", "50000", "STAMM"}};
        for (const auto& r : rows)
            kunde ? addKunde(r.n, r.name, r.plz, r.such) : addRAnschr(r.n, r.name, r.plz, r.such);
    }
};

void Search(TdlgAdressSuche* dlg, QRadioButton* item, QLineEdit* edit, const QString& text)
{
    Click(item);
    EXPECT_TRUE(edit->isEnabled());
    // The text is set directly rather than typed.
    edit->setText(text);
    Click(dlg->ui->pbSuchen);
}

void Accept(TdlgAdressSuche* d)
{
    Click(d->ui->pbOk);
}

struct Scenario {
    const char* name;
    bool filled;
    std::function<void(TdlgAdressSuche*)> run;   // ends with the dialog closed
    // -1 is expected when the search is cancelled or there is nothing to take.
    int expected;                                 // -2: the kind's first row
    // The message expected in this scenario; it gets one OK answer queued.
    const char* message;
};

const Scenario kScenarios[] = {
    {"OkAtOnceTakesTheFirstRowOfTheStartingOrder", true, Accept, -2, nullptr},
    {"ExactNumber", true,
     [](TdlgAdressSuche* d) {
         // Choosing "Nummer" moves the focus to its edit and disables the name edit.
         Click(d->ui->rbNummer);
         EXPECT_EQ(d->focusWidget(), d->ui->edNummer);
         EXPECT_FALSE(d->ui->edName->isEnabled());
         Search(d, d->ui->rbNummer, d->ui->edNummer, "30");
         // After a search, the focus is in the grid.
         EXPECT_EQ(d->focusWidget(), d->ui->DBGrid1);
         Accept(d);
     },
     30, nullptr},
    {"NearestName", true,
     [](TdlgAdressSuche* d) {
         // By name, the rows read Huber, Meier, Schulz. The nearest name at or after "I" is Meier,
         // so the current row becomes 10, while the grid's first row is Huber, number 20.
         Search(d, d->ui->rbName, d->ui->edName, "I");
         EXPECT_EQ(d->ui->DBGrid1->Model()->FieldText(0, "Nummer"), QStringLiteral("20")); // "Huber" first
         Accept(d);
     },
     10, nullptr},
    {"NearestSearchTerm", true,
     [](TdlgAdressSuche* d) {
         // Search terms are ALT, NEU and STAMM. The nearest at or after "M" is NEU, which is row
         // 20. The search also switches to the "Suchbegriffe" index.
         Search(d, d->ui->rbSuchbegriff, d->ui->edSuchbegriff, "M");
         EXPECT_EQ(d->tbAdr->IndexName(), QStringLiteral("Suchbegriffe"));
         Accept(d);
     },
     20, nullptr},
    {"MissingNumberKeepsTheRow", true,
     [](TdlgAdressSuche* d) {
         Search(d, d->ui->rbNummer, d->ui->edNummer, "30");
         // No row has number 99, so the row found before, 30, stays current.
         Search(d, d->ui->rbNummer, d->ui->edNummer, "99");
         Accept(d);
     },
     30, nullptr},
    {"DoubleClickOnARow", true,
     [](TdlgAdressSuche* d) {
         TDBGrid* grid = d->ui->DBGrid1;
         const int row = grid->Model()->FindRow("Nummer", 30);
         ASSERT_GE(row, 0);
         const QRect cell = grid->visualRect(grid->model()->index(row, 1));
         // The row is clicked first, then double-clicked. The double click takes the row, and the
         // dialog is rejected only if it is still open.
         QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
         QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
         if (d->isVisible())
             d->reject();
     },
     30, nullptr},
    {"CancelAfterASearch", true,
     [](TdlgAdressSuche* d) {
         Search(d, d->ui->rbNummer, d->ui->edNummer, "30");
         Click(d->ui->pbCancel);
     },
     -1, nullptr},
    {"EscapeAfterASearch", true,
     [](TdlgAdressSuche* d) {
         Search(d, d->ui->rbNummer, d->ui->edNummer, "30");
         QTest::keyClick(d, Qt::Key_Escape);
     },
     -1, nullptr},
    {"EnterDoesNotAccept", true,
     [](TdlgAdressSuche* d) {
         // Return in the name edit does not close the dialog.
         QTest::keyClick(d->ui->edName, Qt::Key_Return);
         EXPECT_TRUE(d->isVisible());
         Click(d->ui->pbCancel);
     },
     -1, nullptr},
    {"OkOnAnEmptyTable", false, Accept, -1, nullptr},
    {"NumberThatIsNoInteger", true,
     [](TdlgAdressSuche* d) {
         // The text is no integer, so the message appears, the dialog stays open and the current
         // row stays at the starting one.
         Search(d, d->ui->rbNummer, d->ui->edNummer, "zehn");
         EXPECT_TRUE(d->isVisible());
         Accept(d);
     },
     -2, "'zehn' ist kein gültiger Integerwert."},
};

TEST_P(KundenSearchTest, EachSearchOverBothKinds)
{
    testing_support::ExpectModalWindows modal;
    const Kind& kind = GetParam();
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.name);
        // The kind's table is emptied every time, so each scenario starts from either nothing or
        // the three rows of fill().
        exec(kind.search == SearchKunde ? "delete from \"KUNDE\"" : "delete from \"RANSCHR\"");
        if (s.filled)
            fill();
        ScriptedMessages messages;
        // An answer is queued only where a message is expected.
        if (s.message)
            messages.Answer(mrOk);
        bool seen = false;
        WhenShown<TdlgAdressSuche>([&](TdlgAdressSuche* dlg) {
            seen = true;
            // Opens on "Name:", its edit alone enabled and focused.
            EXPECT_TRUE(dlg->ui->rbName->isChecked());
            EXPECT_TRUE(dlg->ui->edName->isEnabled());
            EXPECT_FALSE(dlg->ui->edNummer->isEnabled());
            EXPECT_FALSE(dlg->ui->edSuchbegriff->isEnabled());
            EXPECT_EQ(dlg->focusWidget(), dlg->ui->edName);
            s.run(dlg);
            if (dlg->isVisible()) {
                ADD_FAILURE() << "dialog still open";
                dlg->reject();
            }
        });
        // -2 is mapped to the kind's starting row, e.g. 20 for customers.
        EXPECT_EQ(kind.search(nullptr), s.expected == -2 ? kind.firstRow : s.expected);
        EXPECT_TRUE(seen);
        EXPECT_EQ(messages.Texts(), s.message ? QStringList{QString::fromUtf8(s.message)} : QStringList{});
    }
}

TEST_P(KundenSearchTest, LooksAsItsKindSays)
{
    const Kind& kind = GetParam();
    // The static_cast gives both branches of the conditional the common base type.
    std::unique_ptr<TdlgAdressSuche> dlg(kind.search == SearchKunde ? static_cast<TdlgAdressSuche*>(new TdlgKndSuche(nullptr))
                                                                    : new TdlgRAnschrSuche(nullptr));
    // The table is opened before showing, as the search functions need it.
    dlg->OpenTable();
    dlg->show();
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8(kind.caption));
    EXPECT_EQ(visibleText(dlg->ui->pbOk->text()), QString::fromUtf8(kind.okCaption));
    EXPECT_EQ(dlg->ui->rgSuche->title(), QStringLiteral("Suche nach"));
    EXPECT_EQ(visibleText(dlg->ui->rbNummer->text()), QStringLiteral("Nummer:"));
    EXPECT_EQ(visibleText(dlg->ui->rbName->text()), QStringLiteral("Name:"));
    EXPECT_EQ(visibleText(dlg->ui->rbSuchbegriff->text()), QStringLiteral("Suchbegriff:"));
    EXPECT_EQ(dlg->ui->edNummer->maxLength(), 8);
    EXPECT_EQ(dlg->ui->edName->maxLength(), 40);
    EXPECT_EQ(dlg->ui->edSuchbegriff->maxLength(), 40);
    // The customer search opens on the "PLZ" index; the invoice-address search has no index name.
    EXPECT_EQ(dlg->tbAdr->IndexName(), kind.search == SearchKunde ? QStringLiteral("PLZ") : QString());
    TDataSetModel* model = dlg->ui->DBGrid1->Model();
    QStringList titles;
    for (int c = 0; c < model->columnCount(); ++c)
        titles << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, kind.titles);
    EXPECT_TRUE(model->ReadOnly());
}

TEST_P(KundenSearchTest, ATableThatCannotBeOpenedReachesTheCaller)
{
    exec("drop table \"KNDANSCH\"");
    // The linking table and the kind's own table are both dropped before the search is opened.
    exec(GetParam().search == SearchKunde ? "drop table \"KUNDE\"" : "drop table \"RANSCHR\"");
    try {
        GetParam().search(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        // The database error is expected to reach the caller, with its message starting with the
        // German "could not open the table" text.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: "))) << e.what();
    }
    // The exception leaves no modal dialog behind.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(KundenSuche, KundenSearchTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- customer editor

class EditKundeTest : public KundenFixture {
protected:
    // Runs EditKunde on the shared customer table with the steps given for the dialog.
    static bool edit(const std::function<void(TdlgEditKnd*)>& steps)
    {
        return runEditor<TdlgEditKnd>(DM->tbKunde, [] { return EditKunde(nullptr, DM->tbKunde); }, steps);
    }

    // "Hinzufügen" on the address page, then a choice in the small dialog and what follows it.
    static void addLink(TdlgEditKnd* dlg, bool neu, const std::function<void(QDialog*)>& next)
    {
        // The buttons for the address links are on this page.
        dlg->ui->PageControl1->setCurrentWidget(dlg->ui->tsAnschriften);
        // Each click opens the next dialog, so every handler is registered before its click: the
        // choice dialog's handler before pbAdd, and the editor's or the search's handler before
        // pbNeu or pbVorhanden.
        WhenShown<TDlgAddKndAnsch>([neu, next](TDlgAddKndAnsch* choice) {
            EXPECT_EQ(choice->windowTitle(), QStringLiteral("Rechnungsanschrift für Kunden hinzufügen"));
            if (neu)
                WhenShown<TdlgEditRAnschr>([next](TdlgEditRAnschr* d) { next(d); });
            else
                WhenShown<TdlgAdressSuche>([next](TdlgAdressSuche* d) { next(d); });
            Click(neu ? choice->ui->pbNeu : choice->ui->pbVorhanden);
        });
        Click(dlg->ui->pbAdd);
    }

    // In the address search: take the address of that number.
    static void choose(QDialog* d, int nummer)
    {
        // addLink passes a plain QDialog; for an existing address it is the search. That address
        // is found by number and taken.
        auto* search = static_cast<TdlgAdressSuche*>(d);
        Click(search->ui->rbNummer);
        search->ui->edNummer->setText(QString::number(nummer));
        Click(search->ui->pbSuchen);
        Click(search->ui->pbOk);
    }

    static QStringList gridNames(TdlgEditKnd* dlg)
    {
        TDataSetModel* model = dlg->ui->grdAnschr->Model();
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->FieldText(row, "Name");
        return names;
    }
};

TEST_F(EditKundeTest, ANewCustomerIsPostedAtOnceAndKeptWithOk)
{
    testing_support::ExpectModalWindows modal;
    // Append puts the table into insert before EditKunde starts.
    DM->tbKunde->Append();
    const bool posted = edit([](TdlgEditKnd* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Neuer Kunde"));
        EXPECT_EQ(dlg->ui->PageControl1->currentWidget(), dlg->ui->tsAllgemein);
        // It exists with its number while the dialog is open.
        EXPECT_EQ(dlg->ui->edNummer->text(), QStringLiteral("1"));
        // The new customer is posted as soon as the dialog opens, so the table already holds one
        // row while it is open.
        EXPECT_EQ(count("KUNDE"), 1);
        Type(dlg->ui->edName, "Neumann");
        Type(dlg->ui->edVorname, "Nora");
        Click(dlg->ui->pbOk);
    });
    EXPECT_TRUE(posted);
    EXPECT_EQ(value("select \"Name\" || ' ' || \"Vorname\" from \"KUNDE\" where \"Nummer\" = 1").toString(),
              QStringLiteral("Neumann Nora"));
    EXPECT_EQ(count("KUNDE"), 1);
    // The number counter advanced to 1 and stays there.
    EXPECT_EQ(aktValue("KUNDE.DB"), 1);
}

TEST_F(EditKundeTest, CancellingANewCustomerRemovesItsLinksAndGivesItsNumberBack)
{
    testing_support::ExpectModalWindows modal;
    ScriptedMessages messages;
    // Address 5 exists before the customer does.
    addRAnschr(5, "Vorhanden GmbH", "20000", "VOR");
    DM->tbKunde->Append();
    const bool posted = edit([](TdlgEditKnd* dlg) {
        Type(dlg->ui->edName, "Storno");
        Type(dlg->ui->edStrasse, "Gartenweg");
        // an address already there ...
        addLink(dlg, false, [](QDialog* d) { choose(d, 5); });
        EXPECT_EQ(links(1), QList<int>{5});
        // ... and a new one, which starts as a person at the customer's address
        addLink(dlg, true, [](QDialog* d) {
            auto* adr = static_cast<TdlgEditRAnschr*>(d);
            EXPECT_EQ(adr->windowTitle(), QStringLiteral("Neue Rechnungsanschrift"));
            EXPECT_TRUE(adr->ui->rbPerson->isChecked());
            EXPECT_EQ(adr->ui->edStrasse->text(), QStringLiteral("Gartenweg"));
            Type(adr->ui->edName1, "Neu");
            Click(adr->ui->pbOk);
        });
        // The new address was given number 1 and linked next to 5.
        EXPECT_EQ(links(1), (QList<int>{1, 5}));
        EXPECT_EQ(gridNames(dlg), (QStringList{"Neu", "Vorhanden GmbH"}));
        Click(dlg->ui->pbCancel);
    });
    // Cancel reports false and shows no message. The customer and both links are removed, but the
    // addresses stay, the new one with the copied street.
    EXPECT_FALSE(posted);
    EXPECT_EQ(messages.Texts(), QStringList{});
    EXPECT_EQ(count("KUNDE"), 0);
    EXPECT_EQ(count("KNDANSCH"), 0);
    // the addresses themselves stay
    EXPECT_EQ(count("RANSCHR"), 2);
    EXPECT_EQ(value("select \"Strasse\" from \"RANSCHR\" where \"Nummer\" = 1").toString(), QStringLiteral("Gartenweg"));
    // The counter is back at 0, so the number is free again.
    EXPECT_EQ(aktValue("KUNDE.DB"), 0);

    // The next customer gets the same number and none of those links.
    DM->tbKunde->Append();
    edit([](TdlgEditKnd* dlg) {
        // The freed number 1 is given out again, and the grid shows no addresses from the
        // cancelled customer.
        EXPECT_EQ(dlg->ui->edNummer->text(), QStringLiteral("1"));
        EXPECT_EQ(dlg->ui->grdAnschr->Model()->rowCount(), 0);
        Type(dlg->ui->edName, "Zweiter");
        Click(dlg->ui->pbOk);
    });
    EXPECT_EQ(links(1), QList<int>{});
}

TEST_F(EditKundeTest, ANewCustomerThatCannotBeRemovedKeepsItsLinksAndItsNumber)
{
    testing_support::ExpectModalWindows modal;
    ScriptedMessages messages;
    // One OK answer for the message that the removal fails.
    messages.Answer(mrOk);
    addRAnschr(5, "Vorhanden GmbH", "20000", "VOR");
    DM->tbKunde->Append();
    const bool posted = edit([](TdlgEditKnd* dlg) {
        Type(dlg->ui->edName, "Gebucht");
        addLink(dlg, false, [](QDialog* d) { choose(d, 5); });
        // meanwhile a booking names the new customer, so it cannot go
        exec("insert into \"BUCHUNG\" (\"Nummer\",\"Knd-Nr.\") values (1,1)");
        Click(dlg->ui->pbCancel);
    });
    EXPECT_FALSE(posted);
    ASSERT_EQ(messages.Texts().size(), 1);
    // all or nothing: the row, its link and its number stay together
    EXPECT_EQ(count("KUNDE"), 1);
    EXPECT_EQ(links(1), QList<int>{5});
    EXPECT_EQ(aktValue("KUNDE.DB"), 1);
    EXPECT_TRUE(DM->tbKunde->Locate("Nummer", 1));
}

TEST_F(EditKundeTest, AnAddressGivenUpOnTheWayLeavesNoLink)
{
    testing_support::ExpectModalWindows modal;
    addKunde(7, "Kaiser", "30000", "K");
    // Type 1 marks a firm, as rbFirma shows in later tests.
    addRAnschr(1, "Erste AG", "11111", "E", 1);
    DM->tbKunde->Refresh();
    ASSERT_TRUE(DM->tbKunde->Locate("Nummer", 7));
    edit([](TdlgEditKnd* dlg) {
        // a new address whose editor is cancelled
        addLink(dlg, true, [](QDialog* d) { Click(static_cast<TdlgEditRAnschr*>(d)->ui->pbCancel); });
        // A cancelled new-address editor leaves no pending link row.
        EXPECT_EQ(dlg->tbKndAnsch->State(), dsBrowse);
        // an existing one whose search is cancelled
        addLink(dlg, false, [](QDialog* d) { Click(static_cast<TdlgAdressSuche*>(d)->ui->pbCancel); });
        EXPECT_EQ(dlg->tbKndAnsch->State(), dsBrowse);
        EXPECT_EQ(dlg->ui->grdAnschr->Model()->rowCount(), 0);
        Click(dlg->ui->pbOk);
    });
    EXPECT_EQ(links(7), QList<int>{});
    // The cancelled new address was not kept either: only the seeded one remains.
    EXPECT_EQ(count("RANSCHR"), 1);
    EXPECT_EQ(DM->tbRAnschr->State(), dsBrowse);
}

TEST_F(EditKundeTest, LinksAreRemovedAndTheirAddressesEdited)
{
    testing_support::ExpectModalWindows modal;
    addKunde(7, "Kaiser", "30000", "K");
    addRAnschr(1, "Erste AG", "11111", "E", 1);
    addRAnschr(2, "Zweite KG", "22222", "Z", 1);
    link(7, 1);
    link(7, 2);
    DM->tbKunde->Refresh();
    ASSERT_TRUE(DM->tbKunde->Locate("Nummer", 7));
    ScriptedMessages messages;
    // The answer to the navigator's delete question.
    messages.Answer(mrOk);
    const bool posted = edit([](TdlgEditKnd* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Kunde bearbeiten"));
        dlg->ui->PageControl1->setCurrentWidget(dlg->ui->tsAnschriften);
        EXPECT_EQ(gridNames(dlg), (QStringList{"Erste AG", "Zweite KG"}));
        // "Entfernen" on the first link, after the navigator's question
        dlg->ui->grdAnschr->Model()->MoveToRow(0);
        Click(dlg->ui->pbRemove);
        // Only the link is removed; address 1 itself is still counted below.
        EXPECT_EQ(links(7), QList<int>{2});
        // Enter in the grid edits the linked address
        WhenShown<TdlgEditRAnschr>([](TdlgEditRAnschr* adr) {
            EXPECT_EQ(adr->windowTitle(), QStringLiteral("Rechnungsanschrift bearbeiten"));
            EXPECT_TRUE(adr->ui->rbFirma->isChecked());
            Type(adr->ui->edName1, "Zweite GmbH");
            Click(adr->ui->pbOk);
        });
        dlg->ui->grdAnschr->setFocus();
        QTest::keyClick(dlg->ui->grdAnschr, Qt::Key_Return);
        // The grid shows the edited name of the remaining link.
        EXPECT_EQ(gridNames(dlg), QStringList{"Zweite GmbH"});
        Click(dlg->ui->pbOk);
    });
    EXPECT_TRUE(posted);
    EXPECT_EQ(messages.Texts(), QStringList{"Datensatz löschen?"});
    EXPECT_EQ(count("RANSCHR"), 2);
    EXPECT_EQ(value("select \"Name1\" from \"RANSCHR\" where \"Nummer\" = 2").toString(), QStringLiteral("Zweite GmbH"));
}

TEST_F(EditKundeTest, ALinkThatIsThereAlreadyIsRefusedAndDropped)
{
    testing_support::ExpectModalWindows modal;
    addKunde(7, "Kaiser", "30000", "K");
    addRAnschr(1, "Erste AG", "11111", "E", 1);
    link(7, 1);
    DM->tbKunde->Refresh();
    ASSERT_TRUE(DM->tbKunde->Locate("Nummer", 7));
    ScriptedMessages messages;
    messages.Answer(mrOk);
    edit([](TdlgEditKnd* dlg) {
        // Address 1 is already linked to customer 7. Choosing it again shows one message and
        // leaves the link row not pending.
        addLink(dlg, false, [](QDialog* d) { choose(d, 1); });
        EXPECT_EQ(dlg->tbKndAnsch->State(), dsBrowse);
        EXPECT_EQ(dlg->ui->grdAnschr->Model()->rowCount(), 1);
        Click(dlg->ui->pbOk);
    });
    ASSERT_EQ(messages.Texts().size(), 1);
    // The link table is unchanged.
    EXPECT_EQ(links(7), QList<int>{1});
}

TEST_F(EditKundeTest, AFailedPostIsShownAndTheDialogOpensAgainWithTheEntries)
{
    testing_support::ExpectModalWindows modal;
    addKunde(7, "Kaiser", "30000", "K");
    DM->tbKunde->Refresh();
    ASSERT_TRUE(DM->tbKunde->Locate("Nummer", 7));
    ScriptedMessages messages;
    messages.Answer(mrOk);
    int shown = 0;
    // The first showing registers step again for the dialog that appears after the failed post.
    // The second showing puts a valid country back, so that post succeeds.
    std::function<void(TdlgEditKnd*)> step = [&](TdlgEditKnd* dlg) {
        ++shown;
        if (shown == 1) {
            Type(dlg->ui->edName, "Kaiserin");
            // a country that "LAND.DB" does not know
            DM->tbKunde->FieldByName("Land")->SetAsString("XX");
            WhenShown<TdlgEditKnd>(step);
        } else {
            // The dialog shows again with the name typed the first time.
            EXPECT_EQ(dlg->ui->edName->text(), QStringLiteral("Kaiserin"));
            DM->tbKunde->FieldByName("Land")->SetAsString("AT");
        }
        Click(dlg->ui->pbOk);
    };
    WhenShown<TdlgEditKnd>(step);
    EXPECT_TRUE(EditKunde(nullptr, DM->tbKunde));
    // Two showings and one error message: the failed post, then the successful one.
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(messages.Texts().size(), 1);
    EXPECT_EQ(value("select \"Name\" || \"Land\" from \"KUNDE\" where \"Nummer\" = 7").toString(), QStringLiteral("KaiserinAT"));
}

TEST_F(EditKundeTest, CancellingAnExistingCustomerChangesNothing)
{
    testing_support::ExpectModalWindows modal;
    addKunde(7, "Kaiser", "30000", "K");
    DM->tbKunde->Refresh();
    ASSERT_TRUE(DM->tbKunde->Locate("Nummer", 7));
    const bool posted = edit([](TdlgEditKnd* dlg) {
        Type(dlg->ui->edName, "Anders");
        // Escape cancels like pbCancel; the stored name stays "Kaiser".
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    EXPECT_FALSE(posted);
    EXPECT_EQ(count("KUNDE"), 1);
    EXPECT_EQ(value("select \"Name\" from \"KUNDE\" where \"Nummer\" = 7").toString(), QStringLiteral("Kaiser"));
}

// ---------------------------------------------------------------- invoice-address editor

class EditRAnschrTest : public KundenFixture {
protected:
    // customers is the customer table handed to EditRAnschr; with nullptr nothing is copied into
    // the new address.
    static bool edit(TTable* customers, const std::function<void(TdlgEditRAnschr*)>& steps)
    {
        return runEditor<TdlgEditRAnschr>(
            DM->tbRAnschr, [customers] { return EditRAnschr(nullptr, DM->tbRAnschr, customers); }, steps);
    }
    static QStringList nameLabels(TdlgEditRAnschr* dlg)
    {
        return {visibleText(dlg->ui->lbName1->text()), visibleText(dlg->ui->lbName2->text()),
                visibleText(dlg->ui->lbName3->text())};
    }
    static void locate(int nummer)
    {
        // Refresh makes rows inserted by SQL visible before Locate.
        DM->tbRAnschr->Refresh();
        ASSERT_TRUE(DM->tbRAnschr->Locate("Nummer", nummer));
    }
};

TEST_F(EditRAnschrTest, ANewAddressStartsAsAPersonAndIsNumberedWhenPosted)
{
    testing_support::ExpectModalWindows modal;
    DM->tbRAnschr->Append();
    const bool posted = edit(nullptr, [](TdlgEditRAnschr* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Neue Rechnungsanschrift"));
        EXPECT_TRUE(dlg->ui->rbPerson->isChecked());
        // Labels for a person; choosing a firm turns them into "Name 1:" to "Name 3:".
        EXPECT_EQ(nameLabels(dlg), (QStringList{"Name:", "Vorname:", "Zusatz:"}));
        EXPECT_EQ(dlg->ui->edStrasse->text(), QString()); // no customer: nothing copied
        Click(dlg->ui->rbFirma);
        EXPECT_EQ(nameLabels(dlg), (QStringList{"Name 1:", "Name 2:", "Name 3:"}));
        Type(dlg->ui->edName1, "Reisedienst Nord");
        Click(dlg->ui->pbOk);
    });
    EXPECT_TRUE(posted);
    EXPECT_EQ(value("select \"Name1\" from \"RANSCHR\" where \"Nummer\" = 1").toString(), QStringLiteral("Reisedienst Nord"));
    // The firm choice is stored as type 1, under number 1 given out on posting.
    EXPECT_EQ(value("select \"AnschriftenTyp\" from \"RANSCHR\" where \"Nummer\" = 1").toInt(), 1);
}

TEST_F(EditRAnschrTest, CancelKeepsTheTypeAlsoWhenItWasEmpty)
{
    testing_support::ExpectModalWindows modal;
    addRAnschr(3, "Person", "33333", "P");
    locate(3);
    const bool posted = edit(nullptr, [](TdlgEditRAnschr* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Rechnungsanschrift bearbeiten"));
        EXPECT_TRUE(dlg->ui->rbPerson->isChecked());
        Click(dlg->ui->rbFirma);
        Click(dlg->ui->pbCancel);
    });
    EXPECT_FALSE(posted);
    // A null type opens as a person. Switching to a firm and cancelling leaves it null, not 0.
    EXPECT_TRUE(value("select \"AnschriftenTyp\" from \"RANSCHR\" where \"Nummer\" = 3").isNull());
}

TEST_F(EditRAnschrTest, AFirmBecomesAPersonAndAFailedPostShowsTheDialogAgain)
{
    testing_support::ExpectModalWindows modal;
    addRAnschr(4, "Firma", "44444", "F", 1);
    locate(4);
    ScriptedMessages messages;
    messages.Answer(mrOk);
    int shown = 0;
    std::function<void(TdlgEditRAnschr*)> step = [&](TdlgEditRAnschr* dlg) {
        ++shown;
        if (shown == 1) {
            EXPECT_TRUE(dlg->ui->rbFirma->isChecked());
            Click(dlg->ui->rbPerson);
            EXPECT_EQ(nameLabels(dlg), (QStringList{"Name:", "Vorname:", "Zusatz:"}));
            // "NONE" makes the post fail, so the dialog shows again.
            DM->tbRAnschr->FieldByName("Kreditkarten-Firma")->SetAsString("NONE");
            WhenShown<TdlgEditRAnschr>(step);
        } else {
            // The second showing keeps the person choice made in the first.
            EXPECT_TRUE(dlg->ui->rbPerson->isChecked());
            DM->tbRAnschr->FieldByName("Kreditkarten-Firma")->SetAsString("VISA");
        }
        Click(dlg->ui->pbOk);
    };
    WhenShown<TdlgEditRAnschr>(step);
    EXPECT_TRUE(EditRAnschr(nullptr, DM->tbRAnschr, nullptr));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(messages.Texts().size(), 1);
    // Person is stored as type 0, together with the valid card firm from the second showing.
    EXPECT_EQ(value("select \"AnschriftenTyp\" from \"RANSCHR\" where \"Nummer\" = 4").toInt(), 0);
    EXPECT_EQ(value("select \"Kreditkarten-Firma\" from \"RANSCHR\" where \"Nummer\" = 4").toString(), QStringLiteral("VISA"));
}

// ---------------------------------------------------------------- both editors

class EditorsTest : public KundenFixture {};

// Tab from the first name field through the first page, as it reads.
QStringList TabOrder(QWidget* dlg, QWidget* first, int steps)
{
    // The focus starts with the tab reason. Each step records the focused widget's object name, or
    // "-" when none is focused, then presses Tab.
    first->setFocus(Qt::TabFocusReason);
    QStringList order;
    for (int i = 0; i < steps; ++i) {
        QWidget* w = QApplication::focusWidget();
        // either choice of a pair of radio buttons may take the focus
        order << (qobject_cast<QRadioButton*>(w) ? QStringLiteral("radio") : w ? w->objectName() : QStringLiteral("-"));
        // With no focused widget, Tab goes to the dialog itself.
        QTest::keyClick(w ? w : dlg, Qt::Key_Tab);
    }
    return order;
}

TEST_F(EditorsTest, TabFollowsTheReadingOrderOfTheFirstPage)
{
    // Built directly rather than through EditKunde, so the tables are opened before showing.
    TdlgEditKnd knd(nullptr, DM->tbKunde);
    knd.OpenTables();
    knd.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&knd));
    // From pbCancel the focus goes to the page tabs and then wraps to edName.
    EXPECT_EQ(TabOrder(&knd, knd.ui->edName, 19).join(' ').toStdString(),
              "edName edVorname edNamenszusatz edSuchbegriff cbAnrede edStrasse edHausnr edPlz edOrt cbLand "
              "edTelPrivat edTelGeschaeftl edFax edEMail pbMail pbOk pbCancel qt_tabwidget_tabbar edName"); // the number is read-only
    knd.reject();

    // Append lets the dialog edit a new record; Cancel below drops it again.
    DM->tbRAnschr->Append();
    TdlgEditRAnschr adr(nullptr, DM->tbRAnschr, nullptr);
    adr.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&adr));
    // Here the wrap lands on the person/firm radio buttons, which come before edName1.
    EXPECT_EQ(TabOrder(&adr, adr.ui->edName1, 19).join(' ').toStdString(),
              "edName1 edName2 edName3 edSuchbegriff cbAnrede edStrasse edHausnr edPlz edOrt cbLand "
              "edTelPrivat edTelGeschaeftl edFax edEMail pbMail pbOk pbCancel qt_tabwidget_tabbar radio");
    adr.reject();
    DM->tbRAnschr->Cancel();
}

TEST_F(EditorsTest, TheMailButtonOpensTheAddressAsTyped)
{
    testing_support::ExpectModalWindows modal;
    addKunde(7, "Kaiser", "30000", "K");
    addRAnschr(4, "Firma", "44444", "F", 1);
    DM->tbKunde->Refresh();
    ASSERT_TRUE(DM->tbKunde->Locate("Nummer", 7));
    DM->tbRAnschr->Refresh();
    ASSERT_TRUE(DM->tbRAnschr->Locate("Nummer", 4));
    QStringList opened;
    // Shell requests are recorded instead of carried out; returning true reports each one as
    // handled.
    SetShellHandler([&](const ShellRequest& r) {
        opened << r.verb + QLatin1Char(' ') + r.file;
        return true;
    });
    runEditor<TdlgEditKnd>(DM->tbKunde, [] { return EditKunde(nullptr, DM->tbKunde); }, [](TdlgEditKnd* dlg) {
        // The spaces around the address are not part of the mailto link expected below.
        Type(dlg->ui->edEMail, " kaiser@example.org ");
        Click(dlg->ui->pbMail);
        Click(dlg->ui->pbCancel);
    });
    runEditor<TdlgEditRAnschr>(DM->tbRAnschr, [] { return EditRAnschr(nullptr, DM->tbRAnschr, nullptr); },
                               [](TdlgEditRAnschr* dlg) {
                                   Type(dlg->ui->edEMail, "buchhaltung@example.org");
                                   Click(dlg->ui->pbMail);
                                   Click(dlg->ui->pbCancel);
                               });
    // Cleared before the test ends, so nothing is left calling a handler that captures the local
    // list.
    SetShellHandler({});
    EXPECT_EQ(opened, (QStringList{"open mailto:kaiser@example.org", "open mailto:buchhaltung@example.org"}));
}

} // namespace
