// The cloud save against our loopback save server (tools/savesrv), and the
// admin upload of catalogue cards against the loopback database server.
#include "core/cloud.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "content/catalogue.h"
#include "content/catalogue_fixture.h"
#include "core/question.h"
#include "core/records.h"
#include "framework/director.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/modal.h"
#include "framework/log.h"
#include "framework/firebase.h"
#include "framework/tavikBase64.h"
#include "framework/tavikBugtracker.h"
#include "framework/tavikHelper.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikLoading.h"
#include "framework/tavikScale.h"
#include "framework/value_json.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "savesrv/save_server.h"
#include "src/injectScrGUI.h"
#include "support/dbserver.h"
#include "support/testdirs.h"
#include "support/testkit.h"

using namespace vm;
namespace fs = std::filesystem;

namespace {

// The PIN must never show anywhere.
const char* kPin = "4821";
const char* kName = "AnnaBelle";

vmtools::SaveServer& server() {
  static vmtools::SaveServer s(vmtools::SaveServerOptions::forTests());
  static int port = s.start();
  EXPECT_GT(port, 0);
  return s;
}

class Cloud : public ::testing::Test {
 protected:
  void SetUp() override {
    setDocumentsDir(docs);
    setRecordDefaults();
    scaleGraphics = 1;
    contentW = 1280;
    contentH = 720;
    setupHints();
    setupLoading(mainGroup());
    scene = std::make_shared<LocalGroup>();
    kit.stage()->insert(scene);
    inject(scene, scene->buttons);
    facemc = platform::newGroup(scene);
    // Bug reports go to the loopback database, whose access token is a
    // secret as much as the PIN.
    BugTracker::Options o;
    o.databaseUrl = vmtest::DbServer::shared().base("__auth");
    o.authToken = vmtest::DbServer::kToken;
    o.simulator = false;
    tracker = std::make_shared<BugTracker>(o);
    installBugTracker(tracker);
    vmtest::DbServer::shared().takeLog();
    settings()->set("playerName", kName);
    settings()->set("playerPIN", kPin);
    settings()->set("cloudServer", server().base());
    setToastSink([this](std::string_view t) { toasts.emplace_back(t); });
    oldLog = setLogSink([this](std::string_view l) { lines.emplace_back(l); });
    server().takeLog();
  }
  void TearDown() override {
    setToastSink(nullptr);
    setLogSink(oldLog);
    if (loading_wnd()) hide_loading();
    closeAllModals();
    kit.frames(30);
    setDocumentsDir("");
    platform::clock::setFixedStep(1000.0 / 60.0);
    // Whatever happened, the PIN reached no console line, no toast and no
    // bug report, and the database's token no line, toast or report either.
    http::pollUntilIdle(5000);
    installBugTracker(nullptr);
    playerPIN.reset();
    expectNoSecret(lines);
    expectNoSecret(toasts);
    expectNoSecret(bugReports());
  }
  // The bug reports the database received since the last call: address
  // (without the access token it is asked with) and body.
  std::vector<std::string> bugReports() {
    std::vector<std::string> out;
    TableRef seen = vmtest::DbServer::shared().takeLog();
    for (const Value& e : seen->items()) {
      const std::string url = e.get("url").asString();
      if (url.find("/bugs/") != std::string::npos)
        out.push_back(url.substr(0, url.find('?')) + " " + e.get("body").asString());
    }
    return out;
  }
  static void expectNoSecret(const std::vector<std::string>& texts) {
    const std::string token = vmtest::DbServer::kToken;
    for (const std::string& secret : {std::string(kPin), formEncode(kPin), token, percentEncode(token)})
      for (const auto& t : texts) EXPECT_EQ(t.find(secret), std::string::npos) << t;
  }
  std::shared_ptr<BugTracker> tracker;

