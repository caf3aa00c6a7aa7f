// The run command says what it is doing while it configures and compiles: the build
// tools are stand-ins here that only note their call in the same stream.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

const QString kScript = QStringLiteral(HOTEL_SOURCE_DIR "/tools/run.sh");

void WriteScript(const QString& path, const QByteArray& body)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("#!/usr/bin/env bash\n" + body), 20 + body.size());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

TEST(RunScriptTest, SaysWhatItDoesBeforeConfiguringAndCompiling)
{
    const QString root = testing_support::NewTempDir("run");
    const QString tools = root + "/tools";
    const QString build = root + "/build";
    const QString out = root + "/out.txt";
    QDir().mkpath(tools);
    QDir().mkpath(build + "/bin");
    WriteScript(tools + "/dpkg-query", "printf 'install ok installed'\n");
    WriteScript(tools + "/cmake", "echo \"CMAKE $*\" >> \"$RUN_OUT\"\n");
    WriteScript(build + "/bin/hotel-mkdatadir", "exit 0\n");
    WriteScript(build + "/bin/hotel", "echo HOTEL\n");

    const struct {
        const char* name;
        bool configured;
        QStringList expected; // the lines in order, the build tools' calls shortened
    } cases[] = {
        {"first start", false,
         {"Erster Start: Das Programm wird eingerichtet (Konfiguration in \"" + build + "\") ...", "CMAKE -S",
          "Das Programm wird übersetzt; beim ersten Start dauert das einige Minuten ...", "CMAKE --build",
          "Das Programm wird gestartet.", "HOTEL"}},
        {"later start", true,
         {"CMAKE -S", "Das Programm wird auf den neuesten Stand übersetzt ...", "CMAKE --build",
          "Das Programm wird gestartet.", "HOTEL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(out);
        if (c.configured)
            WriteScript(build + "/build.ninja", "");
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", tools + ":" + env.value("PATH"));
        env.insert("BUILD_DIR", build);
        env.insert("RUN_OUT", out);
        run.setProcessEnvironment(env);
        run.setStandardOutputFile(out, QIODevice::Append);
        run.start("bash", {kScript});
        ASSERT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList lines;
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
            lines << (line.startsWith("CMAKE") ? line.section(' ', 0, 1) : line);
        EXPECT_EQ(lines.join('\n').toStdString(), c.expected.join('\n').toStdString());
    }
}

// The program a user starts is built fully optimised in its own folder, whatever the test command
// built before, and the test command keeps a folder of its own: the scripts run from a copy, so that
// their default folders lie in the test's directory.
TEST(RunScriptTest, TheProgramIsBuiltOptimisedApartFromTheTests)
{
    const QString root = testing_support::NewTempDir("scripts");
    const QString stubs = root + "/stubs";
    const QString out = root + "/out.txt";
    QDir().mkpath(root + "/tools");
    QDir().mkpath(stubs);
    for (const char* script : {"run.sh", "test.sh", "deps.sh"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(HOTEL_SOURCE_DIR "/tools/") + script, root + "/tools/" + script)) << script;
    WriteScript(stubs + "/dpkg-query", "printf 'install ok installed'\n");
    // a configure makes its folder and the programs run.sh starts
    WriteScript(stubs + "/cmake",
                "echo \"CMAKE $*\" >> \"$RUN_OUT\"\n"
                "if [ \"$1\" = -S ]; then mkdir -p \"$4/bin\"; printf '#!/bin/sh\\nexit 0\\n' > \"$4/bin/hotel-mkdatadir\";"
                " printf '#!/bin/sh\\n' > \"$4/bin/hotel\"; chmod +x \"$4/bin/hotel-mkdatadir\" \"$4/bin/hotel\"; fi\n");
    WriteScript(stubs + "/ctest", "exit 0\n");

    // the tests first, then the program: the order in which a developer's folder goes wrong
    for (const QStringList& command : {QStringList{"tools/test.sh", "--sqlite"}, QStringList{"tools/run.sh"}}) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", stubs + ":" + env.value("PATH"));
        env.remove("BUILD_DIR");
        env.remove("TEST_BUILD_DIR");
        env.insert("RUN_OUT", out);
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(root);
        run.setStandardOutputFile(QProcess::nullDevice());
        run.start("bash", command);
        ASSERT_TRUE(run.waitForFinished(30000));
        ASSERT_EQ(run.exitCode(), 0) << command.join(' ').toStdString() << run.readAllStandardError().toStdString();
    }
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList configures;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
        if (line.startsWith("CMAKE -S"))
            configures << line;
    ASSERT_EQ(configures.size(), 2) << configures.join('\n').toStdString();
    const QString tests = configures[0].section(' ', 4, 4);
    const QString program = configures[1].section(' ', 4, 4);
    EXPECT_NE(tests.toStdString(), program.toStdString());
    for (const char* flags : {"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g -DNDEBUG", "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g -DNDEBUG"})
        EXPECT_TRUE(configures[1].contains(flags)) << flags << "\n" << configures[1].toStdString();
}
