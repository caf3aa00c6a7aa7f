// The run command says what it is doing while it configures and compiles (the build tools are
// stand-ins there that only note their call in the same stream), and what it builds brings the
// files the program reads from beside its folder.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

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

// The targets the run command builds: the names after "--target" on its build line.
QStringList RunTargets()
{
    QFile file(kScript);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(R"(cmake --build .*--target((?:[ \t]+[A-Za-z0-9_.+][A-Za-z0-9_.+-]*)+))"))
            .match(QString::fromUtf8(file.readAll()));
    return m.hasMatch() ? m.captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts) : QStringList{};
}

// What ninja prints for a tool over this test program's own build folder, one line each.
QStringList Ninja(const QStringList& arguments)
{
    QProcess ninja;
    ninja.start(QStringLiteral(HOTEL_MAKE_PROGRAM), QStringList{"-C", HOTEL_BINARY_DIR} + arguments);
    if (!ninja.waitForFinished(30000) || ninja.exitStatus() != QProcess::NormalExit || ninja.exitCode() != 0) {
        ADD_FAILURE() << "ninja " << arguments.join(' ').toStdString() << ": " << ninja.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(ninja.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// A path as ninja names it, relative to the build folder or absolute, made absolute.
QString InBuild(const QString& path)
{
    return QDir::cleanPath(QDir(QStringLiteral(HOTEL_BINARY_DIR)).absoluteFilePath(path.trimmed()));
}

// Stand-ins for what the run command calls: the package check, the build tool (noting its call
// in $RUN_OUT), and in a build folder the set-up tool (the given script) and the program.
struct StandIns {
    StandIns(const char* name, const QByteArray& mkdatadir)
        : root(testing_support::NewTempDir(name)), tools(root + "/tools"), build(root + "/build"), out(root + "/out.txt")
    {
        QDir().mkpath(tools);
        QDir().mkpath(build + "/bin");
        WriteScript(tools + "/dpkg-query", "printf 'install ok installed'\n");
        WriteScript(tools + "/cmake", "echo \"CMAKE $*\" >> \"$RUN_OUT\"\n");
        WriteScript(build + "/bin/hotel-mkdatadir", mkdatadir);
        WriteScript(build + "/bin/hotel", "echo HOTEL\n");
    }
    const QString root, tools, build, out;
};

} // namespace

TEST(RunScriptTest, SaysWhatItDoesBeforeConfiguringAndCompiling)
{
    const StandIns stand("run", "exit 0\n");
    const QString& tools = stand.tools;
    const QString& build = stand.build;
    const QString& out = stand.out;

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

// Building only what the run command builds brings every shipped report template to where the
// program looks for it (Resources/Reports/DE beside its folder): asked of the build graph of this
// test program's own build folder, so that no folder other tests read is touched.
TEST(RunScriptTest, TheProgramsTargetsBringTheShippedTemplates)
{
    if (QStringLiteral(HOTEL_GENERATOR) != "Ninja")
        GTEST_SKIP() << "the build graph is read with ninja";
    const QStringList targets = RunTargets();
    ASSERT_TRUE(targets.contains("hotel")) << targets.join(' ').toStdString();
    const QStringList shipped = QDir(QStringLiteral(HOTEL_SOURCE_DIR "/resources/reports"))
                                    .entryList({QStringLiteral("*.lst"), QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(shipped.isEmpty());

    // ninja's graph of the targets names every file they build or read, each on a line of its own
    // ("0x..." [label="<path>"]); the inputs tool would leave out what phony steps gather.
    QSet<QString> built;
    const QRegularExpression node(QStringLiteral(R"re(^"[^"]+" \[label="([^"]+)"\])re"));
    for (const QString& line : Ninja(QStringList{"-t", "graph"} + targets))
        if (const QRegularExpressionMatch m = node.match(line); m.hasMatch())
            built.insert(InBuild(m.captured(1)));
    const QString target = InBuild(QStringLiteral("Resources/Reports/DE"));
    QStringList copies;
    for (const QString& name : shipped) {
        const QString copy = target + '/' + name;
        EXPECT_TRUE(built.contains(copy)) << "building " << targets.join(' ').toStdString() << " leaves out "
                                          << copy.toStdString();
        if (built.contains(copy))
            copies << copy;
    }
    if (copies.isEmpty())
        return;

    // Each copy is made from its shipped file: ninja's query names a file, then the inputs of
    // the step that makes it indented below "input:" (implicit ones after "|", order-only after "||").
    QString file;
    bool inputs = false;
    QSet<QString> madeFrom;
    for (const QString& line : Ninja(QStringList{"-t", "query"} + copies)) {
        if (!line.startsWith(' ')) {
            file = InBuild(line.chopped(1));
            inputs = false;
        } else if (line.startsWith(QStringLiteral("  ")) && !line.startsWith(QStringLiteral("    "))) {
            inputs = line.trimmed().startsWith(QStringLiteral("input:"));
        } else if (inputs) {
            madeFrom.insert(file + " <- " + InBuild(QString(line.trimmed()).remove(QRegularExpression(QStringLiteral("^\\|\\|? ")))));
        }
    }
    for (const QString& copy : std::as_const(copies)) {
        const QString source = QStringLiteral(HOTEL_SOURCE_DIR "/resources/reports/") + QFileInfo(copy).fileName();
        EXPECT_TRUE(madeFrom.contains(copy + " <- " + source)) << copy.toStdString() << " is not made from " << source.toStdString();
    }
}

// The run command sets up a data directory only where the configured place holds none: one that
// holds a database it cannot open now (its server not answering, the login refused) is left alone,
// no password asked, and the program started to name the cause; a chosen folder without a
// database (its drive not mounted) is left alone too, and the program not started on it. The
// set-up tool is a stand-in answering the check with the case's exit code.
TEST(RunScriptTest, SetsUpADataDirectoryOnlyWhereThereIsNone)
{
    const StandIns stand("runcheck", "if [ \"$2\" = --exists ]; then\n"
                                     "  [ \"$EXISTS_CODE\" = 3 ] && echo 'hotel-mkdatadir: Der Datenbankserver verlangt ein Passwort.' >&2\n"
                                     "  [ \"$EXISTS_CODE\" = 4 ] && echo 'hotel-mkdatadir: Das gewählte Datenverzeichnis ist leer.' >&2\n"
                                     "  exit \"$EXISTS_CODE\"\n"
                                     "fi\n"
                                     "echo \"MADE $* $HOTEL_ADMIN_PASSWORD\"\n");
    WriteScript(stand.build + "/build.ninja", "");

    const struct {
        const char* name;
        int exists; // the check's exit code
        const char* password; // HOTEL_ADMIN_PASSWORD; none: the terminal gives none either
        int exitCode;
        QStringList lines;
        const char* errorPart;
    } cases[] = {
        {"a database", 0, nullptr, 0, {"Das Programm wird gestartet.", "HOTEL"}, ""},
        {"none, a password given", 2, "GEHEIM", 0,
         {"Das Datenverzeichnis wird angelegt ...", "MADE --configured GEHEIM", "Das Programm wird gestartet.", "HOTEL"}, ""},
        {"none, no password", 2, nullptr, 1, {}, "Kein Passwort angegeben"},
        {"a database that cannot be opened now", 3, nullptr, 0,
         {"Es wird nichts angelegt; das Programm meldet den Grund ebenfalls.", "Das Programm wird gestartet.", "HOTEL"},
         "hotel-mkdatadir: Der Datenbankserver verlangt ein Passwort."},
        {"a chosen folder out of reach", 4, nullptr, 4, {},
         "hotel-mkdatadir: Das gewählte Datenverzeichnis ist leer.\nEs wird nichts angelegt und das Programm nicht "
         "gestartet. Bitte binden Sie das Laufwerk ein und rufen Sie den Befehl dann erneut auf."},
        {"a chosen folder out of reach, a password given", 4, "GEHEIM", 4, {},
         "hotel-mkdatadir: Das gewählte Datenverzeichnis ist leer.\nEs wird nichts angelegt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(stand.out);
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", stand.tools + ":" + env.value("PATH"));
        env.insert("BUILD_DIR", stand.build);
        env.insert("RUN_OUT", stand.out);
        env.insert("EXISTS_CODE", QString::number(c.exists));
        env.remove("HOTEL_ADMIN_PASSWORD");
        if (c.password)
            env.insert("HOTEL_ADMIN_PASSWORD", c.password);
        run.setProcessEnvironment(env);
        run.setStandardInputFile(QProcess::nullDevice());
        run.setStandardOutputFile(stand.out, QIODevice::Append);
        run.start("bash", {kScript});
        ASSERT_TRUE(run.waitForFinished(30000));
        const QString err = QString::fromUtf8(run.readAllStandardError());
        EXPECT_EQ(run.exitCode(), c.exitCode) << err.toStdString();
        EXPECT_TRUE(err.contains(c.errorPart)) << err.toStdString();
        if (c.exists != 2) {
            EXPECT_FALSE(err.contains("Passwort für den Benutzer ADMIN") || err.contains("Kein Passwort")) << err.toStdString();
        }
        QFile file(stand.out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList lines;
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
            if (!line.startsWith("CMAKE") && line != "Das Programm wird auf den neuesten Stand übersetzt ...")
                lines << line;
        EXPECT_EQ(lines.join('\n').toStdString(), c.lines.join('\n').toStdString());
    }
}