  // Frames until every request is answered (at most 10 s of real time).
  void settle() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (http::pending() > 0 && std::chrono::steady_clock::now() < until) {
      kit.frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kit.frame();
  }
  void put(const std::string& name, const std::string& text) {
    std::ofstream(fs::path(docs) / name, std::ios::binary) << text;
  }
  std::string file(const std::string& name) const {
    std::ifstream in(fs::path(docs) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::shared_ptr<MsgMc> window() const { return std::dynamic_pointer_cast<MsgMc>(windowSlot(*facemc).open()); }
  void tap(const BtnRef& b) {
    double x = 0, y = 0;
    b->obj->localToContent(0, 0, x, y);
    kit.tap(x, y);
  }
  std::string lastToast() const { return toasts.empty() ? "" : toasts.back(); }

  vmtest::Kit kit;
  std::string docs = vmtest::freshDir("cloud");
  LocalGroupRef scene;
  platform::GroupRef facemc;
  std::vector<std::string> toasts, lines;
  LogSink oldLog;
};

// A profile file whose Base64 form holds "+", "/" and "=".
const std::string kProfile =
    R"({"version":"1.000","unlocks":{"card_strike":2},"customName":">>>??","stats":{"bosses":3}})";

}  // namespace

TEST_F(Cloud, UploadThenDownloadGivesBackTheSameProfile) {
  ASSERT_NE(b64(kProfile).find('+'), std::string::npos);
  ASSERT_NE(b64(kProfile).find('/'), std::string::npos);
  ASSERT_NE(b64(kProfile).find('='), std::string::npos);
  put("save04.json", kProfile);
  saveCloud();
  settle();
  EXPECT_EQ(lastToast(), get_txt("cloud_synced"));

  // The form as sent: fields in order, the name in lower case, every value
  // encoded as HTML forms encode it.
  auto seen = server().takeLog();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/vlmsaves/save.php");
  EXPECT_EQ(seen[0].contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[0].body, "user_id=annabelle&pin=4821&sid=0&save=" + formEncode(b64(kProfile)));
  auto stored = server().store();
  ASSERT_EQ(stored.count("annabelle"), 1u);
  EXPECT_TRUE(server().pinMatches("annabelle", kPin));  // kept as a salted hash only
  EXPECT_EQ(stored["annabelle"].hash.find(kPin), std::string::npos);
  EXPECT_EQ(stored["annabelle"].save, b64(kProfile));  // "+", "/" and "=" came through unchanged

  // The local profile moves on; the download offers the cloud copy.
  save_obj()->set("version", "1.002");
  save_obj()->set("unlocks", Table::record({{"card_strike", 2}, {"item_x", 2}, {"card_y", 2}}));
  save_obj()->set("stats", Table::record({{"bosses", 5}}));
  save_obj()->set("customName", "Local");
  loadCloud(facemc);
  ASSERT_TRUE(loading_wnd());
  settle();
  seen = server().takeLog();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target.rfind("/vlmsaves/load.php?time", 0), 0u);
  EXPECT_EQ(seen[0].body, "user_id=annabelle&pin=4821&sid=0");
  EXPECT_EQ(file("save04.cloud"), "\xEF\xBB\xBF" + b64(kProfile));  // the answer as it came
  EXPECT_TRUE(!loading_wnd() || loading_wnd()->dead);

  auto w = window();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->lines, (std::vector<std::string>{get_txt("version") + ":1.002 >>> 1.000",
                                                get_txt("unlocks") + ":3 >>> 1",
                                                get_txt("stat_bosses") + ":5 >>> 3"}));
  EXPECT_EQ(save_obj()->str("customName"), "Local");  // nothing changes before OK
  tap(w->ok);
  EXPECT_EQ(save_obj()->str("customName"), ">>>??");
  EXPECT_EQ(save_obj()->tbl("unlocks")->num("card_strike"), 2);
  EXPECT_EQ(save_obj()->get("druid_admin"), Value(false));
  // The local profile was kept before it was replaced; the new one is saved.
  auto kept = parseJson(file(kCloudBackupFile));
  ASSERT_TRUE(kept && kept->isTable());
  EXPECT_EQ(kept->asTable()->str("customName"), "Local");
  auto saved = parseJson(file("save04.json"));
  ASSERT_TRUE(saved && saved->isTable());
  EXPECT_EQ(saved->asTable()->str("customName"), ">>>??");
}

TEST_F(Cloud, CancelKeepsTheProfileAndAProfileWithoutBossesAsksInTwoLines) {
  server().put("annabelle", kPin, b64(R"({"version":"0.990","unlocks":{}})"));
  save_obj()->set("stats", Table::record({{"bosses", 5}}));
  save_obj()->set("customName", "Local");
  loadCloud(facemc);
  settle();
  auto w = window();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->lines.size(), 2u);
  tap(w->cancel);
  EXPECT_EQ(save_obj()->str("customName"), "Local");
  EXPECT_FALSE(fs::exists(fs::path(docs) / kCloudBackupFile));
}

