// Registering a hosted game with the master server against a scripted web server: the form's
// twelve fields with the challenge on the first registration only, the dedicated server's
// own place left out of the counts, the answers ("110 ip:", "020", "010", failures), the
// reply file's removal, aborting, and the settings file naming another server.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/game_time.h"
#include "net/bit_stream.h"
#include "net/http_upload.h"
#include "net/master_update.h"
#include "net/net_packet.h"
#include "scripted_http.h"
#include "support/temp_dir.h"
#include "test_support.h"

namespace {

// Fixture that puts a scripted server in place of the network. StartMasterUpdate leaves the
// request in g_httpUpload, where Fields can read it, and Finish then polls until the scripted
// reply has been handled.
class MasterUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted::g_server = &server_;
    http::SetTransport(scripted::Transport());
    // A fixed seed keeps the random numbers the same from run to run.
    SetRandomState(4242);
    // The registration state is global and would otherwise carry a verified or refused result over
    // from the test before.
    ResetMasterUpdate();
    std::filesystem::create_directories(dir_ / "misc");
    ASSERT_TRUE(testutil::WriteText(dir_ / "misc/master.cfg", "\n=master=\nhost=master.example\n"));
    game_.gameId = 0x8123abcdu;  // above 2^31: "gi" unsigned, "vr" signed
    std::snprintf(game_.name, sizeof game_.name, "Moor & Co");
    std::snprintf(game_.coursePath, sizeof game_.coursePath, "maps/forest/events/Spring/day1/Long.course");
    game_.players = 3;
    game_.maxPlayers = 8;
    game_.phase = PHASE_LOBBY;
    game_.flags = SERVER_DEDICATED | SERVER_SPECTATORS | SERVER_LIST_ON_MASTER;
    // game_ only borrows this string's buffer, so list_ must not change while the pointer is in
    // use.
    list_ = "Server\r\r\rAnn\rse\rOK\rBo\rfi\rIF\r";
    game_.playerList = list_.data();
  }
  void TearDown() override {
    // Any running upload is ended while the scripted transport is still in place. The server
    // pointer goes last, since it points into this fixture.
    AbortMasterUpdate();
    g_httpUpload.Close();
    game_.playerList = nullptr;
    http::UseSocketLayer();
    scripted::g_server = nullptr;
  }
  // The request's form fields, in order, as name and value.
  std::vector<std::pair<std::string, std::string>> Fields() {
    std::vector<char> buffer(1 << 16);
    size_t n = 0;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(g_httpUpload.ReadRequest(buffer.data(), buffer.size(), &n));
    const std::string request(buffer.data(), n);
    std::vector<std::pair<std::string, std::string>> out;
    const std::string marker = "form-data; name=\"";
    // A value lies between the blank line after its part's header and the next boundary:
    // name="mp", a blank line, 7, then a break and two dashes give the pair mp and 7. The search
    // resumes behind the marker, so it always moves on.
    for (size_t at = request.find(marker); at != std::string::npos; at = request.find(marker, at)) {
      at += marker.size();
      const size_t nameEnd = request.find('"', at);
      const size_t valueStart = request.find("\r\n\r\n", nameEnd) + 4;
      const size_t valueEnd = request.find("\r\n--", valueStart);
      out.emplace_back(request.substr(at, nameEnd - at), request.substr(valueStart, valueEnd - valueStart));
    }
    return out;
  }
  // Reads the request anew at each call. "<missing>" keeps an absent field apart from one sent
  // empty, which the later checks for "" rely on.
  std::string Field(const std::string& name) {
    for (const auto& [n, v] : Fields())
      if (n == name) return v;
    return "<missing>";
  }
  // Polls until the registration ends (the upload's retry waits pass on the game clock).
  void Finish() {
    // The bound allows 1000 seconds of game time, so a registration that never ends fails the
    // check below instead of hanging.
    for (int i = 0; i < 100000 && PollMasterUpdate(); ++i) AdvanceGameTime(0.01f);
    EXPECT_FALSE(IsMasterUpdateBusy());
  }
  bool ReplyFileExists() const { return std::filesystem::exists(dir_ / kMasterReplyFile); }

  scripted::Server server_;
  testutil::TempDir dir_;
  // Built from dir_, so it has to be declared after it; it is also destroyed before it.
  testutil::ScopedCurrentDir cwd_{dir_.path()};
  ServerInfo game_;
  std::string list_;
};

