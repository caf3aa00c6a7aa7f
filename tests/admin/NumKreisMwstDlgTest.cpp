// The number-range dialog and the rate editor on the offscreen platform, with
// their edits reaching the database.
#include "Controls.h"
#include "DBCtrls.h"
#include "DBGrid.h"
#include "Mwst.h"
#include "MwstDlg.h"
#include "NumKreisDlg.h"
#include "NumKreisFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

using DialogTest = NumKreisFixture;

// Reads the stored start value of one range straight from the numbers table, not through the
// dialog, so the check sees what was really written. It takes the first column of the first row.
// The table name must match the "Tablename" value exactly, e.g. "KUNDE.DB".
int minValue(TDatabase& db, const QString& table)
{
    TQuery q;
    q.SetDatabase(&db);
    q.SQL().Add(QStringLiteral("select \"MinValue\" from \"Nummern.db\" where \"Tablename\"=:t"));
    q.ParamByName(QStringLiteral("t")).SetAsString(table);
    q.Open();
    return q.Fields(0)->AsInteger();
}

// One rate row as stored, read back apart from the dialog. accounts sums the three account-number
// fields, so a single comparison with 0 shows that none of them was set.
struct MwstRow {
    int key;
    TDateTime from;
    double rate;
    bool imHundert;
    QString text, extKz;
    int accounts;
};

// Returns every row of one key, ordered by STGUELTIGAB with the oldest first; an empty list means
// the key has no rates. It gives the row count the grid should show and checks what a save or
// delete left in the table.
QList<MwstRow> mwstRows(TDatabase& db, int key)
{
    TQuery q;
    q.SetDatabase(&db);
    q.SQL().Add(QStringLiteral("select * from \"Mwsttab.DB\" where \"STKZ\"=:k order by \"STGUELTIGAB\""));
    q.ParamByName(QStringLiteral("k")).SetAsInteger(key);
    q.Open();
    QList<MwstRow> rows;
    for (q.First(); !q.Eof(); q.Next()) {
        rows << MwstRow{q.FieldByName("STKZ")->AsInteger(), q.FieldByName("STGUELTIGAB")->AsDateTime(),
                        q.FieldByName("STSATZ")->AsFloat(), q.FieldByName("STIMHUNDERT")->AsBoolean(),
                        q.FieldByName("STTEXT")->AsString(), q.FieldByName("STEXTKZ")->AsString(),
                        q.FieldByName("StKontoErloes")->AsInteger() + q.FieldByName("StKontoEinkauf")->AsInteger() +
                            q.FieldByName("StKontoSkonto")->AsInteger()};
    }
    return rows;
}

} // namespace

