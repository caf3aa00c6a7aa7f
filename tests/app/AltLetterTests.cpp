// Alt and a letter is an access key and never text: a letter that no control of the window
// takes leaves every kind of field as it was, the access keys still move the focus and press
// their buttons, and AltGr (Ctrl+Alt or a group switch) still types.
#include "BuchungFixture.h"
#include "Controls.h"
#include "QStringPrint.h"
#include "EditBuchung.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

using testing_support::ScriptedMessages;

namespace {

// A key as the keyboard reports it.
struct Stroke {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text; // UTF-8
    bool types;       // its text reaches a field that takes any text
};

const Stroke kStrokes[] = {
    {"Alt+O, no access key", Qt::Key_O, Qt::AltModifier, "o", false},
    {"Alt+Shift+O", Qt::Key_O, Qt::AltModifier | Qt::ShiftModifier, "O", false},
    {"Alt+Ä", Qt::Key_Adiaeresis, Qt::AltModifier, "ä", false},
    {"AltGr+Q as Ctrl+Alt", Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, "@", true},
    {"AltGr+M as Ctrl+Alt, a letter", Qt::Key_M, Qt::ControlModifier | Qt::AltModifier, "µ", true},
    {"AltGr+E as group switch", Qt::Key_E, Qt::GroupSwitchModifier, "€", true},
    {"AltGr+Q as group switch with Alt", Qt::Key_Q, Qt::GroupSwitchModifier | Qt::AltModifier, "@", true},
    {"plain x", Qt::Key_X, Qt::NoModifier, "x", true},
};

void Press(QWidget* w, const Stroke& s)
{
    QTest::sendKeyEvent(QTest::Click, w, s.key, QString::fromUtf8(s.text), s.modifiers);
}

// A kind of field, made with the text "ab" (or its value); anyText: it takes any typed text.
struct FieldKind {
    const char* name;
    std::function<QWidget*()> make;
    std::function<QString(QWidget*)> text;
    bool anyText;
};

const FieldKind kKinds[] = {
    {"line edit",
     [] { return new QLineEdit(QStringLiteral("ab")); },
     [](QWidget* w) { return static_cast<QLineEdit*>(w)->text(); }, true},
    {"spin box",
     [] {
         auto* box = new QSpinBox;
         box->setRange(0, 999);
         box->setValue(12);
         return box;
     },
     [](QWidget* w) { return static_cast<QSpinBox*>(w)->text(); }, false},
    {"date edit",
     [] { return new QDateEdit(QDate(2012, 5, 1)); },
     [](QWidget* w) { return static_cast<QDateEdit*>(w)->text(); }, false},
    {"combo box's edit",
     [] {
         auto* box = new QComboBox;
         box->setEditable(true);
         box->addItems({QStringLiteral("ab"), QStringLiteral("Oktober")});
         box->setCurrentIndex(0);
         return box;
     },
     [](QWidget* w) { return static_cast<QComboBox*>(w)->currentText(); }, true},
    {"text edit",
     [] { return new QTextEdit(QStringLiteral("ab")); },
     [](QWidget* w) { return static_cast<QTextEdit*>(w)->toPlainText(); }, true},
    {"plain text edit",
     [] { return new QPlainTextEdit(QStringLiteral("ab")); },
     [](QWidget* w) { return static_cast<QPlainTextEdit*>(w)->toPlainText(); }, true},
};

} // namespace

TEST(AltLetter, NoFieldTypesAnAltLetterAndAccessKeysStillWork)
{
    for (const FieldKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        QDialog dlg;
        auto* layout = new QVBoxLayout(&dlg);
        auto* label = new QLabel(QStringLiteral("&Kunde:"));
        auto* buddy = new QLineEdit;
        label->setBuddy(buddy);
        QWidget* field = kind.make();
        auto* button = new QPushButton(QStringLiteral("&Suchen"));
        QSignalSpy clicked(button, &QPushButton::clicked);
        for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(buddy), field, static_cast<QWidget*>(button)})
            layout->addWidget(w);
        dlg.show();
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));

        for (const Stroke& s : kStrokes) {
            SCOPED_TRACE(s.what);
            field->setFocus(Qt::OtherFocusReason);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus == field || field->isAncestorOf(focus));
            QTest::keyClick(focus, Qt::Key_End);
            const QString at = kind.text(field);
            Press(focus, s);
            if (!s.types) {
                EXPECT_EQ(kind.text(field), at);
            } else if (kind.anyText) {
                EXPECT_EQ(kind.text(field), at + QString::fromUtf8(s.text));
            }
        }

        // the label's letter moves to its field and types nothing there or here
        field->setFocus(Qt::OtherFocusReason);
        const QString here = kind.text(field);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), buddy);
        EXPECT_EQ(buddy->text(), QString());
        EXPECT_EQ(kind.text(field), here);
        // the button's letter presses it (the click follows the button's short press)
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        EXPECT_TRUE(clicked.count() == 1 || clicked.wait());
        EXPECT_EQ(clicked.count(), 1);
        EXPECT_EQ(kind.text(field), here);
    }
}