TEST_F(Cloud, EachAnswerOfTheServerGetsItsToast) {
  put("save04.json", kProfile);
  server().put("annabelle", kPin, b64(kProfile));
  struct Case {
    const char* sw;
    const char* upload;    // the toast of saveCloud
    const char* download;  // the toast of loadCloud ("" a window opens)
  } cases[] = {
      {"__wrongpin", "Cloud Save failed(4): error: wrong pin", "error: wrong pin"},
      {"__nouser", "Cloud Save failed(3): no user id", "error: no such user"},
      {"__nouser/__newline", "Cloud Save failed(3): no user id", "error: no such user"},
      {"__status500", "uploading(500): ended, false, Internal Server Error", "500: Internal Server Error"},
      {"__short", nullptr, "Cloud Load failed: the cloud save is damaged"},
      {"__newline", nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sw);
    settings()->set("cloudServer", server().base(c.sw));
    if (c.upload) {
      toasts.clear();
      saveCloud();
      settle();
      EXPECT_EQ(toasts, std::vector<std::string>{c.upload});
    }
    toasts.clear();
    loadCloud(facemc);
    settle();
    EXPECT_TRUE(!loading_wnd() || loading_wnd()->dead);
    kit.frames(30);
    if (*c.download) {
      EXPECT_EQ(toasts, std::vector<std::string>{c.download});
      EXPECT_FALSE(window());
    } else {
      EXPECT_TRUE(toasts.empty());
      ASSERT_TRUE(window());
      tap(window()->cancel);
    }
  }
  EXPECT_EQ(server().store()["annabelle"].save, b64(kProfile));  // no refused upload stored
}

TEST_F(Cloud, NothingIsSentWithoutGoodCredentialsOrAGoodLocalProfile) {
  put("save04.json", kProfile);
  struct Case {
    const char* name;
    const char* pin;
    const char* toast;
  } cases[] = {
      {"", kPin, "Player Name not defined."},
      {"Annab", kPin, "Player Name not defined."},  // 5 bytes
      {kCloudNamePlaceholder, kPin, "Player Name not defined."},
      {kName, "", "Player PIN not defined."},
      {kName, "123", "Player PIN not defined."},
      {kName, "12345", "Player PIN not defined."},
      {kName, "12a4", "Player PIN not defined."},  // digits only
      {kName, "\xd9\xa1\xd9\xa2", "Player PIN not defined."},  // four bytes, two non-ASCII digits
      {kName, kCloudPinPlaceholder, "Player PIN not defined."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.pin);
    settings()->set("playerName", c.name);
    settings()->set("playerPIN", c.pin);
    toasts.clear();
    saveCloud();
    loadCloud(facemc);
    EXPECT_EQ(toasts, (std::vector<std::string>{c.toast, c.toast}));
    EXPECT_FALSE(loading_wnd());
  }
  EXPECT_TRUE(cloudNameOk("Annabe"));  // six bytes pass
  EXPECT_TRUE(cloudPinOk("0000"));

  settings()->set("playerName", kName);
  settings()->set("playerPIN", kPin);
  struct Local {
    const char* text;  // nullptr: no file
    const char* toast;
  } locals[] = {
      {nullptr, nullptr},
      {"", nullptr},
      {"{broken", "Cloud Save failed(1): local save corrupted"},
      {R"({"unlocks":{}})", "Cloud Save failed(1): local save corrupted"},
      {R"({"version":"1.000"})", "Cloud Save failed(2): local save corrupted"},
  };
  for (const auto& l : locals) {
    fs::remove(fs::path(docs) / "save04.json");
    if (l.text) put("save04.json", l.text);
    toasts.clear();
    saveCloud();
    EXPECT_EQ(toasts, l.toast ? std::vector<std::string>{l.toast} : std::vector<std::string>{}) << (l.text ? l.text : "none");
  }
  settle();
  EXPECT_TRUE(server().takeLog().empty());
}