TEST_F(DialogTest, NumberRangesShowThePublicRangesAndKeepANewStartValue)
{
    TdlgNumKreis dlg(nullptr);
    dlg.OpenRanges(QStringLiteral("dbHotel"), QStringLiteral("Nummern.db"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Nummernkreise"));
    EXPECT_EQ(ctl<QLabel>(&dlg, "Label1")->text(),
              QStringLiteral("Zur Steuerung der Nummernvergabe können Sie hier den Minimalwert für die jeweilige "
                             "Tabellenart festlegen:"));
    EXPECT_EQ(ctl<QPushButton>(&dlg, "pbClose")->text(), QStringLiteral("Schließen"));
    // The width is the close button's right edge plus one (right() is inclusive) plus an 8-pixel
    // margin. For example, a button whose right() is 291 gives a width of 300.
    EXPECT_EQ(dlg.width(), ctl<QPushButton>(&dlg, "pbClose")->geometry().right() + 1 + 8);

    TDataSetModel* model = ctl<TDBGrid>(&dlg, "DBGrid1")->Model();
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Bezeichnung"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Aktuell"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Anfangswert"));
    // Only the public ranges.
    QStringList names;
    for (int r = 0; r < model->rowCount(); ++r)
        names << model->FieldText(r, QStringLiteral("Bezeichnung"));
    // Exactly these four names in this order; any other row of the numbers table must be left out
    // by OpenRanges.
    EXPECT_EQ(names, QStringList({"Buchungen", "Kunden", "Rechnungsanschriften", "Rechnungen"}));

    const int kunden = model->FindRow(QStringLiteral("Bezeichnung"), QStringLiteral("Kunden"));
    ASSERT_GE(kunden, 0);
    // Only column 2, the start value, is editable. AktValue is also read-only at field level, so
    // the current value can't be changed through the dataset either.
    EXPECT_FALSE(model->flags(model->index(kunden, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(kunden, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->flags(model->index(kunden, 2)) & Qt::ItemIsEditable);
    EXPECT_TRUE(dlg.tbNummern->FieldByName(QStringLiteral("AktValue"))->ReadOnly());
    // Ranges come with the database: none is added or removed here.
    EXPECT_THROW(dlg.tbNummern->Insert(), EAbort);
    EXPECT_THROW(dlg.tbNummern->Delete(), EAbort);

    // A new start value, kept by "Schließen".
    ASSERT_TRUE(model->setData(model->index(kunden, 2), 1000));
    EXPECT_EQ(dlg.tbNummern->State(), dsEdit);
    QTest::mouseClick(ctl<QPushButton>(&dlg, "pbClose"), Qt::LeftButton);
    EXPECT_EQ(dlg.tbNummern->State(), dsBrowse);
    EXPECT_EQ(minValue(*db, QStringLiteral("KUNDE.DB")), 1000);
    EXPECT_TRUE(shown.empty());

    // The next customer starts there.
    TTable* kunde = numbered(QStringLiteral("KUNDE.DB"));
    kunde->Insert();
    kunde->Post();
    EXPECT_EQ(kunde->FieldByName(QStringLiteral("Nummer"))->AsInteger(), 1001);
}

TEST_F(DialogTest, NumberRangeEditThatCannotBePostedIsShownAndCancelled)
{
    TdlgNumKreis dlg(nullptr);
    dlg.OpenRanges(QStringLiteral("dbHotel"), QStringLiteral("Nummern.db"));
    // Updates of Nummern.db now fail with "Schreibfehler", so the post on closing must fail.
    // answers supplies the single OK for the error box.
    testing_support::RefuseWrites(*db, QStringLiteral("nk_refuse"), QStringLiteral("Nummern.db"), QStringLiteral("update"),
                                  QStringLiteral("Schreibfehler"));
    TDataSetModel* model = ctl<TDBGrid>(&dlg, "DBGrid1")->Model();
    ASSERT_TRUE(model->setData(model->index(0, 2), 500));
    answers = {mrOk};
    // Closing must show the error once, cancel the edit back to dsBrowse and leave row 0
    // (Buchungen, BUCHUNG.DB) at its stored 0.
    dlg.done(QDialog::Accepted);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Schreibfehler")));
    EXPECT_EQ(dlg.tbNummern->State(), dsBrowse);
    EXPECT_EQ(minValue(*db, QStringLiteral("BUCHUNG.DB")), 0);
    // Not left locked: another workstation can take the row.
    SecondWorkstation other(dir);
    ASSERT_TRUE(other.Ready());
    EXPECT_EQ(other.Command(QStringLiteral("trylock BUCHUNG.DB Nummer")), QStringLiteral("FREE"));
}

TEST_F(DialogTest, EditNumberRangesRunsModally)
{
    testing_support::ExpectModalWindows expected;
    bool sawDialog = false;
    // The timer fires inside the modal loop of EditNumberRanges. It clicks the dialog's close
    // button, or closes any other modal window so the loop still ends, and records whether the
    // dialog was the modal one.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TdlgNumKreis*>(QApplication::activeModalWidget());
        sawDialog = dlg != nullptr;
        if (dlg)
            ctl<QPushButton>(dlg, "pbClose")->click();
        else if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    EditNumberRanges(nullptr, QStringLiteral("dbHotel"), QStringLiteral("Nummern.db"));
    EXPECT_TRUE(sawDialog);
}

TEST_F(DialogTest, RateEditorShowsOneKeyAndAddsANewRate)
{
    TDlgMwst dlg(nullptr);
    dlg.DatabaseName = QStringLiteral("dbHotel");
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Steuersätze bearbeiten"));
    EXPECT_EQ(visibleText(ctl<QLabel>(&dlg, "lblStKz")->text()), QStringLiteral("Werteliste für Steuersatz-Kennzeichen Nr.:"));
    EXPECT_EQ(ctl<QLabel>(&dlg, "lblAchtung")->text(), QStringLiteral("Achtung !"));
    EXPECT_EQ(ctl<QLabel>(&dlg, "lblWarnung3")->text(),
              QStringLiteral("Setzen Sie das Datum im Feld 'Gültig ab' auf den ersten Tag der Gültigkeit !"));
    // Ten key entries, with "1" selected when the dialog opens.
    ASSERT_EQ(ctl<QComboBox>(&dlg, "cbStKz")->count(), 10);
    EXPECT_EQ(ctl<QComboBox>(&dlg, "cbStKz")->currentText(), QStringLiteral("1"));

    // Key 1: its rows only, the newest current.
    TDataSetModel* model = ctl<TDBGrid>(&dlg, "DBGrid1")->Model();
    ASSERT_EQ(model->columnCount(), 5);
    const QStringList titles = {"Gültig ab", "Satz in %", "Im Hundert", "Bezeichnung", "Ext. Kz."};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), titles[c]);
    EXPECT_EQ(model->rowCount(), mwstRows(*db, 1).size());
    EXPECT_DOUBLE_EQ(dlg.tbMwst->FieldByName(QStringLiteral("STGUELTIGAB"))->AsDateTime(), EncodeDate(2021, 1, 1));
    EXPECT_EQ(ctl<TDBEdit>(&dlg, "edSatz")->text(), QStringLiteral("19,00"));
    // In browse state save is off, while new and delete are on because a current row exists.
    EXPECT_FALSE(ctl<QPushButton>(&dlg, "pbSpeichern")->isEnabled());
    EXPECT_TRUE(ctl<QPushButton>(&dlg, "pbNeu")->isEnabled());
    EXPECT_TRUE(ctl<QPushButton>(&dlg, "pbLoeschen")->isEnabled());

    // Key 3 has no rows yet.
    ctl<QComboBox>(&dlg, "cbStKz")->setCurrentIndex(3);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_FALSE(ctl<QPushButton>(&dlg, "pbLoeschen")->isEnabled());

    // New puts the table into dsInsert and enables both save and delete.
    QTest::mouseClick(ctl<QPushButton>(&dlg, "pbNeu"), Qt::LeftButton);
    EXPECT_EQ(dlg.tbMwst->State(), dsInsert);
    EXPECT_TRUE(ctl<QPushButton>(&dlg, "pbSpeichern")->isEnabled());
    EXPECT_TRUE(ctl<QPushButton>(&dlg, "pbLoeschen")->isEnabled());
    QTest::keyClicks(ctl<TDBDateEdit>(&dlg, "edGueltigAb"), QStringLiteral("01.07.2024"));
    QTest::keyClicks(ctl<TDBEdit>(&dlg, "edSatz"), QStringLiteral("10,5"));
    // The radio buttons are found by their text; "von Hundert" stores STIMHUNDERT as false, as
    // checked below.
    for (QRadioButton* b : ctl<TDBRadioGroup>(&dlg, "rgBerechnung")->findChildren<QRadioButton*>())
        if (b->text() == QStringLiteral("von Hundert"))
            QTest::mouseClick(b, Qt::LeftButton);
    QTest::keyClicks(ctl<TDBEdit>(&dlg, "edBezeichnung"), QStringLiteral("Sondersatz"));
    QTest::keyClicks(ctl<TDBEdit>(&dlg, "edExtKz"), QStringLiteral("SX"));
    QTest::mouseClick(ctl<QPushButton>(&dlg, "pbSpeichern"), Qt::LeftButton);
    // The streamed text puts any unexpected message into the failure output.
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown[0].text.toStdString());
    EXPECT_EQ(dlg.tbMwst->State(), dsBrowse);
    EXPECT_FALSE(ctl<QPushButton>(&dlg, "pbSpeichern")->isEnabled());

    // The stored row must match every typed value. accounts 0 means the editor filled none of the
    // three account fields.
    const QList<MwstRow> rows = mwstRows(*db, 3);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].key, 3);
    EXPECT_DOUBLE_EQ(rows[0].from, EncodeDate(2024, 7, 1));
    EXPECT_DOUBLE_EQ(rows[0].rate, 10.5);
    EXPECT_FALSE(rows[0].imHundert);
    EXPECT_EQ(rows[0].text, QStringLiteral("Sondersatz"));
    EXPECT_EQ(rows[0].extKz, QStringLiteral("SX"));
    EXPECT_EQ(rows[0].accounts, 0);

    // The VAT object sees it after Reload.
    TMwst mwst(QStringLiteral("dbHotel"));
    mwst.SetDate(EncodeDate(2024, 7, 1));
    EXPECT_DOUBLE_EQ(mwst.GetSatz(3), 10.5);
    EXPECT_FALSE(mwst.GetImHundert(3));

    // Deleting asks, "Nein" first; only Yes deletes.
    testing_support::ScriptedMessages messages;
    // Three clicks answered No, Cancel and Yes: each shows the same confirmation, and only the
    // third deletes. Afterwards key 3 is empty and delete is off again.
    messages.Answer(mrNo).Answer(mrCancel).Answer(mrYes);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(ctl<QPushButton>(&dlg, "pbLoeschen"), Qt::LeftButton);
    ASSERT_EQ(messages.Shown().size(), 3);
    EXPECT_EQ(messages.Shown()[0].text, QStringLiteral("Möchten Sie den Steuersatz wirklich löschen?"));
    EXPECT_EQ(messages.Shown()[0].type, mtConfirmation);
    EXPECT_TRUE(mwstRows(*db, 3).isEmpty());
    EXPECT_FALSE(ctl<QPushButton>(&dlg, "pbLoeschen")->isEnabled());
}

