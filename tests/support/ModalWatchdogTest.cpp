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
