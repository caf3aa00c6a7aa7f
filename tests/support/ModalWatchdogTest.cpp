// The test programs' watch for modal windows that no test step expects.
#include "Dialogs.h"
#include "TestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>

TEST(ModalWatchdog, UnexpectedDialogFailsTheTestAndIsClosed)
{
    EXPECT_NONFATAL_FAILURE(
        {
            QDialog dialog;
            dialog.setWindowTitle(QStringLiteral("Unerwartet"));
            if (dialog.exec() != QDialog::Rejected)
                ADD_FAILURE() << "the watchdog did not close the dialog";
        },
        "unexpected modal window \"Unerwartet\"");
}

TEST(ModalWatchdog, UnscriptedMessageFailsWithItsText)
{
    EXPECT_NONFATAL_FAILURE(MessageDlg(QStringLiteral("Datensatz löschen?"), mtConfirmation, mbYesNo),
                            "Bestätigen: Datensatz löschen?");
}

TEST(ModalWatchdog, ExpectedDialogIsLeftToTheTest)
{
    testing_support::ExpectModalWindows expected;
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(7); });
    EXPECT_EQ(dialog.exec(), 7);
}

// Steps that must open no dialog: one that opens all the same fails the test and is closed,
// also where a fixture lets dialogs show.
TEST(ModalWatchdog, DialogWhereNoneMayOpenFailsTheTest)
{
    testing_support::ExpectModalWindows fixtureWide;
    EXPECT_NONFATAL_FAILURE(
        {
            testing_support::ExpectNoModalWindows none;
            QDialog dialog;
            dialog.setWindowTitle(QStringLiteral("Verboten"));
            if (dialog.exec() != QDialog::Rejected)
                ADD_FAILURE() << "the watchdog did not close the dialog";
        },
        "unexpected modal window \"Verboten\"");
    // and the fixture's dialogs show again afterwards
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(7); });
    EXPECT_EQ(dialog.exec(), 7);
}
