// The message seam without a screen: what a tool run unattended gets back.
#include "Application.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "TestSupport.h"
#include "WidgetSeams.h"

#include <gtest/gtest.h>

namespace {

// Takes the window layer's dialogs away for one test, as in a tool without a screen.
class NoScreenDialogs : public ::testing::Test {
protected:
    void SetUp() override { SetDefaultMessageHandler({}); }
    void TearDown() override { InstallWidgetDialogs(); }
};

} // namespace

TEST_F(NoScreenDialogs, UnansweredMessagesNeverConfirm)
{
    const struct {
        TMsgDlgButtons buttons;
        int expected;
    } cases[] = {
        {mbOK, mrOk},
        {mbYesNo, mrNo},
        {mbYesNoCancel, mrCancel},
        {mbOKCancel, mrCancel},
        {mbYes, mrNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageDlg(QStringLiteral("Datenbank aktualisieren?"), mtConfirmation, c.buttons), c.expected)
            << "buttons " << c.buttons;
}

TEST_F(NoScreenDialogs, TestHandlerComesFirstAndItsRemovalFallsBack)
{
    {
        testing_support::ScriptedMessages messages;
        messages.Answer(mrYes);
        EXPECT_EQ(MessageDlg(QStringLiteral("Weiter?"), mtConfirmation, mbYesNo), mrYes);
    }
    EXPECT_EQ(MessageDlg(QStringLiteral("Weiter?"), mtConfirmation, mbYesNo), mrNo);
}

TEST(ApplicationExceptions, ReachTheInstalledHandlerExceptTheSilentAbort)
{
    QStringList seen;
    SetApplicationExceptionHandler([&](const std::exception& e) { seen << QString::fromUtf8(e.what()); });
    HandleApplicationException(EDatabaseError(QStringLiteral("Datensatz gesperrt")));
    HandleApplicationException(EAbort());
    SetApplicationExceptionHandler({});
    EXPECT_EQ(seen, QStringList({QStringLiteral("Datensatz gesperrt")}));

    // without a handler: the standard error box, with its full stop
    testing_support::ScriptedMessages messages;
    messages.Answer(mrOk);
    HandleApplicationException(EDatabaseError(QStringLiteral("Datensatz gesperrt")));
    HandleApplicationException(EAbort());
    ASSERT_EQ(messages.Shown().size(), 1);
    EXPECT_EQ(messages.Shown()[0].text, QStringLiteral("Datensatz gesperrt."));
    EXPECT_EQ(messages.Shown()[0].caption, QStringLiteral("Fehler"));
    SetApplicationExceptionHandler([](const std::exception& e) { TApplication::Instance()->HandleException(e); });
}