TEST_F(DialogTest, RateEditorCloseDropsUnsavedChanges)
{
    TDlgMwst dlg(nullptr);
    dlg.DatabaseName = QStringLiteral("dbHotel");
    dlg.show();
    // Key 1 as stored before editing, compared afterwards by row count and newest text.
    const QList<MwstRow> before = mwstRows(*db, 1);

    // An edit of the current row ...
    QTest::keyClicks(ctl<TDBEdit>(&dlg, "edBezeichnung"), QStringLiteral(" neu"));
    EXPECT_EQ(dlg.tbMwst->State(), dsEdit);
    // ... and a new row, both dropped by "Schließen".
    dlg.tbMwst->Cancel();
    QTest::mouseClick(ctl<QPushButton>(&dlg, "pbNeu"), Qt::LeftButton);
    QTest::keyClicks(ctl<TDBDateEdit>(&dlg, "edGueltigAb"), QStringLiteral("01.01.2030"));
    QTest::keyClicks(ctl<TDBEdit>(&dlg, "edSatz"), QStringLiteral("21"));
    // Close rejects the dialog and returns to dsBrowse with nothing posted. Key 1 keeps its row
    // count and newest text, and no message is shown.
    QTest::mouseClick(ctl<QPushButton>(&dlg, "pbClose"), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.tbMwst->State(), dsBrowse);
    const QList<MwstRow> after = mwstRows(*db, 1);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.last().text, before.last().text);
    EXPECT_TRUE(shown.empty());
}

