#include "Datenbank.h"
#include "ConfigStatus.h"

TDM* DM = nullptr;

TDM::TDM(QObject* owner) : QObject(owner)
{
    if (CfgStatus)
        ActiveDatabaseDir = CfgStatus->DatabaseDir;
}

TDM::~TDM()
{
    CloseDatabase();
}

void TDM::OpenDatabase()
{
    CloseDatabase();
    // The dataset layer is not part of this build yet.
    OpenError = 2;
    OpenErrorText = QStringLiteral("Die Datenbank im Verzeichnis %1 kann nicht geöffnet werden.").arg(ActiveDatabaseDir);
}

void TDM::CloseDatabase()
{
    m_open = false;
}

void TDM::FlushTables() {}

QString TDM::HotelName() const
{
    return QString();
}
