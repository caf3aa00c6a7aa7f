#pragma once
// Drives the front-desk windows through their controls: clicks, typing, and the
// modal dialog that a call opens, with the logged-in administrator holding every right.
#include "BuchungFixture.h"
#include "Controls.h"
#include "Datenbank.h"
#include "QStringPrint.h"
#include "TestSupport.h"
#include "UserVerw.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>

namespace frontdesk_driver {

inline void click(QWidget* window, const char* button)
{
    QTest::mouseClick(ctl<QAbstractButton>(window, button), Qt::LeftButton);
}

// Replaces the edit's text as typed and leaves the edit, as Tab would.
inline void typeText(QWidget* window, const char* edit, const QString& text)
{
    auto* e = ctl<QLineEdit>(window, edit);
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
    // a window that is not active gives no focus: leave the edit by hand then
    if (e->hasFocus())
        e->clearFocus();
    else
        emit e->editingFinished();
}

// Calls show, which opens a modal dialog, and runs steps on that dialog; the dialog is
// closed by its cancel button unless the steps closed it.
template <typename Result>
Result runModal(const std::function<Result()>& show, const std::function<void(QDialog*)>& steps,
                const char* closeButton)
{
    testing_support::ExpectModalWindows expected;
    QTimer::singleShot(0, [&steps, closeButton] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        steps(dlg);
        if (dlg->isVisible())
            click(dlg, closeButton);
    });
    return show();
}

} // namespace frontdesk_driver

// A data-module fixture with the administrator logged in.
template <class Base>
class AdminLoggedIn : public Base {
public:
    void SetUp() override
    {
        Base::SetUp();
        if (::testing::Test::HasFatalFailure())
            return;
        DM->UserVerwaltung->CurrentUser = DM->UserVerwaltung->Users.FindUser("ADMIN");
    }
    void TearDown() override
    {
        if (DM)
            DM->UserVerwaltung->CurrentUser = nullptr;
        Base::TearDown();
    }
};

// The booking fixture with the administrator logged in.
class FrontDeskFixture : public AdminLoggedIn<BuchungFixture> {};