// Messages name a field by the label the dialog shows for it, never by its stored name.
TEST_F(DialogTest, MessagesNameFieldsByTheirLabels)
{
    {
        // Saving without a date must name the field by its title "Gültig ab" in an mtError. The
        // row stays in dsInsert and nothing is written.
        SCOPED_TRACE("a new rate without its first day");
        TDlgMwst dlg(nullptr);
        dlg.DatabaseName = QStringLiteral("dbHotel");
        dlg.show();
        ctl<QComboBox>(&dlg, "cbStKz")->setCurrentIndex(3);
        QTest::mouseClick(ctl<QPushButton>(&dlg, "pbNeu"), Qt::LeftButton);
        QTest::keyClicks(ctl<TDBEdit>(&dlg, "edSatz"), QStringLiteral("5"));
        answers = {mrOk};
        QTest::mouseClick(ctl<QPushButton>(&dlg, "pbSpeichern"), Qt::LeftButton);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, QStringLiteral("Feld 'Gültig ab' muss einen Wert haben."));
        EXPECT_EQ(shown[0].type, mtError);
        EXPECT_EQ(dlg.tbMwst->State(), dsInsert);  // still there to be completed
        EXPECT_TRUE(mwstRows(*db, 3).isEmpty());
    }
    // Clears the recorded messages so the second block counts only its own.
    shown.clear();
    {
        SCOPED_TRACE("a start value that is no number");
        TdlgNumKreis dlg(nullptr);
        dlg.OpenRanges(QStringLiteral("dbHotel"), QStringLiteral("Nummern.db"));
        TDataSetModel* model = ctl<TDBGrid>(&dlg, "DBGrid1")->Model();
        answers = {mrOk};
        // Text that is not an integer makes setData return false, and the message uses the column
        // title "Anfangswert". Cancel leaves the dataset out of edit state before the dialog is
        // destroyed.
        EXPECT_FALSE(model->setData(model->index(0, 2), QStringLiteral("abc")));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, QStringLiteral("'abc' ist kein gültiger Integerwert für das Feld 'Anfangswert'."));
        dlg.tbNummern->Cancel();
    }
}

TEST_F(DialogTest, RateEditorClosesWhenTheTableCannotBeOpened)
{
    // An unknown database name keeps the table from opening, so exec shows one error and returns
    // Rejected. The timer ends the dialog with 99 only if it stayed open, which then fails the
    // result check.
    testing_support::ExpectModalWindows expected;
    answers = {mrOk};
    TDlgMwst dlg(nullptr);
    dlg.DatabaseName = QStringLiteral("dbNirgends");
    QTimer::singleShot(2000, &dlg, [&] { dlg.done(99); });  // would mark a dialog that stayed open
    const int result = dlg.exec();
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("Die Steuersatztabelle kann nicht geöffnet werden!"));
    EXPECT_EQ(shown[0].type, mtError);
}
