// The stored form of passwords.
#include "UserPassword.h"
#include "UserVerw.h"

#include <gtest/gtest.h>

using namespace userpassword;

TEST(UserPassword, Pbkdf2KnownVectors)
{
    struct Case {
        int iterations;
        const char* hex;
    };
    // The same password and salt at 1, 2 and 4096 iterations, compared as hex, cover a single
    // round, the step into a second round and a long loop.
    const Case cases[] = {
        {1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {2, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
        {4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pbkdf2HmacSha256("password", "salt", c.iterations).toHex(), QByteArray(c.hex)) << c.iterations;
}

TEST(UserPassword, StoredForm)
{
    const QString a = HashPassword(QStringLiteral("GEHEIM"));
    const QString b = HashPassword(QStringLiteral("GEHEIM"));
    // Stored form: "$1", a 4-character salt at positions 2..5, then the digest, 20 characters in
    // all to fill the password field.
    EXPECT_EQ(a.size(), 20);
    EXPECT_TRUE(a.startsWith(QStringLiteral("$1")));
    EXPECT_TRUE(IsPasswordHash(a));
    // HashPassword draws a new salt each time, yet rehashing with the salt taken from a gives a
    // back.
    EXPECT_NE(a, b) << "each hash has its own salt";
    EXPECT_EQ(HashPasswordWithSalt(QStringLiteral("GEHEIM"), a.mid(2, 4)), a);

    struct Case {
        const char* what;
        QString stored;
        QString typed;
        bool accepted;
    };
    // Clear text is compared exactly, letter case and length included; an empty stored form
    // accepts nothing, not even an empty entry, and typing the hash itself does not pass.
    const Case cases[] = {
        {"hash, right password", a, QStringLiteral("GEHEIM"), true},
        {"hash, wrong password", a, QStringLiteral("GEHEIN"), false},
        {"hash, small letters", a, QStringLiteral("geheim"), false},
        {"hash typed as the password", a, a, false},
        {"clear text of an older file", QStringLiteral("GEHEIM"), QStringLiteral("GEHEIM"), true},
        {"clear text, wrong", QStringLiteral("GEHEIM"), QStringLiteral("GEHEI"), false},
        {"no password, nothing typed", QString(), QString(), false},
        {"no password, something typed", QString(), QStringLiteral("X"), false},
        {"clear text, longer typed", QStringLiteral("GEHEIM"), QStringLiteral("GEHEIMX"), false},
        {"umlauts", HashPassword(QStringLiteral("ÄÖÜ€")), QStringLiteral("ÄÖÜ€"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VerifyPassword(c.stored, c.typed), c.accepted) << c.what;

    // Refused forms: too short, no "$1" prefix, and a space among the characters.
    for (const QString& notHash : {QStringLiteral("$1abc"), QStringLiteral("GEHEIMGEHEIMGEHEIMGE"), QStringLiteral("$1AAAA AAAAAAAAAAAAA")})
        EXPECT_FALSE(IsPasswordHash(notHash)) << notHash.toStdString();
}

TEST(UserPassword, SetPasswordStoresAHash)
{
    TUser user;
    user.SetPassword(QStringLiteral("NEUES"));
    EXPECT_TRUE(IsPasswordHash(user.Password));
    EXPECT_TRUE(user.HasPassword());
    EXPECT_TRUE(user.CheckPassword(QStringLiteral("NEUES")));
    EXPECT_FALSE(user.CheckPassword(QStringLiteral("NEU")));
    // 25 characters are cut to 20 before hashing, so the first 20 alone verify.
    user.SetPassword(QString(25, QLatin1Char('P')));
    EXPECT_TRUE(user.CheckPassword(QString(20, QLatin1Char('P')))) << "cut to the field's 20 characters";
}

TEST(UserPassword, EveryCharacterOfAStoredHashCounts)
{
    const QString stored = HashPasswordWithSalt(QStringLiteral("GEHEIM"), QStringLiteral("ab/."));
    ASSERT_TRUE(VerifyPassword(stored, QStringLiteral("GEHEIM")));
    // One character changed anywhere after "$1" (salt or digest), the rest as stored.
    for (qsizetype i = 2; i < stored.size(); ++i) {
        QString changed = stored;
        // Swapping to 'A', or to 'B' where the character already is 'A', keeps a valid hash form,
        // so each refusal comes from the comparison, not the form check.
        changed[i] = stored[i] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        ASSERT_TRUE(IsPasswordHash(changed));
        EXPECT_FALSE(VerifyPassword(changed, QStringLiteral("GEHEIM"))) << "character " << i;
    }
}

TEST(UserPassword, EveryRefusalDoesTheSameWork)
{
    const QString hash = HashPassword(QStringLiteral("GEHEIM"));
    struct Case {
        const char* what;
        QString stored;
        QString typed;
    };
    const Case cases[] = {
        {"unknown or locked user (no stored form)", QString(), QStringLiteral("GEHEIM")},
        {"hashed, wrong", hash, QStringLiteral("FALSCH")},
        {"clear text, wrong", QStringLiteral("GEHEIM"), QStringLiteral("FALSCH")},
        {"clear text, wrong length", QStringLiteral("GEHEIM"), QStringLiteral("GEHEIMNISVOLL")},
        {"hashed, right", hash, QStringLiteral("GEHEIM")},
        {"clear text, right", QStringLiteral("GEHEIM"), QStringLiteral("GEHEIM")},
    };
    for (const Case& c : cases) {
        const quint64 before = DerivationCount();
        VerifyPassword(c.stored, c.typed);
        // Each call, refused or accepted, with or without a stored form, must do exactly one key
        // derivation, so the outcome cannot be told from the work done.
        EXPECT_EQ(DerivationCount() - before, 1u) << c.what;
    }
}