TEST_F(MasterUpdateTest, TheFirstRegistrationCarriesTheChallengeAndTheNextDoesNot) {
  // One reply for each of the two registrations.
  server_.replies = {scripted::Ok("100 listed"), scripted::Ok("100 listed")};
  ASSERT_TRUE(StartMasterUpdate(game_));
  EXPECT_TRUE(IsMasterUpdateBusy());
  EXPECT_FALSE(StartMasterUpdate(game_)) << "one at a time";
  const auto fields = Fields();
  std::vector<std::string> names;
  for (const auto& f : fields) names.push_back(f.first);
  // Pins both the names and their order.
  EXPECT_EQ(names, (std::vector<std::string>{"sv", "vn", "sn", "mn", "cp", "mp", "st", "as", "pl", "gi", "vp", "vr"}));
  EXPECT_EQ(Field("sv"), "2.2");
  EXPECT_EQ(Field("vn"), "4268543471");
  EXPECT_EQ(Field("sn"), "Moor & Co");
  EXPECT_EQ(Field("mn"), game_.coursePath);
  EXPECT_EQ(Field("cp"), "2") << "the dedicated server does not count itself";
  // Eight places less the server's own; the count of players above drops from 3 to 2 in the same
  // way.
  EXPECT_EQ(Field("mp"), "7");
  EXPECT_EQ(Field("st"), "1");
  EXPECT_EQ(Field("as"), "1");
  EXPECT_EQ(Field("pl"), list_);
  // The same 32 bits as 0x8123abcd read unsigned; read signed they are -2128368691, which follows
  // "ok" in the next field.
  EXPECT_EQ(Field("gi"), "2166598605");
  EXPECT_EQ(Field("vr"), "ok-2128368691");

  // The challenge is a whole type-1 datagram whose body reads back as the game id.
  const std::string vp = Field("vp");
  // Two hex digits stand for each byte, and more than 16 digits means more than eight bytes.
  ASSERT_EQ(vp.size() % 2, 0u);
  ASSERT_GT(vp.size(), 16u);
  EXPECT_EQ(vp.find_first_not_of("0123456789abcdef"), std::string::npos) << vp;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < vp.size(); i += 2) bytes.push_back(uint8_t(std::stoul(vp.substr(i, 2), nullptr, 16)));
  // The first four bytes are joined in both byte orders, and either may match. The message type
  // sits in the top byte above the protocol's magic number.
  const uint32_t word0 = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  const uint32_t word0Big = uint32_t(bytes[3]) | uint32_t(bytes[2]) << 8 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[0]) << 24;
  EXPECT_TRUE(word0 == (NET_MSG_MASTER_VERIFY << 24 | kProtocolMagic) || word0Big == (NET_MSG_MASTER_VERIFY << 24 | kProtocolMagic))
      << std::hex << word0;
  BitStream s;
  // The body starts right after the datagram header; its first 32 bits have to be the game id,
  // with no reading past the end.
  s.InitFromBytes(bytes.data() + kDatagramHeaderSize, int32_t(bytes.size()) - kDatagramHeaderSize);
  s.BeginRead();
  EXPECT_EQ(s.ReadBits(32), game_.gameId);
  EXPECT_FALSE(s.ReadPastEnd());

  EXPECT_FALSE(IsMasterUpdateDone());
  Finish();
  EXPECT_TRUE(IsMasterUpdateDone());
  EXPECT_TRUE(IsMasterVerified());
  EXPECT_FALSE(ReplyFileExists()) << "the reply file is deleted after use";
  EXPECT_EQ(server_.host, "master.example");
  // rfind from position 0 compares only at the start, so this asks whether the request begins with
  // that line. The path is the default, as SetUp's file names none.
  EXPECT_EQ(server_.sent.rfind("POST http://master.example/games/register HTTP/1.0\r\n", 0), 0u);

  server_.sent.clear();
  ASSERT_TRUE(StartMasterUpdate(game_));
  // Once verified, both challenge fields are still sent but empty, so the count stays at twelve.
  EXPECT_EQ(Field("vp"), "");
  EXPECT_EQ(Field("vr"), "");
  EXPECT_EQ(Fields().size(), 12u);
  Finish();

  // A new hosting registers with a challenge again.
  ResetMasterUpdate();
  // The reset forgets the verification, so the challenge has to come back.
  server_.replies = {scripted::Ok("100")};
  ASSERT_TRUE(StartMasterUpdate(game_));
  EXPECT_NE(Field("vp"), "");
  Finish();
}