TEST_F(Cloud, OnlyHttpsOrALoopbackAddressIsUsed) {
  struct Case {
    const char* address;
    bool allowed;
  } cases[] = {
      {"https://saves.example.com", true},
      {"https://saves.example.com:8443/", true},
      {"http://127.0.0.1:8080", true},
      {"http://localhost/", true},
      {"http://[::1]:9", true},
      {"http://saves.example.com", false},
      {"http://127.0.0.1.example.com", false},
      {"http://127.0.0.1@saves.example.com", false},
      {"ftp://saves.example.com", false},
      {"saves.example.com", false},
      {"", false},
  };
  for (const auto& c : cases) {
    settings()->set("cloudServer", c.address);
    auto a = saveServerAddress("/vlmsaves/save.php");
    EXPECT_EQ(a.has_value(), c.allowed) << c.address;
    if (a) {
      EXPECT_EQ(a->substr(a->size() - 18), "/vlmsaves/save.php") << *a;
    }
  }
  put("save04.json", kProfile);
  settings()->set("cloudServer", "http://saves.example.com");
  saveCloud();
  loadCloud(facemc);
  EXPECT_EQ(toasts, (std::vector<std::string>{
                        "uploading(0): ended, true, the save server must be reached over HTTPS",
                        "0: the save server must be reached over HTTPS"}));
  EXPECT_EQ(http::pending(), 0u);
}

TEST_F(Cloud, ANetworkErrorIsToastedAndChangesNothing) {
  vmtools::SaveServer closed(vmtools::SaveServerOptions::forTests());
  int port = closed.start();
  closed.stop();  // nobody listens there any more
  settings()->set("cloudServer", "http://127.0.0.1:" + std::to_string(port));
  put("save04.json", kProfile);
  save_obj()->set("customName", "Local");
  saveCloud();
  loadCloud(facemc);
  settle();
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_EQ(toasts[0].rfind("uploading(0): ended, true, ", 0), 0u) << toasts[0];
  EXPECT_EQ(toasts[1].rfind("0: ", 0), 0u) << toasts[1];
  EXPECT_FALSE(window());
  EXPECT_EQ(save_obj()->str("customName"), "Local");
}

TEST_F(Cloud, ADownloadThatIsNoSoundProfileIsRefused) {
  save_obj()->set("customName", "Local");
  // What the server holds: no Base64, or the Base64 of no sound profile.
  std::vector<std::string> stored = {
      "@@not base64@@",
      b64("[1,2,3]"),
      b64("{not json"),
      b64(R"({"unlocks":{}})"),
      b64(R"({"version":"1.000"})"),
      b64(R"({"version":"1.000","unlocks":["a"]})"),
      b64(R"({"version":{"x":1},"unlocks":{}})"),
      b64(R"({"version":"1.000","unlocks":{},"stats":7})"),
      b64(R"({"version":"1.000","unlocks":{},"diamonds":"many"})"),
      b64(R"({"version":"1.000","unlocks":{},"lobbyId":"../../games"})"),
      b64(R"({"version":"1.000","unlocks":{},"potions":{"p":{"tag":"../../x"}}})"),
      b64(R"({"version":"1.000","unlocks":{},"customName":"a\nb"})"),
      b64(R"({"version":"1.000","unlocks":{},"custom_scin_red_val1":"../art"})"),
  };
  for (const std::string& s : stored) {
    SCOPED_TRACE(s);
    server().put("annabelle", kPin, s);
    toasts.clear();
    loadCloud(facemc);
    settle();
    EXPECT_EQ(toasts, std::vector<std::string>{"Cloud Load failed: the cloud save is damaged"});
    EXPECT_FALSE(window());
    EXPECT_EQ(save_obj()->str("customName"), "Local");
  }
  // The same checks let a sound profile through.
  auto sound = parseJson(R"({"version":1.0,"unlocks":{"a":2,"b":true},"stats":{"wins":1},"lobbyId":"-Nx_9",
                             "potions":{"Brew":{"tag":"Brew"}},"custom_scin_red_val1":"knight2"})");
  ASSERT_TRUE(sound);
  EXPECT_EQ(cloudProfileFault(*sound->asTable()), "");
}

TEST_F(Cloud, AnAnswerAfterTheCurtainTimedOutIsStillTaken) {
  server().put("annabelle", kPin, b64(kProfile));
  settings()->set("cloudServer", server().base("__slow1500"));
  platform::clock::setFixedStep(250);  // 10 s of game clock in 40 frames
  loadCloud(facemc);
  kit.frames(45);
  ASSERT_TRUE(loading_wnd());
  EXPECT_TRUE(loading_wnd()->errorNotice);  // the curtain gave up waiting
  EXPECT_FALSE(window());
  settle();
  EXPECT_TRUE(window());  // the late answer opens the window all the same
  EXPECT_TRUE(!loading_wnd() || loading_wnd()->dead);
}

