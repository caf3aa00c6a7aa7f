// The program block.
#include "Application.h"
#include "BuchungDruck.h"
#include "ConfigStatus.h"
#include "Cursors.h"
#include "DMBuchungen.h"
#include "DMRechDruck.h"
#include "DMRechnung.h"
#include "BuchungSuche.h"
#include "RechnungEditDlg.h"
#include "DMTelGeb.h"
#include "Datenbank.h"
#include "Datensicherung.h"
#include "RestructDlg.h"
#include "DruckManager.h"
#include "DruckModul_Main.h"
#include "GermanLanguage.h"
#include "MainForm.h"
#include "ProgramModules.h"
#include "QuarnelWrapper.h"
#include "VantrioDlg.h"
#include "VlxWaitDlg.h"
#include "ReportDesigner.h"
#include "WidgetSeams.h"

int main(int argc, char** argv)
{
    // The application object comes first, and the seams, wait dialog, Vantrio flag editor, names
    // and language are set before any other module is touched.
    TApplication app(argc, argv);
    InstallWidgetSeams();
    InstallVlxWaitDlg();
    EditVantrioFlagsFunction() = EditVantrioFlags;
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Tolvex Hotel"));
    SetGermanLanguage();

    // Module initialisation, before any window.
    InitConfigStatusModule();

    // Installs the module list and every dialog or print hook in the static slots that other
    // modules call through, all before the splash and the first window.
    TDM::DataModuleFactories() = ProgramDataModules();
    TDMBuchung::BuchungDrucken = PrintBuchungsbestaetigung;
    TDMDruck::ShowReportDialog() = ShowReportDialog;
    TfrmMain::ExecuteBackup = ExecuteBackup;
    TfrmMain::ExecuteBackupAtEnd = ExecuteBackupDirect;
    SetReportDesigner(ShowReportDesigner);
    TfrmMain::RebuildDialog = ShowRestructDialog;
    // kndNr is local and starts at 0, so whatever SearchBuchung leaves in it is not passed on;
    // only its return value reaches the invoice dialog.
    TdlgEditRechnung::SearchBuchungFunction() = [](QWidget* owner) {
        int kndNr = 0;
        return SearchBuchung(owner, kndNr);
    };

    // ProcessMessages lets the splash paint before the main window is constructed; the start
    // cursor stays on through that construction and is reset once the window is shown maximized.
    Screen::SetCursor(crAppStart);
    ShowSplash(30);
    ProcessMessages();
    auto* mainForm = new TfrmMain();
    mainForm->showMaximized();
    Screen::SetCursor(crDefault);
    const int result = QApplication::exec();

    // ShutDown runs only after the message loop has ended, and the loop's exit code is returned
    // after it.
    ShutDown(mainForm);
    return result;
}
