/*
 * Provides test support for number ranges kept in Nummern.db. SetUp opens a TNummernKreise, gives
 * it a virtual clock and installs a message handler. The handler records each message with the
 * virtual time and answers it from a queue that tests fill in advance. Tests shape and read range
 * rows with setRange, addRange and aktValue, get tables numbered before each post from numbered(),
 * and hold record locks from another process through SecondWorkstation.
 */
#pragma once
// A fresh data directory opened as "dbHotel", number ranges with a virtual
// clock, scripted message boxes that note the virtual time, and a second
// workstation in its own process.
#include "DataDirFixture.h"
#include "Dialogs.h"
#include "NumKreis.h"
#include "SecondProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>

struct ShownMessage {
    QString text;
    TMsgDlgType type;
    int64_t at;  // virtual milliseconds
};

// Runs the program named by NUMKREIS_SECOND_PROCESS with the data directory as its only argument.
class SecondWorkstation : public testing_support::SecondProcess {
public:
    explicit SecondWorkstation(const QString& dir) : SecondProcess(QStringLiteral(NUMKREIS_SECOND_PROCESS), {dir}) {}
};

class NumKreisFixture : public testing_support::DataDirFixture {
protected:
    void SetUp() override
    {
        DataDirFixture::SetUp();
        if (HasFatalFailure())
            return;
        ranges = std::make_unique<TNummernKreise>(QStringLiteral("dbHotel"), QStringLiteral("Nummern.db"));
        ASSERT_TRUE(ranges->Open());
        useVirtualClock(*ranges);
        // onMessage runs before an answer is taken, so a test can queue answers or change state at
        // that moment. An empty queue fails the test and answers Cancel.
        SetMessageHandler([this](const MessageRequest& r) {
            shown.push_back({r.text, r.type, now});
            if (onMessage)
                onMessage();
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected message: " << r.text.toStdString();
                return static_cast<int>(mrCancel);
            }
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }

    void TearDown() override
    {
        // The handler is removed first, and the tables go before the ranges their BeforePost hooks
        // use.
        SetMessageHandler({});
        tables.clear();
        ranges.reset();
        DataDirFixture::TearDown();
    }

    void useVirtualClock(TNummernKreise& r)
    {
        r.SetClock([this] { return now; },
                   [this](int ms) {
                       // Every requested pause is recorded, including 0. onSleep lets a test act
                       // during a wait, for example to release a lock.
                       pauses.push_back(ms);
                       now += std::max(ms, 1);  // a pause of 0 fails the test instead of hanging it
                       if (onSleep)
                           onSleep();
                   });
    }

    // A table numbered before each post as the central data module does it.
    TTable* numbered(const QString& tableName)
    {
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(QStringLiteral("dbHotel"));
        table->SetTableName(tableName);
        // When AssignNumbers refuses, Abort cancels the post, which leaves the record in insert
        // state with its fields kept.
        table->BeforePost = [this](TDataSet* ds) {
            if (!ranges->AssignNumbers(ds))
                Abort();
        };
        table->Open();
        tables.push_back(std::move(table));
        return tables.back().get();
    }

    // Changes only an existing row. With no matching row, nothing changes.
    void setRange(const QString& table, const QString& field, int minValue, int aktValue)
    {
        db->ExecSQL(QStringLiteral("update \"Nummern.db\" set \"MinValue\"=:min, \"AktValue\"=:akt "
                                   "where \"Tablename\"=:t and \"Fieldname\"=:f"),
                    {{QStringLiteral("min"), minValue}, {QStringLiteral("akt"), aktValue},
                     {QStringLiteral("t"), table}, {QStringLiteral("f"), field}});
    }

    // MaxValue and AktValue start at 0, and the description is the field name.
    void addRange(const QString& table, const QString& field, int minValue, bool isPublic = false)
    {
        db->ExecSQL(QStringLiteral("insert into \"Nummern.db\" (\"Tablename\", \"Fieldname\", \"Bezeichnung\", "
                                   "\"Public\", \"MinValue\", \"MaxValue\", \"AktValue\") values (:t, :f, :b, :p, :min, 0, 0)"),
                    {{QStringLiteral("t"), table}, {QStringLiteral("f"), field}, {QStringLiteral("b"), field},
                     {QStringLiteral("p"), isPublic ? 1 : 0}, {QStringLiteral("min"), minValue}});
    }

    int aktValue(const QString& table, const QString& field)
    {
        TQuery q;
        q.SetDatabaseName(QStringLiteral("dbHotel"));
        q.SQL().Add(QStringLiteral("select \"AktValue\" from \"Nummern.db\" where \"Tablename\"=:t and \"Fieldname\"=:f"));
        q.ParamByName(QStringLiteral("t")).SetAsString(table);
        q.ParamByName(QStringLiteral("f")).SetAsString(field);
        q.Open();
        // -999 marks a missing row.
        return q.IsEmpty() ? -999 : q.Fields(0)->AsInteger();
    }

    QStringList shownTexts() const
    {
        QStringList texts;
        for (const ShownMessage& m : shown)
            texts << m.text;
        return texts;
    }

    std::unique_ptr<TNummernKreise> ranges;
    std::vector<std::unique_ptr<TTable>> tables;
    int64_t now = 1000000;
    std::vector<int> pauses;
    std::function<void()> onSleep;
    std::function<void()> onMessage;
    std::deque<int> answers;
    std::vector<ShownMessage> shown;
};
