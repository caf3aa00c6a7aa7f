// Another workstation for the user-file tests, one command per run:
//   add DIR PREFIX COUNT   loads once, then adds the users PREFIX1..PREFIXn, saving after each
//   right DIR ID           loads, registers the right ID in the master list, sorts and saves
//   hold DIR               takes the lock of the user files, answers HELD and keeps it until
//                          a line arrives on standard input
//   crash DIR N            loads, adds the user "NEU" with the right "999" withheld and the
//                          master right "999", and saves, ending the process without any
//                          cleanup at the N-th step of the save; answers SAVED when the save
//                          had fewer steps
// Exit code 0 when done, 3 for the simulated crash, 1 on an error (its text on stderr).
#include "Exceptions.h"
#include "SecondProcess.h"
#include "UserFileStore.h"
#include "UserVerw.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

using testing_support::Reply;

bool load(TUserVerw& verw, const QString& dir)
{
    if (verw.Load(dir))
        return true;
    std::fprintf(stderr, "cannot load %s\n", qPrintable(dir));
    return false;
}

int run(const QStringList& args)
{
    const QString command = args.value(1);
    const QString dir = args.value(2);
    TUserVerw verw;
    verw.LockTimeoutMs = 30000;
    if (command == QLatin1String("add")) {
        if (!load(verw, dir))
            return 1;
        const int count = args.value(4).toInt();
        for (int i = 1; i <= count; ++i) {
            auto user = std::make_unique<TUser>();
            user->User = args.value(3) + QString::number(i);
            user->SetPassword(QStringLiteral("GEHEIM"));
            verw.Users.AddUser(user);
            verw.Save(dir);
        }
        return 0;
    }
    if (command == QLatin1String("right")) {
        if (!load(verw, dir))
            return 1;
        AddRight(verw.Users.Rights, args.value(3), QStringLiteral("Recht ") + args.value(3), true);
        verw.SortRights();
        verw.Save(dir);
        return 0;
    }
    if (command == QLatin1String("hold")) {
        userfiles::TUserFileLock lock(dir, 1000);
        Reply(QStringLiteral("HELD"));
        std::string line;
        std::getline(std::cin, line);
        return 0;
    }
    if (command == QLatin1String("crash")) {
        if (!load(verw, dir))
            return 1;
        auto user = std::make_unique<TUser>();
        user->User = QStringLiteral("NEU");
        user->SetPassword(QStringLiteral("GEHEIM"));
        AddRight(user->Rights, QStringLiteral("999"), QString(), false);
        verw.Users.AddUser(user);
        AddRight(verw.Users.Rights, QStringLiteral("999"), QStringLiteral("Neues Recht"), true);
        const int crashAt = args.value(3).toInt();
        int step = 0;
        userfiles::SetStepHook([crashAt, &step](const char*, const QString&) {
            if (++step == crashAt)
                ::_exit(3);
            return 0;
        });
        verw.Save(dir);
        Reply(QStringLiteral("SAVED"));
        return 0;
    }
    std::fprintf(stderr, "unknown command\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run(app.arguments());
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
}