TEST_F(Cloud, AnAnswerForAScreenThatIsGoneDoesNothing) {
  server().put("annabelle", kPin, b64(kProfile));
  settings()->set("cloudServer", server().base("__slow300"));
  loadCloud(facemc);
  scene->removeSelf();  // the player left the menu meanwhile
  settle();
  EXPECT_TRUE(toasts.empty());
  EXPECT_FALSE(window());
  ASSERT_TRUE(loading_wnd());  // left to its time-out
  EXPECT_FALSE(loading_wnd()->dead);
}

// Texts that carry the PIN or the token on their way into a report (an
// explicit report, an error nothing caught, a toast of an answer that
// repeats them) reach the database, the console and the screen without
// them.
TEST_F(Cloud, ABugReportCarriesNeitherThePinNorAnAccessToken) {
  put("save04.json", kProfile);
  saveCloud();
  settle();
  const std::string token = vmtest::DbServer::kToken;
  const std::string form = "user_id=annabelle&pin=" + formEncode(kPin) + "&sid=0";
  reportBug("cloud request", form + ", pin " + kPin + ", token " + token);
  tracker->onUnhandledError("no answer to " + form, "at " + server().base() + "?auth=" + percentEncode(token));
  show_msg(std::string("error: wrong pin ") + kPin);
  // A PIN the scale file carries counts as much as the one of the settings.
  settings()->set("playerPIN", "");
  playerPIN = kPin;
  reportBug("scale file", std::string("pin ") + kPin);
  settle();
  EXPECT_EQ(tracker->reportsPosted(), 3);
  std::vector<std::string> reports = bugReports();
  EXPECT_GE(reports.size(), 3u);
  expectNoSecret(reports);
  EXPECT_EQ(lastToast(), "error: wrong pin ***");
  // A text shorter than a PIN is none: nothing is cut out for it.
  playerPIN.reset();
  settings()->set("playerPIN", "12");
  show_msg("cards uploaded: 12");
  EXPECT_EQ(lastToast(), "cards uploaded: 12");
  settings()->set("playerPIN", kPin);
}

TEST_F(Cloud, CardsUploadCountsTheUploadsTheDatabaseConfirmed) {
  // The catalogue has no card of that class: a content pack brings them.
  vmtest::CatalogueDir d;
  d.file("data_cards", R"({"cards":[{"tag":"Strike","class":"red","ctype":1,"dmg":6}]})");
  installCatalogue(d.load());
  catalogue().addPackCards(*vmtest::parseRecord(R"([{"tag":"Oak Maul","class":"druid","ctype":1,"dmg":9},
      {"tag":"Bark.Skin","class":"druid","ctype":2,"armor":5},
      {"tag":"Thorn Whip","class":"druid","ctype":1,"dmg":4}])"));
  auto& db = vmtest::DbServer::shared();
  settings()->set("db_forge", db.base());
  db.takeLog();

  uploadTempCards("druid");
  EXPECT_TRUE(toasts.empty());  // not before the answers
  settle();
  // "Bark.Skin" cannot be a key of the database: refused, not counted.
  EXPECT_EQ(toasts, std::vector<std::string>{"cards uploaded: 2"});
  auto log = db.takeLog();
  std::vector<std::string> urls;
  for (const Value& e : log->items()) urls.push_back(e.get("method").asString() + " " + e.get("url").asString());
  EXPECT_EQ(urls, (std::vector<std::string>{"PUT /cardstemp/Oak%20Maul.json", "PUT /cardstemp/Thorn%20Whip.json"}));
  auto sent = parseJson(log->at(1).get("body").asString());
  ASSERT_TRUE(sent && sent->isTable());
  EXPECT_EQ(sent->asTable()->num("dmg"), 9);

  toasts.clear();
  settings()->set("db_forge", db.base("__status500"));
  uploadTempCards("druid");
  settle();
  EXPECT_EQ(toasts, std::vector<std::string>{"cards uploaded: 0"});

  toasts.clear();
  uploadTempCards("blue");  // no card of that class: nothing is sent
  EXPECT_EQ(toasts, std::vector<std::string>{"cards uploaded: 0"});
  EXPECT_EQ(http::pending(), 0u);
  installCatalogue(Catalogue());
}
