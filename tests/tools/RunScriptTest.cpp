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
