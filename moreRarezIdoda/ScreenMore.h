// The more-games package: the maker's other games, listed by the more-games
// feed and shown on the more-games screen (scene "more").
//
// The feed is an XML document at the address of the setting `moreGamesFeed`
// (http or https). The start-up loads it once (loadMoreGamesXML through
// core's moreGamesLoader, which installMoreGames sets): from the two cache
// files "moredate" and "morexml" in the documents folder while the fetch
// is at most two calendar days away from today, else by a GET. A fetched
// answer is cached only when it is a well-formed feed that lists games
// (HTTP status 2xx, a `games` element with at least one game); anything
// else (no address, a network error, an error page, malformed XML, a body
// without games) falls back to the offline copy "moreRarezIdoda/moregames.xml"
// among the resources, which is never cached.
//
// Feed layout: the root's first child `games` holds one element per game,
// with the attributes `name`, `img` (icon address), the store links `url`
// (ios), `androidurl`, `amazonurl`, `nookurl`, `samsung`, one named after
// the build id ("linux", "win32" ...) and `steam` (desktop-store builds),
// `banner`, and the children `descShort`, `descShort_<lang>`,
// `descBody_<lang>`, `descAddX` (up to five feature lines) and `otherUrls`.
// Only https links are ever offered or opened; other schemes count as absent.
//
// The screen (registered as "moreRarezIdoda/ScreenMore", opened with
// show_more(), left with its back button, the Back key or a console pad
// key through moregames_callback()): a row of game slots along the bottom,
// the chosen game's texts above them; a first tap on a slot selects it, a
// second opens its store page; the get-it button opens the shown game's.
// Icons are downloaded once into "more_icons/" in the documents folder.
// The main menu's more-games button opens it and wears the badge "1" while
// moreGamesBadge says so (registerScreens puts it into the menu's slot).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/btn.h"
#include "framework/director.h"
#include "framework/rng.h"
#include "framework/value.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/http.h"
#include "platform/text.h"

