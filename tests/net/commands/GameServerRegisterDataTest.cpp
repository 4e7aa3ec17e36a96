/*
 * Registers accounts with a game server that each test starts on its own database, then logs in as
 * the player and checks what comes back. Register sends the form without a session, while the
 * later commands go through a ServerSetup built with the nick and password. The tests share the
 * record from HostileData, as it stands or with its last name made too long. Starting the database
 * has to succeed first, since the port is taken from the started peer.
 */
#include "net/GameServerFixture.h"
#include "net/commands/AccountCommands.h"
#include "net/commands/RaceCommands.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace GameServerRegisterDataTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// Binary mode keeps the bytes as they are on disk, so a search finds text exactly as stored. A
// file that cannot be opened gives an empty string, not an error.
std::string WholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Texts a player might type that a careless server would read as markup,
// separators or SQL.
RegistrationData HostileData()
{
    RegistrationData data;
    data.firstName = L"Robert'); DROP TABLE accounts;--";
    data.lastName = L"<b>bold</b> & \"quoted\"";
    data.email = L"a=b;c\\d@example.org";
    data.birthYear = L"1990";
    data.birthMonth = L"2";
    data.birthDay = L"7";
    data.street = L"Line\nbreak";
    data.streetNumber = L"12a";
    data.place = L"Zürich";
    data.zipCode = L"8000";
    data.infoMode = L"news,offers";
    data.optionalFields = std::wstring(256, L'x');
    data.country = 41;
    data.location = 3;
    data.female = true;
    return data;
}

// Returns whether the server accepted the form. The error code is copied out on success and on
// failure, so a test can also check why a form was refused.
bool Register(int port, const RegistrationData& data, const wchar_t* nick, const char* password, int32_t* error)
{
    ServerSetup form(port, L"", "");
    // The flag passed is the opposite of female: HostileData has female set, so false goes out
    // here, and the first test expects female to read back as true.
    auto* command = new CommandRegister(nullptr, data, nick, SentPassword(password).c_str(), !data.female, "gold", "en",
                                        "HW", "inst-7");
    const bool answered = form.SendWithoutSession(command);
    *error = command->GetErrorCode();
    return answered;
}

TEST(GameServerRegisterData, TheRecordComesBackAsTypedWhateverItHolds)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    const RegistrationData sent = HostileData();
    int32_t error = 0;
    ASSERT_TRUE(Register(peer.GetPort(), sent, L"hostile", "secret-form", &error)) << error;

    ServerSetup player(peer.GetPort(), L"hostile", "secret-form");
    auto* read = new CommandGetRegisterData(nullptr);
    ASSERT_TRUE(player.Send(read)) << player.LastError();
    const RegistrationData& got = read->GetRegistrationData();
    EXPECT_EQ(got.firstName, sent.firstName);
    EXPECT_EQ(got.lastName, sent.lastName);
    EXPECT_EQ(got.email, sent.email);
    EXPECT_EQ(got.street, sent.street);
    EXPECT_EQ(got.streetNumber, sent.streetNumber);
    EXPECT_EQ(got.place, sent.place);
    EXPECT_EQ(got.zipCode, sent.zipCode);
    EXPECT_EQ(got.infoMode, sent.infoMode);
    EXPECT_EQ(got.optionalFields, sent.optionalFields);
    // The date is compared with literals because month and day come back padded to two digits: 2
    // was sent and 02 returns, 7 was sent and 07 returns.
    EXPECT_EQ(got.birthYear, L"1990");
    EXPECT_EQ(got.birthMonth, L"02");
    EXPECT_EQ(got.birthDay, L"07");
    EXPECT_EQ(got.country, 41);
    EXPECT_EQ(got.location, 3);
    EXPECT_TRUE(got.female);
    // The accounts table survived the first name, and neither the password
    // nor the form the game sent it in is in the database.
    ServerSetup again(peer.GetPort(), L"hostile", "secret-form");
    EXPECT_TRUE(again.Send(new CommandGetRegisterData(nullptr)));
    const std::string stored = WholeFile(database.File());
    EXPECT_EQ(stored.find("secret-form"), std::string::npos);
    EXPECT_EQ(stored.find(SentPassword("secret-form")), std::string::npos);
}

TEST(GameServerRegisterData, ATextTooLongToKeepIsRefusedAndNoAccountIsMade)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    RegistrationData data = HostileData();
    // The first test shows that the server takes the rest of this record, including a text of 256
    // characters, so the refusal comes from these 10000 alone.
    data.lastName = std::wstring(10000, L'y');
    int32_t error = 0;
    EXPECT_FALSE(Register(peer.GetPort(), data, L"longname", "pw", &error));
    EXPECT_EQ(error, 7);
    ServerSetup player(peer.GetPort(), L"longname", "pw");
    EXPECT_FALSE(player.Send(new CommandGetRegisterData(nullptr)));
    // Code 4 differs from the 5 that a wrong password gets in the next test, which shows that the
    // nick itself is unknown and the refused form left no account.
    EXPECT_EQ(player.LastError(), 4);
}

// A changed record replaces the old one; a new password replaces the old
// one, which the server then refuses with the wrong-password code.
TEST(GameServerRegisterData, SetRegisterDataReplacesTheRecordAndThePassword)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    int32_t error = 0;
    ASSERT_TRUE(Register(peer.GetPort(), HostileData(), L"mover", "old", &error)) << error;
    RegistrationData changed;
    changed.firstName = L"Ann";
    changed.place = L"Bern";
    changed.country = 7;
    {
        ServerSetup player(peer.GetPort(), L"mover", "old");
        // The old password still opens this session, and the new one travels inside the command.
        // The true is again the opposite of female, so the record reads back with female false.
        ASSERT_TRUE(player.Send(new CommandSetRegisterData(nullptr, changed, true, SentPassword("new").c_str())));
    }
    {
        ServerSetup stale(peer.GetPort(), L"mover", "old");
        EXPECT_FALSE(stale.Send(new CommandGetRegisterData(nullptr)));
        EXPECT_EQ(stale.LastError(), 5);
    }
    ServerSetup player(peer.GetPort(), L"mover", "new");
    auto* read = new CommandGetRegisterData(nullptr);
    ASSERT_TRUE(player.Send(read)) << player.LastError();
    EXPECT_EQ(read->GetRegistrationData().firstName, L"Ann");
    EXPECT_EQ(read->GetRegistrationData().place, L"Bern");
    // The last name was never set in changed, and the one from HostileData is gone: the record is
    // replaced as a whole, not merged field by field.
    EXPECT_EQ(read->GetRegistrationData().lastName, L"");
    EXPECT_EQ(read->GetRegistrationData().country, 7);
    EXPECT_FALSE(read->GetRegistrationData().female);
}

} // namespace GameServerRegisterDataTestLocal