TEST_F(MasterUpdateTest, TheAnswerSetsThePublicAddressOrStopsRegistering) {
  // The address runs from "ip:" to the next blank or line end, wherever it stands in the answer,
  // and is cut to 27 characters, as the 40-digit case shows. "020" clears the verified state,
  // while "010" leaves it set.
  struct Case {
    const char* reply;
    const char* publicIp;
    bool verified;
  } cases[] = {
      {"110 ip:203.0.113.9 listed", "203.0.113.9", true},
      {"110 listed ip:198.51.100.7", "198.51.100.7", true},
      {"110 ip:198.51.100.7\r\n", "198.51.100.7", true},
      {"110 listed", "", true},
      {"110 ip:1234567890123456789012345678901234567890", "123456789012345678901234567", true},
      {"020 not reachable", "", false},
      {"010 too old", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // Without this reset the address of one case would show up in the next, such as "110 listed",
    // which expects none.
    ResetMasterUpdate();
    server_.replies = {scripted::Ok(c.reply)};
    ASSERT_TRUE(StartMasterUpdate(game_));
    Finish();
    EXPECT_STREQ(GetMasterPublicIp(), c.publicIp);
    EXPECT_EQ(IsMasterVerified(), c.verified);
    EXPECT_FALSE(ReplyFileExists());
  }
  const auto init = test::LogMessages(dir_ / "initlog.txt");
  EXPECT_TRUE(test::Contains(init, "MasterServer verification failed!"));
  const std::string errors = testutil::ReadText(dir_ / "errors.txt");
  EXPECT_NE(errors.find("1.320, sv2.2"), std::string::npos) << "the too-old answer is logged";

  // After a failed verification nothing more is sent this hosting, and a "110" no longer counts.
  ResetMasterUpdate();
  // The second reply is there to show that it is not fetched: after "020" no further request goes
  // out.
  server_.replies = {scripted::Ok("020"), scripted::Ok("110 ip:9.9.9.9")};
  ASSERT_TRUE(StartMasterUpdate(game_));
  Finish();
  server_.sent.clear();
  // True here does not mean that an upload began, so the idle state and the empty request are
  // checked as well.
  EXPECT_TRUE(StartMasterUpdate(game_));
  EXPECT_FALSE(IsMasterUpdateBusy());
  EXPECT_FALSE(PollMasterUpdate());
  EXPECT_EQ(server_.sent, "");
  EXPECT_STREQ(GetMasterPublicIp(), "");
}

TEST_F(MasterUpdateTest, AFailedUploadIsLoggedAndTheNextOneTriesAgain) {
  server_.replies = {"HTTP/1.0 500 Server Error\r\n\r\n", scripted::Ok("110 ip:10.1.2.3")};
  ASSERT_TRUE(StartMasterUpdate(game_));
  // The error ends this registration, but unlike "020" it does not block later ones: the second
  // start needs no reset and gets the address.
  Finish();
  EXPECT_TRUE(test::Contains(test::LogMessages(dir_ / "errors.txt"), "ERROR comp 167 downloading master update"));
  EXPECT_STREQ(GetMasterPublicIp(), "");
  EXPECT_FALSE(ReplyFileExists());
  ASSERT_TRUE(StartMasterUpdate(game_));
  Finish();
  EXPECT_STREQ(GetMasterPublicIp(), "10.1.2.3");
}

TEST_F(MasterUpdateTest, AbortingClosesTheUploadAndDeletesTheReplyFile) {
  AbortMasterUpdate();
  // Aborting while idle leaves the done flag unset.
  EXPECT_FALSE(IsMasterUpdateDone()) << "nothing to abort";
  server_.replies = {scripted::Ok("110 ip:10.1.2.3")};
  ASSERT_TRUE(StartMasterUpdate(game_));
  // The reply file is there as soon as the upload starts, before any answer, so aborting has to
  // remove it too.
  EXPECT_TRUE(ReplyFileExists());
  AbortMasterUpdate();
  EXPECT_FALSE(IsMasterUpdateBusy());
  // Done means that the registration has ended, not that an answer was handled: the address stays
  // empty.
  EXPECT_TRUE(IsMasterUpdateDone());
  EXPECT_FALSE(ReplyFileExists());
  EXPECT_FALSE(g_httpUpload.IsBusy());
  EXPECT_FALSE(PollMasterUpdate());
  EXPECT_STREQ(GetMasterPublicIp(), "");
}

TEST_F(MasterUpdateTest, WithoutAMasterServerSetNothingIsSent) {
  // Removes the file that SetUp wrote. Starting still returns true, with no request and no reply
  // file.
  std::filesystem::remove(dir_ / "misc/master.cfg");
  EXPECT_TRUE(StartMasterUpdate(game_));
  EXPECT_TRUE(server_.sent.empty());
  EXPECT_FALSE(ReplyFileExists());
}

TEST_F(MasterUpdateTest, TheSettingsFileNamesAnotherServer) {
  std::filesystem::create_directories(dir_ / "misc");
  // Written after SetUp's reset, so the new host and path count only if the settings are read no
  // earlier than StartMasterUpdate. The updatepath line replaces the default path.
  ASSERT_TRUE(testutil::WriteText(dir_ / "misc/master.cfg", "\n=master=\nhost=lan-master.local\nupdatepath=/reg.php\n"));
  server_.replies = {scripted::Ok("100")};
  ASSERT_TRUE(StartMasterUpdate(game_));
  Finish();
  EXPECT_EQ(server_.host, "lan-master.local");
  EXPECT_EQ(server_.sent.rfind("POST http://lan-master.local/reg.php HTTP/1.0\r\n", 0), 0u);
}

}  // namespace