namespace vm::more {

inline constexpr const char* kModule = "moreRarezIdoda/ScreenMore";
inline constexpr const char* kFeedSetting = "moreGamesFeed";  // settings key of the feed's address
inline constexpr const char* kOfflineFeed = "moreRarezIdoda/moregames.xml";
inline constexpr const char* kDateFile = "moredate";
inline constexpr const char* kTreeFile = "morexml";
inline constexpr const char* kIconFolder = "more_icons/";
inline constexpr const char* kImages = "moreRarezIdoda/image/";
// Answer limits: the feed and one icon.
inline constexpr std::size_t kFeedMaxBytes = 1u << 20;
inline constexpr std::size_t kIconMaxBytes = 1u << 20;
inline constexpr int kIconMaxSide = 1024;

// Registers the screen with the scene switcher and makes loadMoreGamesXML
// the start-up's more-games step. registerScreens (src/screens.h) calls it
// before the start-up.
void installMoreGames();

// ---- the feed -----------------------------------------------------------------

// The feed tree (the root element, an XML reader element record), or null
// while no feed is loaded. Each load replaces it whole.
const TableRef& moregamesXml();
void setMoregamesXml(TableRef tree);  // tests

// Loads the cached feed, or starts the fetch of new_url (else of the
// address setting). The start-up calls it once, without an address.
void loadMoreGamesXML(const std::optional<std::string>& new_url = std::nullopt);
// The fetch's answer.
void moreGamesLoaderHandler(const http::Response& answer);
// The request of the fetch in flight (0: none).
http::RequestId feedRequest();

// The local calendar date as the cache file "moredate" keeps it.
struct LocalDate {
  int year = 1970, month = 1, day = 1, hour = 0, min = 0, sec = 0;
  int wday = 1;  // 1 = Sunday
  int yday = 1;  // 1 .. 366
  bool isdst = false;
};
// Now, from the system clock, or from the source tests put in place.
LocalDate localDate();
std::function<LocalDate()>& dateSource();
// A date from a year, a month and a day (the rest computed).
LocalDate dateOf(int year, int month, int day);
// The cache serves while the day of the fetch is at most two calendar days
// away from today, either way (a clock set back too), across year ends.
bool cacheFresh(int fetchYear, int fetchYday, int todayYear, int todayYday);

// The `games` element's game elements, in feed order (empty without one).
std::vector<TableRef> feedGames(const TableRef& tree);
// An element's attribute (empty when absent).
std::string attribute(const Table& elem, std::string_view name);

// The build id of the links: optionsBuild, "win32" on desktop-store builds.
std::string linkBuildId();
// True for an https address without blanks or control characters.
bool openableLink(std::string_view url);
// The screen's link of a game for this build: each that applies replaces
// the one before: `url` (ios), `amazonurl` (amazon), `androidurl`
// (android), `nookurl` (nook), `samsung` (samsung), the attribute named
// after the build id, `steam` (desktop-store builds). Nothing for this
// game itself (`moregamesName`) and for a game without an https link.
std::optional<std::string> slotLink(const Table& game);
// The banner's link: the first present of the store attribute of the
// build, else the attribute named after the build id (no steam step).
std::optional<std::string> bannerLink(const Table& game);
// The link of the first feed game of that name that has one.
std::optional<std::string> getURL(std::string_view name);

// The row order drawn for one build of the screen: every game after the
// first goes to the front when a draw of unit() is above 0.5, else to the
// end; the first game goes to the front last.
std::vector<TableRef> drawOrder(const std::vector<TableRef>& games, Rng& gen);

// The cache file of an icon address: the last "/"-separated segment,
// percent-encoded down to letters, digits, "-", "_" and "." (a segment of
// dots encoded whole), under kIconFolder; "" when the address ends in "/".
std::string iconFile(std::string_view img);

// Downloads a picture (http or https) into the documents file: the answer
// must have a 2xx status, fit kIconMaxBytes and be a PNG or JPEG picture of
// at most kIconMaxSide a side that decodes; only then is it written (through
// the one writer). done runs on a later frame with the outcome.
enum class PictureFetch { Stored, Failed, NotAPicture };
void downloadPicture(const std::string& url, const std::string& file, std::function<void(PictureFetch)> done);

// Set every time the screen is built; never saved.
bool& moreGamesLooked();
// The main menu's badge "1" on its more-games button: the screen not yet
// looked at in this run of the program, and today past the release day of
// the year (moregamesDays) or the release year (moregamesYear).
bool moreGamesBadge(const LocalDate& today);

// ---- the screen -----------------------------------------------------------------

struct Slot {
  std::string name, url, img, descShort;
  std::optional<std::string> descBody;
  TableRef descAddX, otherUrls;  // the game's elements (may be null)
  platform::GroupRef group;      // the slot on the screen (the button's object)
  platform::TextRef title;
  platform::ImageRef over;     // glow under the console pointer
  platform::ImageRef loading;  // spinner until the icon is there
  platform::ImageRef badge;    // "new" on the first slot
  platform::ImageRef icon;     // once shown
  BtnRef btn;
};
using SlotRef = std::shared_ptr<Slot>;

// What the screen shows and holds (one per build).
struct MoreScreen {
  std::weak_ptr<LocalGroup> scene;
  std::vector<SlotRef> slots;  // row order
  BtnList buttons = newBtnList();
  BtnRef back, getIt;  // none on consoles
  std::string urlGame;
  SlotRef selected;  // selected_game
  bool dead = false;
  int countGames = 0, gamesAdded = 0;
  platform::TextRef title, nameText, shortText, body, comingSoon;
  std::vector<platform::TextRef> lines;  // five feature lines
  platform::ImageRef highlight;
  // Console pointer: index into buttons (1-based) and the one before.
  int pointer = 1, previous = 0;
  platform::ObjRef pointerFrame;
  platform::ListenerId keyId = 0;
  std::function<void()> exitAction;
};
using MoreScreenRef = std::shared_ptr<MoreScreen>;

// Builds the screen (scene "more").
LocalGroupRef newScreenMore();
// The state of a more-games scene (null for another scene).
MoreScreenRef moreScreenOf(const LocalGroupRef& scene);
// Moves the highlight under the slot, shows its texts, selects it.
void selectGame(MoreScreen& s, const SlotRef& slot);
// Shows a slot's texts and makes its link the get-it button's.
void currentDescGame(MoreScreen& s, const Slot& slot);
// Leaves the screen: the key listener goes, the screen is dead, then the
// exit action (setCallback's, else moregames_callback).
void exitHandler(MoreScreen& s);
// Consoles: the pointer on buttons[pointer], that game selected.
void pointer_refresh(MoreScreen& s, bool select = true);
// Opens an https link in the browser (anything else is refused and logged).
bool openLink(const std::string& url);
// Makes fn the exit action of screens built from now on (empty: back to
// moregames_callback).
void setCallback(std::function<void()> fn);

}  // namespace vm::more
