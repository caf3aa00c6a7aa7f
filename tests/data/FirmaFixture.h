#pragma once
// A data directory from the setup and the central data module opened on it,
// with the hotel settings loaded as the program loads them.
#include "DmFixture.h"

#include "HotelSettings.h"
#include "SysUtils.h"

#include <QMap>

class FirmaFixture : public DmFixture {
public:
    void SetUp() override
    {
        DmFixture::SetUp();
        HotelSettings = THotelSettings();
        FormatSettings().CurrencyString = QStringLiteral("€");
    }
    void TearDown() override
    {
        DmFixture::TearDown();
        HotelSettings = THotelSettings();
        FormatSettings().CurrencyString = QStringLiteral("€");
    }

    // A new data directory, prepared by work before the module opens it.
    TDM* openDM(const std::function<void(TDatabase&)>& work = {})
    {
        const QString dir = makeDataDir();
        if (work)
            exec(dir, work);
        TDM* dm = newDM();
        EXPECT_TRUE(dm->OpenDatabase()) << dm->OpenErrorText.toStdString();
        return dm;
    }

    static QString iso(int y, int m, int d, int h = 0, int n = 0) { return DateTimeToIso(EncodeDateTime(y, m, d, h, n, 0, 0)); }

    // "Nummer" -> value of one field of every row of a table, read through the module's database.
    static QMap<int, QVariant> column(TDM* dm, const QString& table, const QString& field)
    {
        TQuery q;
        q.SetDatabase(dm->DB.get());
        q.SQL().Add(QString("select \"Nummer\", \"%1\" from \"%2\"").arg(field, table));
        q.Open();
        QMap<int, QVariant> result;
        for (q.First(); !q.Eof(); q.Next())
            result.insert(q.Fields(0)->AsInteger(), q.Fields(1)->Value());
        return result;
    }
};
