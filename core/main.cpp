/*
 * Brings the game up in two stages. startUp does what must be in place before the first frame,
 * then, when the platform has a display, leaves the rest to a frame hook that works through the
 * StartupSteps list. The started flag, the step runner and the two art tables are function-local
 * statics, created on first use, so no order of static initialisation matters. Their order is part
 * of the design: settings are loaded before the profile is migrated, and the menu comes last, when
 * the steps it may rely on have run.
 */
#include "core/main.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "art/ostrelArt.h"
#include "art/tavikShaderMulti.h"
#include "content/catalogue.h"
#include "content/run_content.h"
#include "core/card_pick.h"
#include "core/daily_run.h"
#include "core/main_quest.h"
#include "core/packs.h"
#include "core/question.h"
#include "core/records.h"
#include "core/run_reset.h"
#include "core/scenes.h"
#include "core/stats.h"
#include "framework/buildflags.h"
#include "framework/globals.h"
#include "framework/hooks.h"
#include "framework/localGameService.h"
#include "framework/log.h"
#include "framework/rng.h"
#include "framework/tavikAchievements.h"
#include "framework/tavikBugtracker.h"
#include "framework/tavikHelper.h"
#include "framework/tavikHints.h"
#include "framework/tavikLang.h"
#include "framework/tavikLoading.h"
#include "framework/tavikMsgs.h"
#include "framework/tavikProfiling.h"
#include "framework/tavikScale.h"
#include "framework/tavikSounds.h"
#include "framework/tavikWidgets.h"
#include "framework/tavikXML.h"
#include "framework/value_json.h"
#include "platform/app.h"
#include "platform/errors.h"
#include "platform/events.h"
#include "platform/system.h"
#include "platform/files.h"