// An open menu picks its entry by the letter, with Alt or without.
TEST(AltLetter, AnOpenMenuStillPicksItsEntry)
{
    QMenu menu;
    menu.addAction(QStringLiteral("&Neu"));
    QAction* laden = menu.addAction(QStringLiteral("&Laden"));
    QSignalSpy triggered(laden, &QAction::triggered);
    menu.popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::keyClick(&menu, Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_FALSE(menu.isVisible());
}

// "Neue Buchung": Alt+O, which no control of the dialog takes, leaves the customer number
// empty, so the number typed after it is stored; the dialog's own letters still work.
class AltLetterBookingTest : public BuchungFixture {};

TEST_F(AltLetterBookingTest, NeueBuchungKeepsAltLettersOutOfItsFields)
{
    ScriptedMessages messages; // no conversion error may come up
    B->tbBuchung->Insert();
    testing_support::ExpectModalWindows expected;
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TdlgEditBuchung*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        ran = true;
        EXPECT_EQ(dlg->windowTitle(), "Neue Buchung");
        auto* kndNr = ctl<QLineEdit>(dlg, "edKndNr");
        auto* anzahlung = ctl<QLineEdit>(dlg, "edAnzahlung");
        auto* bemerkung = ctl<QLineEdit>(dlg, "edBemerkung");
        auto* drucken = ctl<QCheckBox>(dlg, "cbBuchungDrucken");
        kndNr->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), kndNr);

        QTest::keyClick(kndNr, Qt::Key_O, Qt::AltModifier);
        EXPECT_EQ(kndNr->text(), "");
        QTest::keyClicks(kndNr, "1");
        emit kndNr->editingFinished();
        EXPECT_EQ(ctl<QLineEdit>(dlg, "edKundenname")->text(), "Albers");
        EXPECT_EQ(rows("select \"Knd-Nr.\" from \"BUCHUNG.DB\""), QStringList{"1"});

        // "&Anzahlung:" and "Be&merkung:" reach their fields, "Buchung &drucken" its box
        const QString betrag = anzahlung->text();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), anzahlung);
        QTest::keyClick(anzahlung, Qt::Key_O, Qt::AltModifier);
        EXPECT_EQ(anzahlung->text(), betrag);
        QTest::keyClick(anzahlung, Qt::Key_M, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), bemerkung);
        QTest::keyClick(bemerkung, Qt::Key_O, Qt::AltModifier);
        QTest::sendKeyEvent(QTest::Click, bemerkung, Qt::Key_Q, QStringLiteral("@"), Qt::ControlModifier | Qt::AltModifier);
        EXPECT_EQ(bemerkung->text(), "@");
        const bool checked = drucken->isChecked();
        QSignalSpy toggled(drucken, &QCheckBox::toggled);
        QTest::keyClick(bemerkung, Qt::Key_D, Qt::AltModifier);
        EXPECT_TRUE(toggled.count() == 1 || toggled.wait());
        EXPECT_NE(drucken->isChecked(), checked);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), kndNr);
        EXPECT_EQ(kndNr->text(), "1");

        QTest::mouseClick(ctl<QPushButton>(dlg, "btnCancel"), Qt::LeftButton);
        if (dlg->isVisible())
            dlg->reject();
    });
    EXPECT_FALSE(EditBuchung(nullptr));
    EXPECT_TRUE(ran);
    EXPECT_EQ(messages.Texts(), QStringList{});
    EXPECT_EQ(count("BUCHUNG.DB"), 0);
}
