/*
 * Tests the Windows-style platform calls: the registry store with its separate user and machine
 * scopes, reading INI files whose sections and keys ignore case, code page 1252 conversion, path
 * helpers and the shell-execute handler. Each test builds its own input, either in a temp folder
 * or in the native settings store. It then checks the results only through the public calls.
 */
#include "CodePage1252.h"
#include "Exceptions.h"
#include "IniFiles.h"
#include "Paths.h"
#include "Registry.h"
#include "Shell.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

namespace {

// Writes the bytes raw to path. A failed ASSERT_TRUE inside a void helper returns only from this
// helper, so the calling test carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(Registry, UserValuesKeepTheirTypes)
{
    TRegistry reg(HKEY_CURRENT_USER);
    // Opening without create must fail first, which shows the key is new and the values below are
    // written fresh.
    ASSERT_FALSE(reg.OpenKey("\\Software\\Velmora\\Tolvex Hotel\\2012\\TypeTest\\", false));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Velmora\\Tolvex Hotel\\2012\\TypeTest\\", true));
    reg.WriteString("Text", "C:/Daten/");
    // Text that looks like a typed registry entry must come back as the same plain string and must
    // not turn into a number.
    reg.WriteString("Tricky", "dword:00000001");
    reg.WriteInteger("Number", 2);
    reg.CloseKey();

    TRegistry again(HKEY_CURRENT_USER);
    // The key is opened here without the trailing backslash, so both spellings must name the same
    // key.
    ASSERT_TRUE(again.OpenKeyReadOnly("\\Software\\Velmora\\Tolvex Hotel\\2012\\TypeTest"));
    EXPECT_EQ(again.ReadString("Text"), "C:/Daten/");
    EXPECT_EQ(again.ReadString("Tricky"), "dword:00000001");
    EXPECT_EQ(again.ReadInteger("Number"), 2);
    // A missing value reads as an empty string, yet ReadInteger on a missing value throws. Reading
    // a value as the wrong type throws in both directions, and writing through a read-only open
    // also throws.
    EXPECT_EQ(again.ReadString("Missing"), "");
    EXPECT_THROW(again.ReadInteger("Text"), ERegistryException);
    EXPECT_THROW(again.ReadInteger("Missing"), ERegistryException);
    EXPECT_THROW(again.ReadString("Number"), ERegistryException);
    EXPECT_THROW(again.WriteString("Text", "x"), ERegistryException);
}

TEST(Registry, MachineScopeIsReadOnlyAndSeparate)
{
    {
        // The machine value is written through QSettings directly and synced. The scope then
        // destroys this object before TRegistry reads the value.
        QSettings machine(QSettings::NativeFormat, QSettings::SystemScope, "Velmora", "Tolvex Hotel");
        machine.setValue("2012/MachineTest/Value", "machine");
        machine.sync();
    }
    TRegistry machine(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKeyReadOnly("\\Software\\Velmora\\Tolvex Hotel\\2012\\MachineTest\\"));
    EXPECT_EQ(machine.ReadString("Value"), "machine");
    // Creating a key under the machine root must be refused even when create is asked for.
    EXPECT_FALSE(TRegistry(HKEY_LOCAL_MACHINE).OpenKey("\\Software\\Velmora\\Tolvex Hotel\\2012\\NewKey", true));
    // The user's store does not fall back to the machine's.
    TRegistry user(HKEY_CURRENT_USER);
    // The key exists only in machine scope, so opening it in user scope must fail.
    EXPECT_FALSE(user.OpenKeyReadOnly("\\Software\\Velmora\\Tolvex Hotel\\2012\\MachineTest\\"));
}

TEST(IniFile, WindowsSemantics)
{
    const QString path = testing_support::NewTempDir("ini") + "/Hotel.ini";
    // The file has CRLF line ends, a comment line, a padded key and value, hex in both 0x and $
    // form, a quoted non-ASCII value, a repeated key, a value that is not a number and a second
    // section.
    writeFile(path, "; comment\r\n[RESERVIERUNG]\r\n SofortCheckIn = 1 \r\nKUNDEALSGAST=0x10\r\nName=\"Gr\xfc\xdf Gott\"\r\n"
                    "Name=second\r\nBad=abc\r\n[Belegungsplan-Farben]\r\nReserviert=$FF\r\n");
    const TIniFile ini(path);
    EXPECT_TRUE(ini.SectionExists("reservierung"));
    // Section and key names match in any case, and the spaces around SofortCheckIn and its value
    // are trimmed, so it reads 1.
    EXPECT_EQ(ini.ReadInteger("Reservierung", "SOFORTCHECKIN", 0), 1);
    // 0x10 is read as hex and gives 16; in the same way $FF further down gives 255.
    EXPECT_EQ(ini.ReadInteger("RESERVIERUNG", "kundealsgast", 0), 16);
    // The quotes are removed, the bytes are decoded, and the first of the two Name lines wins.
    EXPECT_EQ(ini.ReadString("RESERVIERUNG", "NAME", ""), QString::fromUtf8("Grüß Gott"));
    // Text that does not parse as a number gives the default, just as a missing key does.
    EXPECT_EQ(ini.ReadInteger("RESERVIERUNG", "Bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("RESERVIERUNG", "Missing", 5), 5);
    EXPECT_TRUE(ini.ReadBool("RESERVIERUNG", "SofortCheckIn", false));
    EXPECT_EQ(ini.ReadInteger("BELEGUNGSPLAN-FARBEN", "Reserviert", 0), 255);
    // Keys come in file order with their spelling kept, and the repeated Name is listed only once.
    EXPECT_EQ(ini.ReadSection("RESERVIERUNG"), QStringList({"SofortCheckIn", "KUNDEALSGAST", "Name", "Bad"}));

    // A file that does not exist is not an error: every read gives its default and no section
    // exists.
    const TIniFile missing(path + ".none");
    EXPECT_EQ(missing.ReadString("A", "B", "def"), "def");
    EXPECT_FALSE(missing.SectionExists("A"));
}

// Large files read in a time linear in their size. The sizes are chosen so that a reader
// that searches the sections or keys read so far for each new line (quadratic) needs many
// minutes and runs into the test's time-out, while a linear one needs well under a second.
TEST(IniFile, LargeFilesKeepOrderDuplicatesAndCase)
{
    constexpr int kSections = 100000;
    constexpr int kKeys = 100000;
    QByteArray text;
    // Space is reserved up front so that the 200000 appends do not keep reallocating.
    text.reserve(6 * 1024 * 1024);
    for (int i = 0; i < kSections; ++i)
        text += "[Abschnitt" + QByteArray::number(i) + "]\r\nWert=" + QByteArray::number(i) + "\r\n";
    text += "[viele]\r\n";
    for (int i = 0; i < kKeys; ++i)
        text += "Key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    // a repeated section adds to the first; a repeated key keeps its first value
    text += "[ABSCHNITT7]\r\nWert=spaet\r\nNeu=ja\r\n[Viele]\r\nkey0=spaet\r\n";
    const QString path = testing_support::NewTempDir("ini") + "/Gross.ini";
    writeFile(path, text);

    const TIniFile ini(path);
    const QStringList sections = ini.ReadSections();
    // The repeated ABSCHNITT7 header adds no section, so the count is 100000 numbered sections
    // plus viele.
    ASSERT_EQ(sections.size(), kSections + 1);
    EXPECT_EQ(sections.first(), "Abschnitt0");
    EXPECT_EQ(sections[kSections - 1], QString("Abschnitt%1").arg(kSections - 1));
    EXPECT_EQ(sections.last(), "viele");
    EXPECT_EQ(ini.ReadInteger("abschnitt99999", "WERT", -1), 99999);
    EXPECT_EQ(ini.ReadString("Abschnitt7", "Wert", ""), "7");
    // Neu from the later ABSCHNITT7 block joins section 7 after Wert, while Wert=spaet is dropped,
    // which is why Wert still reads 7.
    EXPECT_EQ(ini.ReadSection("abschnitt7"), QStringList({"Wert", "Neu"}));
    const QStringList keys = ini.ReadSection("VIELE");
    ASSERT_EQ(keys.size(), kKeys);
    EXPECT_EQ(keys.first(), "Key0");
    EXPECT_EQ(keys.last(), QString("Key%1").arg(kKeys - 1));
    // The later key0=spaet line is dropped, so KEY0 keeps its first value 0.
    EXPECT_EQ(ini.ReadString("viele", "KEY0", ""), "0");
    EXPECT_EQ(ini.ReadInteger("Viele", "key12345", -1), 12345);
    // The keys run from Key0 to Key99999, so Key100000 must not exist.
    EXPECT_FALSE(ini.ValueExists("Viele", "Key100000"));
}

TEST(CodePage1252, RoundTripAndSpecialCharacters)
{
    QByteArray all;
    // Every byte except zero goes through decode and then encode, and must come back unchanged.
    for (int i = 1; i < 256; ++i)
        all.append(static_cast<char>(i));
    EXPECT_EQ(EncodeCp1252(DecodeCp1252(all)), all);
    EXPECT_EQ(DecodeCp1252(QByteArray("\x80\x84\x93\xe4\xdf")), QString::fromUtf8("€„“äß"));
    // A character that code page 1252 cannot hold is written as a question mark.
    EXPECT_EQ(EncodeCp1252(QString::fromUtf8("€ Straße ❤")), QByteArray("\x80 Stra\xdf" "e ?"));
    EXPECT_FALSE(IsCp1252Encodable(QString::fromUtf8("❤")));
}

TEST(Paths, JoinAndSeparators)
{
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    } cases[] = {
        {"/opt/hotel/", "/Help/", "/opt/hotel/Help/"},
        {"/opt/hotel", "Help", "/opt/hotel/Help"},
        {"", "Velmora/", "Velmora/"},
        {"/a/", "b", "/a/b"},
    };
    // The join leaves exactly one separator between the parts, and an empty first part gives the
    // second part unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(PathJoin(c.a, c.b), c.joined) << c.a << " + " << c.b;
    // The .. step is folded away and the trailing separator is dropped.
    EXPECT_EQ(ExpandFileName("/opt/Hotel/Bin/../"), "/opt/Hotel");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/x"), "/x/");
    EXPECT_EQ(RemoveQuotes("\"/x y\""), "/x y");
    // An unmatched quote leaves the string as it is.
    EXPECT_EQ(RemoveQuotes("\"/x"), "\"/x");
    EXPECT_EQ(ChangeFileExt("/opt/hotel/bin/hotel", ".chm"), "/opt/hotel/bin/hotel.chm");
    // Only the extension of the last path part changes; the dot in the folder name a.b is left
    // alone.
    EXPECT_EQ(ChangeFileExt("/a.b/report.lst", ".xml"), "/a.b/report.xml");
}

TEST(Shell, RequestsGoThroughTheSeam)
{
    QList<ShellRequest> seen;
    // The handler records each request and reports success, so the test sees exactly what
    // ShellExecute passed on.
    SetShellHandler([&](const ShellRequest& r) {
        seen << r;
        return true;
    });
    EXPECT_TRUE(ShellExecute(nullptr, "open", "mailto:a@b.de", "", "", SW_SHOWNORMAL));
    // The handler is removed before the checks, so a failing ASSERT cannot leave it installed for
    // later tests.
    SetShellHandler({});
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].verb, "open");
    EXPECT_EQ(seen[0].file, "mailto:a@b.de");
}
