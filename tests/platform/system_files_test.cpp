// System services and the platform's file operations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/system.h"
#include "platform/clock.h"
#include "support/testkit.h"

using namespace vm::platform;

namespace {

// Checks the system services and the file calls against a fresh headless kit for each test. URLs
// are judged one by one through sys::openUrl, the language is read from environment variables that
// the test sets first, and files go through write, list, read and remove in one documents folder.
// Each file step builds on the one before, so their order matters.
TEST(System, OpenUrlTakesOnlyWebAddressesAndNeverAShell) {
  vmtest::Kit kit;
  struct Case {
    std::string url;
    bool ok;
  };
  const Case cases[] = {
      {"https://example.org/store", true},
      {"http://example.org", true},
      {"mailto:someone@example.org", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://example.org/a b", false},
      {"https://example.org/;rm -rf ~", false},
      {"https://x.org/\n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sys::openUrl(c.url), c.ok) << c.url;
  // The third case is the last address accepted; the six refusals after it must leave the
  // remembered address alone.
  EXPECT_EQ(sys::lastOpenedUrl(), "mailto:someone@example.org");
  EXPECT_EQ(sys::platformName(), "linux");
  EXPECT_EQ(sys::environment(), "headless");
  EXPECT_EQ(sys::screenWidth(), 1280);
  EXPECT_EQ(sys::screenHeight(), 720);
}

TEST(System, PreferredLanguageFromTheEnvironment) {
  vmtest::Kit kit;
  const char* keep = std::getenv("LANGUAGE");
  // Copied before setenv, which may invalidate the pointer getenv returned. After that, keep only
  // tells whether the variable existed.
  std::string saved = keep ? keep : "";
  setenv("LANGUAGE", "ru_RU.UTF-8", 1);
  setenv("SDL_LOCALE", "", 1);
  std::string l = sys::preferredLanguage();
  EXPECT_EQ(l, "ru");
  if (keep)
    setenv("LANGUAGE", saved.c_str(), 1);
  else
    unsetenv("LANGUAGE");
}

TEST(Files, ReadWriteListAndUnsafeNames) {
  vmtest::Kit kit;
  std::string dir = "listing";
  ASSERT_TRUE(writeFile(dir + "/b.json", "{}", Documents));
  ASSERT_TRUE(writeFile(dir + "/a.txt", "hello", Documents));
  ASSERT_TRUE(makeDir(dir + "/sub", Documents));
  EXPECT_EQ(readFile(dir + "/a.txt", Documents).value_or(""), "hello");
  auto list = listDir(dir, Documents);
  ASSERT_EQ(list.size(), 3u);
  // b.json was written first, so a.txt at index 0 shows the list does not follow creation order.
  EXPECT_EQ(list[0].name, "a.txt");
  EXPECT_EQ(list[0].size, 5u);
  EXPECT_FALSE(list[0].isDir);
  EXPECT_TRUE(list[2].isDir);
  double now = getSeconds();
  EXPECT_NEAR(list[0].modified, now, 120);
  // No temporary files are left beside what was written.
  for (auto& e : list) EXPECT_EQ(e.name.find(".tmp"), std::string::npos) << e.name;
  // "a/../../x" goes into a, back out, then one level above the root, so a name that starts
  // harmlessly is refused too.
  for (const char* bad : {"../x", "/etc/passwd", "a/../../x", ""}) {
    EXPECT_FALSE(writeFile(bad, "x", Documents)) << bad;
    EXPECT_FALSE(readFile(bad, Documents)) << bad;
    EXPECT_EQ(resolvePath(bad, Documents), "") << bad;
  }
  EXPECT_FALSE(writeFile("never.txt", "x", Resource));  // the resources are read only
  std::string why;
  EXPECT_TRUE(removeFile(dir + "/a.txt", Documents, &why));
  EXPECT_FALSE(fileExists(dir + "/a.txt", Documents));
  EXPECT_TRUE(removeFile(dir + "/a.txt", Documents, &why));  // missing is no error
  EXPECT_EQ(why, "no such file");
  EXPECT_TRUE(listDir("no-such-dir", Documents).empty());
}

}  // namespace