namespace vm {

// Only the exact value "1" switches it on; an unset variable or a value such as "true" gives
// false.
bool simulatorEnvironment() {
  const char* s = std::getenv("VELLMOOR_SIMULATOR");
  return s && std::strcmp(s, "1") == 0;
}

namespace {

bool& startedFlag() {
  static bool started = false;
  return started;
}

TableRef& unitsXmlRef() {
  static TableRef t;
  return t;
}
TableRef& artsXmlRef() {
  static TableRef t;
  return t;
}

// The step runner and its bar.
struct Runner {
  // Zero while no hook is registered; the hook resets it when it removes itself.
  platform::HookId hook = 0;
  // Null when there was no curtain to put it in. Readers also test isRemoved(), because the
  // curtain can go while this reference still holds the bar.
  ProgressBarRef bar;
};
Runner& runner() {
  static Runner r;
  return r;
}

bool developmentEnvironment() { return simulatorEnvironment(); }

// Phones: the status bar hidden and the sticky immersive mode (nothing on
// desktops).
void applyImmersiveMode() { platform::sys::setStatusBarHidden(true); }

void startStepRunner() {
  Runner& r = runner();
  show_loading();
  if (LoadingRef curtain = loading_wnd()) {
    r.bar = add_progress_bar(curtain->group, "gui/rm_bar2", contentW / 2, scaleGraphics / 2, 0.1f, 0.2f, 0.9f);
    r.bar->x = contentW / 2;
    r.bar->y = contentH - 30 * scaleGraphics;
    r.bar->refresh(0);
  }
  // The finished test stands before runOne, so the frame that runs the last step still updates the
  // bar, and the hook removes itself on the following frame. It returns at once after that, since
  // there is no step left to run.
  r.hook = platform::addFrameHook([] {
    Runner& run = runner();
    StartupSteps& steps = startupSteps();
    if (steps.finished()) {
      platform::removeFrameHook(run.hook);
      run.hook = 0;
      return;
    }
    steps.runOne();
    loading_set_text("");
    // The curtain is hidden one step before the list ends, so the bar may already be gone when the
    // last progress value arrives.
    if (run.bar && !run.bar->isRemoved()) run.bar->refresh(steps.progress());
  });
}

}  // namespace

StartOptions parseStartOptions(int argc, char** argv) {
  StartOptions o;
  for (int i = 1; i < argc; ++i) {
    // The extra ++i consumes the directory, so it is not read as an option itself. A "--documents"
    // at the very end has no directory and is ignored: the 12-character comparison below needs the
    // "=" and does not match it either.
    if (!std::strcmp(argv[i], "--documents") && i + 1 < argc) o.documents = argv[++i];
    else if (!std::strncmp(argv[i], "--documents=", 12)) o.documents = argv[i] + 12;
    else if (!std::strcmp(argv[i], "--multiplayer")) o.multiplayer = true;
  }
  return o;
}

bool startedUp() { return startedFlag(); }
// Clears the flag and nothing else; what the first start registered is not undone here.
void allowStartUpAgain() { startedFlag() = false; }

const TableRef& units_xml() { return unitsXmlRef(); }
const TableRef& arts_xml() { return artsXmlRef(); }

std::function<void()>& moreGamesLoader() {
  static std::function<void()> fn;
  return fn;
}

// The share runs from 0 to 1, so -1 can tell "no bar" apart from a bar that has not moved yet.
double startupBarShare() {
  const Runner& r = runner();
  return r.bar && !r.bar->isRemoved() ? r.bar->p : -1;
}

// Puts each pet's translated name in place of the first "VAL" of a common pattern: with a pattern
// like "VAL joins" and the name "Wolf", the text becomes "Wolf joins". The texts go into the
// current language only, so this has to run again after a language change.
void addPetNames() {
  if (build().options_debug) return;
  std::string pattern = get_txt("summoned_VAL");
  for (const auto& [k, v] : pets()->fields()) {
    const Table* pet = v.tablePtr();
    std::string text = pattern;
    std::string name = get_txt(pet ? pet->str(VM_KEY("scin")) : std::string());
    if (auto at = text.find("VAL"); at != std::string::npos) text.replace(at, 3, name);
    language().addCurWord("summoned_" + k.str(), text);
  }
}

void onArtLoaded() {
  if (build().options_debug) {
    for (const Value& v : catalogueList(catalogue(), "enemies")->items()) {
      const Table* e = v.tablePtr();
      if (!e) continue;
      std::string scin = e->str(VM_KEY("scin"));
      if (scin.empty()) show_msg("enemy missing scin:" + e->str(VM_KEY("tag")));
      else if (!get_txt_force(scin)) show_msg("scin missing translation:" + scin);
    }
  }
  if (itemAchievement()) fillLeaderboardIds(*itemAchievement(), build());
  giveEventsTheirMessages(catalogue(), resourcePackReader());
}

void addSystemListener() {
  // Kept across calls so that a second call replaces the listener instead of adding another, which
  // would handle each event twice. The handler reads the same static, so it needs no capture.
  static platform::ListenerId id = 0;
  if (id) platform::events::remove(id);
  id = platform::events::add("system", [](platform::Event& e) {
    if (e.type == "applicationExit") {
      platform::events::remove(id);
      id = 0;
    } else if (e.type == "applicationResume") {
      applyImmersiveMode();
    }
    // Start and suspend: nothing; the game saves where its data changes.
    return false;
  });
}

void startUp(const StartOptions& options) {
  // The flag is set before the work starts, so a call that arrives while the start-up is still
  // running returns here as well.
  if (startedFlag()) return;
  startedFlag() = true;

  // Build flags first; our build is the Linux desktop one.
  build().derive();
  // Set after derive(), so the command line has the last word on this flag.
  if (options.multiplayer) build().options_multiplayer = true;
  // The directory has to be known before the clean-up below, which would otherwise look for stale
  // files in the default place.
  if (!options.documents.empty()) setDocumentsDir(options.documents);
  // Saves that a crash or a kill cut short leave their temporary files.
  if (int stale = platform::removeStaleTempFiles(platform::Documents))
    log("start-up: " + std::to_string(stale) + " stale temporary files removed");
  presentationRng().seed(freshSeed());

  // The helper library and the XML reader are ready on first use; the
  // language manager reads the English texts and applies the saved or the
  // system's language.
  tavik();
  xml();
  setupLanguages(preferredLanguage());

  // The content catalogue: every module file in its fixed order, checked
  // and indexed.
  loadGameCatalogue();

  // The screen's frame: overlay root and hint bar, toasts, the art library
  // (which starts loading its sheets frame by frame) and the loading curtain.
  bool display = platform::initialized();
  // Everything that draws depends on this flag; without a display the catalogue, records and
  // achievements are still set up.
  if (display) {
    setupHints();
    setupToasts();
    art::game_art() = std::make_unique<art::OstrelArt>();
    art::game_art()->add_decor("stuff2", 1);
    art::game_art()->add_decor("stuff3", 1);
    setupLoading(mainGroup());
  }

  // Achievements over the game service; our Linux build's is the local one.
  if (build().optionsBuild == "linux") platform::setGameServices(std::make_shared<LocalGameService>());
  itemAchievement() = std::make_shared<Achievements>("image/achs/", "image/achs/__noico.png", 46);
  registerAchievements(*itemAchievement());
  if (display) itemAchievement()->attachToStage();  // the banners
  itemAchievement()->startServices();

  // Content packs, the potion index, the debug exports, the defaults of
  // condition plays and relic quests.
  prepareCatalogue(catalogue(), resourcePackReader());

  // The records at their defaults; no run is open.
  setRecordDefaults();
  // Only empty hooks are filled, so one installed before startUp keeps its place.
  RecordHooks& hooks = recordHooks();
  if (!hooks.setFullscreen) hooks.setFullscreen = [](bool on) { platform::setFullscreen(on); };
  if (!hooks.getAchievements)
    hooks.getAchievements = []() -> TableRef {
      return itemAchievement() ? itemAchievement()->getAchievments() : nullptr;
    };
  if (!hooks.setAchievements)
    hooks.setAchievements = [](const TableRef& list) {
      if (itemAchievement() && list) itemAchievement()->setAchievments(list);
    };
  login_restart(true);

  if (display) registerTavikMulti();

  // The screen size (and GUI scale) once now; later on every resize.
  if (display) sizeHandler();

  // Only registered here; the last start-up step runs the language listeners, and the pet names
  // are added then.
  addLangListener(addPetNames);
  installStatSubmitter();
  installActionInterpreter();
  installCardPickWindow();
  installDailyRun();
  // The list must be filled before the runner starts: an empty list counts as finished, and the
  // hook would remove itself on its first frame without running anything.
  startupSteps().reset();
  if (display) {
    // The library loads across frames, and none passes between its creation above and this line,
    // so the callback is in place before loading can end.
    art::game_art()->onLoad = [](art::OstrelArt&) { onArtLoaded(); };
    startStepRunner();
  }

  if (developmentEnvironment()) {
    if (!playerName) playerName = "Debug";
    show_msg("options: " + build().optionsBuild + ", " + build().optionsPublisher + ", " + build().optionsVersion +
             ", steam:" + (build().options_steam ? "true" : "false") + ", " + formatNumber(scaleGraphics));
  }
  if (display && (build().options_debug || build().options_cheats)) newProfilingPanel();
  log("start-up: documents in " + documentsDir() + ", language " + language().current_id());
}

void StartupSteps::reset() {
  steps_.clear();
  next_ = 0;
  auto nothing = [] {};
  // These frames count towards the progress like the others: after them the bar stands at 4 / 16 =
  // 0.25.
  for (int i = 1; i <= 4; ++i) steps_.push_back({"wait", nothing});
  steps_.push_back({"bug reports", [] { installBugTracker(std::make_shared<BugTracker>(BugTracker::Options{})); }});
  steps_.push_back({"resize listener", [] { addResizeListener(); }});
  steps_.push_back({"load settings, profile and unsent scores", [] {
                      loadGame();
                      if (itemAchievement()) itemAchievement()->ini();
                    }});
  // Must follow the loading step, since it works on the profile that step reads.
  steps_.push_back({"profile migration", [] { migrateProfile(heroes()); }});
  steps_.push_back({"status bar and gestures", [] { applyImmersiveMode(); }});
  steps_.push_back({"unit and relic art table", [] {
                      // The second table is looked up inside the first, so the two lines cannot
                      // change places.
                      unitsXmlRef() = xml().loadFile("data/units.xml");
                      artsXmlRef() = get_xml_by_cname(unitsXmlRef(), "arts");
                    }});
  steps_.push_back({"more games", [] {
                      if (!build().options_moregames) return;
                      if (moreGamesLoader()) moreGamesLoader()();
                      else log("start-up: no more-games module, no feed loaded");
                    }});
  steps_.push_back({"music and ambience", [] { registerStartupMusic(); }});
  steps_.push_back({"sound effects", [] { registerStartupEffects(); }});
  steps_.push_back({"system events", [] { addSystemListener(); }});
  steps_.push_back({"hide loading", [] {
                      if (platform::initialized()) hide_loading();
                    }});
  steps_.push_back({"main menu", [] {
                      show_menu();
                      exeLangListeners();
                    }});
}

// Steps are counted from 1, as in the header's list; 0 or a number past the end is ignored. Only
// the action changes: the name used in failure reports stays, and a later reset() brings the
// built-in action back.
void StartupSteps::setStep(std::size_t n, std::function<void()> fn) {
  if (n >= 1 && n <= steps_.size()) steps_[n - 1].run = std::move(fn);
}

bool StartupSteps::runOne() {
  if (finished()) return false;
  // The position moves on before the step runs, so a step that fails is not tried again on the
  // next frame and the start-up still reaches the menu. A step without a function just counts as
  // done.
  Step& s = steps_[next_++];
  if (s.run) platform::guard(("start-up step: " + s.name).c_str(), s.run);
  return true;
}

StartupSteps& startupSteps() {
  static StartupSteps steps;
  return steps;
}

}  // namespace vm
