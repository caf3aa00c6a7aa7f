// The program block.
#include "Application.h"
#include "ConfigStatus.h"
#include "Cursors.h"
#include "GermanLanguage.h"
#include "MainForm.h"
#include "QuarnelWrapper.h"
#include "WidgetSeams.h"

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    InstallWidgetSeams();
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Tolvex Hotel"));
    SetGermanLanguage();

    // Module initialisation, before any window.
    InitConfigStatusModule();

    Screen::SetCursor(crAppStart);
    ShowSplash(30);
    ProcessMessages();
    auto* mainForm = new TfrmMain();
    mainForm->showMaximized();
    Screen::SetCursor(crDefault);
    const int result = QApplication::exec();

    ShutDown(mainForm);
    return result;
}
