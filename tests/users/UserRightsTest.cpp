// Rights lists, the users list and the right check.
#include "UserVerw.h"

#include "Exceptions.h"

#include <gtest/gtest.h>

namespace {

// Returns a user with only its login set.
std::unique_ptr<TUser> MakeUser(const QString& login)
{
    auto user = std::make_unique<TUser>();
    user->User = login;
    return user;
}

// IDs in list order, for comparing a whole sorted list in one step.
QStringList IDs(const TUserRights& rights)
{
    QStringList ids;
    for (const auto& r : rights)
        ids << r->ID;
    return ids;
}

} // namespace

TEST(UserRights, AddFindRemove)
{
    TUserRights rights;
    EXPECT_TRUE(AddRight(rights, QStringLiteral("303"), QStringLiteral("Buchungen"), false));
    // A repeated ID is refused and the first record, with its description and Allowed, stays.
    EXPECT_FALSE(AddRight(rights, QStringLiteral("303"), QStringLiteral("anders"), true));
    ASSERT_EQ(rights.Count(), 1);
    EXPECT_EQ(rights[0]->Description, QStringLiteral("Buchungen"));
    EXPECT_FALSE(rights[0]->Allowed);

    // Too-long values are cut: the ID to 40 characters, the description to 255.
    EXPECT_TRUE(AddRight(rights, QString(50, QLatin1Char('x')), QString(300, QLatin1Char('d')), true));
    EXPECT_EQ(rights[1]->ID.size(), 40);
    EXPECT_EQ(rights[1]->Description.size(), 255);

    EXPECT_EQ(FindRight(rights, QStringLiteral("303")), rights[0]);
    // FindRight matches the whole ID exactly; "30" does not find "303".
    EXPECT_EQ(FindRight(rights, QStringLiteral("30")), nullptr);
    AddRight(rights, QStringLiteral("abc"), QString(), true);
    EXPECT_EQ(FindRight(rights, QStringLiteral("ABC")), nullptr) << "letter case counts";

    EXPECT_TRUE(RemoveRight(rights, QStringLiteral("303")));
    EXPECT_FALSE(RemoveRight(rights, QStringLiteral("303")));
    EXPECT_EQ(rights.Count(), 2);
    // With two rights left, index 2 is out of range and raises ERangeError.
    EXPECT_THROW(rights.Items(2), ERangeError);
}

TEST(UserRights, SortByCodePageCharacterCodes)
{
    TUserVerw verw;
    for (const char* id : {"a", "303", "€", "Z", "1001", "ä", "204", "30"})
        AddRight(verw.Users.Rights, QString::fromUtf8(id), QString(), true);
    // "1001" sorts before "204" since characters are compared one by one from the left, and "30"
    // before "303" as its prefix.
    verw.SortRights();
    // € is 0x80 and ä 0xE4 in the code page; digits before capitals before small letters.
    EXPECT_EQ(IDs(verw.Users.Rights), (QStringList{"1001", "204", "30", "303", "Z", "a", "€", "ä"}));
}

TEST(UserRights, HasRight)
{
    struct Case {
        const char* what;
        QString login;
        int recorded; // -1: no record of "303", else its Allowed
        bool expected;
    };
    // ADMIN passes even with the right refused in its own records, while "admin" in small letters
    // gets no such treatment.
    const Case cases[] = {
        {"ADMIN with the right refused in its own records", QStringLiteral("ADMIN"), 0, true},
        {"ADMIN without records", QStringLiteral("ADMIN"), -1, true},
        {"user without a record of the right", QStringLiteral("MAIER"), -1, true},
        {"user with the right allowed", QStringLiteral("MAIER"), 1, true},
        {"user with the right refused", QStringLiteral("MAIER"), 0, false},
        {"small-letter admin is no ADMIN", QStringLiteral("admin"), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto user = MakeUser(c.login);
        // A refused 304 is added in every case to show that other records don't affect the 303
        // check.
        AddRight(user->Rights, QStringLiteral("304"), QString(), false);
        if (c.recorded >= 0)
            AddRight(user->Rights, QStringLiteral("303"), QString(), c.recorded == 1);
        EXPECT_EQ(user->HasRight(QStringLiteral("303")), c.expected);
        // A right with no record of its own counts as allowed.
        EXPECT_TRUE(user->HasRight(QStringLiteral("999")));
    }
}

TEST(UserRights, UsersList)
{
    TUsers users;
    auto first = MakeUser(QStringLiteral("MAIER"));
    TUser* maier = first.get();
    // AddUser takes ownership by emptying the passed pointer.
    EXPECT_TRUE(users.AddUser(first));
    EXPECT_EQ(first, nullptr);

    auto duplicate = MakeUser(QStringLiteral("MAIER"));
    EXPECT_FALSE(users.AddUser(duplicate));
    EXPECT_NE(duplicate, nullptr) << "the caller keeps a refused user";
    auto other = MakeUser(QStringLiteral("Huber"));
    EXPECT_TRUE(users.AddUser(other));

    // Lookups by login are case-sensitive.
    EXPECT_EQ(users.FindUser(QStringLiteral("MAIER")), maier);
    EXPECT_EQ(users.FindUser(QStringLiteral("maier")), nullptr);
    EXPECT_TRUE(users.Exists(QStringLiteral("Huber")));
    EXPECT_FALSE(users.Exists(QStringLiteral("HUBER")));

    EXPECT_TRUE(users.SetLocked(QStringLiteral("MAIER"), true));
    EXPECT_TRUE(users.GetLocked(QStringLiteral("MAIER")));
    // SetLocked reports an unknown login with false, and GetLocked gives false for it too.
    EXPECT_FALSE(users.SetLocked(QStringLiteral("NIEMAND"), true));
    EXPECT_FALSE(users.GetLocked(QStringLiteral("NIEMAND")));

    EXPECT_TRUE(users.DeleteUser(QStringLiteral("MAIER")));
    EXPECT_FALSE(users.DeleteUser(QStringLiteral("MAIER")));
    ASSERT_EQ(users.Count(), 1);
    EXPECT_EQ(users[0]->User, QStringLiteral("Huber"));
    // One user is left, so index 1 raises ERangeError.
    EXPECT_THROW(users.Items(1), ERangeError);
}
