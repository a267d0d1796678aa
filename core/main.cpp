#include "core/main.h"

#include <chrono>
#include <cstring>

#include "art/ostrelArt.h"
#include "art/tavikShaderMulti.h"
#include "content/catalogue.h"
#include "framework/tavikHints.h"
#include "framework/tavikLoading.h"
#include "framework/tavikMsgs.h"
#include "framework/tavikScale.h"
#include "framework/tavikSounds.h"
#include "core/records.h"
#include "framework/buildflags.h"
#include "framework/localGameService.h"
#include "framework/tavikBugtracker.h"
#include "framework/globals.h"
#include "framework/tavikAchievements.h"
#include "framework/log.h"
#include "framework/rng.h"
#include "framework/tavikHelper.h"
#include "framework/tavikLang.h"
#include "framework/tavikXML.h"
#include "platform/app.h"
#include "platform/files.h"

namespace vm {

namespace {
bool& startedFlag() {
  static bool started = false;
  return started;
}
}  // namespace

StartOptions parseStartOptions(int argc, char** argv) {
  StartOptions o;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--documents") && i + 1 < argc) o.documents = argv[++i];
    else if (!std::strncmp(argv[i], "--documents=", 12)) o.documents = argv[i] + 12;
  }
  return o;
}

bool startedUp() { return startedFlag(); }

std::function<TableRef()>& startupHeroes() {
  static std::function<TableRef()> fn;
  return fn;
}

void startUp(const StartOptions& options) {
  if (startedFlag()) return;
  startedFlag() = true;

  // Build flags first; our build is the Linux desktop one.
  build().derive();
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

  // The content catalogue: every module file in its fixed order, checked,
  // indexed, with the potion index filled and the condition plays made
  // ready (content packs come later and redo the last two).
  loadGameCatalogue();

  // The screen's frame: overlay root and hint bar, toasts, the game's colour
  // filter, the art library (which starts loading its sheets frame by
  // frame), the loading curtain and the screen scale.
  if (platform::initialized()) {
    setupHints();
    setupToasts();
    registerTavikMulti();
    art::game_art() = std::make_unique<art::OstrelArt>();
    art::game_art()->add_decor("stuff2", 1);
    art::game_art()->add_decor("stuff3", 1);
    setupLoading(mainGroup());
    tavikScale().init();
  }

  setRecordDefaults();
  // The records reach the window and the achievements through these.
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

  // Achievements over the game service; our Linux build's is the local one.
  if (build().optionsBuild == "linux") platform::setGameServices(std::make_shared<LocalGameService>());
  itemAchievement() = std::make_shared<Achievements>("image/achs/", "image/achs/__noico.png", 46);
  for (int n = 1; n <= 16; ++n) itemAchievement()->addItemGCID(n, "", "", "ACH_" + std::to_string(n));
  if (platform::initialized()) itemAchievement()->attachToStage();  // the banners
  itemAchievement()->startServices();

  startupSteps().reset();
  if (platform::initialized()) show_loading();  // the steps run behind the curtain
  log("start-up: documents in " + documentsDir() + ", language " + language().current_id());
}

void StartupSteps::reset() {
  steps_.clear();
  next_ = 0;
  auto nothing = [] {};
  for (int i = 1; i <= 4; ++i) steps_.push_back({"wait", nothing});
  steps_.push_back({"bug reports", [] { installBugTracker(std::make_shared<BugTracker>(BugTracker::Options{})); }});
  steps_.push_back({"resize listener", nothing});
  steps_.push_back({"load settings, profile and unsent scores", [] { loadGame(); }});
  steps_.push_back({"profile migration", [] {
                      if (startupHeroes()) migrateProfile(startupHeroes()());
                    }});
  steps_.push_back({"status bar and gestures", nothing});
  steps_.push_back({"unit and relic art table", nothing});
  steps_.push_back({"more games", nothing});
  steps_.push_back({"music and ambience", [] { registerStartupMusic(); }});
  steps_.push_back({"sound effects", [] { registerStartupEffects(); }});
  steps_.push_back({"system events", nothing});
  steps_.push_back({"hide loading", [] {
    if (platform::initialized()) hide_loading();
  }});
  steps_.push_back({"main menu", [] { exeLangListeners(); }});
}

void StartupSteps::setStep(std::size_t n, std::function<void()> fn) {
  if (n >= 1 && n <= steps_.size()) steps_[n - 1].run = std::move(fn);
}

bool StartupSteps::runOne() {
  if (finished()) return false;
  Step& s = steps_[next_++];
  if (s.run) s.run();
  return true;
}

StartupSteps& startupSteps() {
  static StartupSteps steps;
  return steps;
}

}  // namespace vm
