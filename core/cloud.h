// The cloud copy of the profile on the save server, and the hidden admin
// upload of a class's catalogue cards to the shared-cards database.
//
//   vm::saveCloud();           // uploads "save04.json" under name and PIN
//   vm::loadCloud(facemc);     // downloads it, asks, replaces the profile
//   vm::uploadTempCards("druid");
//
// The save server's base address is the setting "cloudServer"; requests
// go over HTTPS only, except to a loopback address (our test server,
// tools/savesrv), and certificates are always checked. Both forms are sent
// as application/x-www-form-urlencoded, fields in the order
//   save.php  user_id (the name in lower case), pin, sid (0), save (Base64
//             of the whole profile file)
//   load.php  user_id, pin, sid  (to "/vlmsaves/load.php?time<seconds>")
// Nothing that carries the PIN (a form body) reaches the console, a toast
// or a bug report.
//
// Credentials: a name of at least 6 bytes that is not the cloud window's
// placeholder "(John Doe)", and a PIN of exactly 4 ASCII digits that is not
// its default "7315"; otherwise nothing is sent and the toast "Player Name not
// defined." or "Player PIN not defined." says which one is missing.
//
// Upload answers: a network error toasts "uploading(0): ended, true,
// <why>", another HTTP status than 2xx "uploading(<status>): ended, false,
// <answer>", the answer "error: no user id" "Cloud Save failed(3): no user
// id", any other error text "Cloud Save failed(4): <answer>"; only a
// success status with an answer that is no error text toasts the text of
// "cloud_synced". (An answer is an error text when its first 20 bytes,
// lower-cased, hold "error".)
//
// Download: the loading curtain shows for up to 10 s; the answer (also a
// late one) is written to "save04.cloud"; its first 3 bytes are skipped;
// an error text is toasted; a rest that is not the Base64 text of a sound
// profile (see cloudProfileFault) is refused with the toast "Cloud Load
// failed: the cloud save is damaged". A sound one opens the question window
// on the calling control layer; OK keeps the local profile as
// "save04_local.json", replaces the profile and saves it. An answer that
// finds the calling layer removed does nothing.
#pragma once

#include <string>
#include <string_view>

#include "framework/value.h"
#include "platform/display.h"

namespace vm {

inline constexpr const char* kCloudNamePlaceholder = "(John Doe)";
inline constexpr const char* kCloudPinPlaceholder = "7315";
inline constexpr const char* kCloudBackupFile = "save04_local.json";
inline constexpr double kCloudCurtainMs = 10000;

// The cloud window's checks: a name of at least 6 bytes other than the
// placeholder; a PIN of exactly 4 ASCII digits other than the default.
bool cloudNameOk(std::string_view name);
bool cloudPinOk(std::string_view pin);

// The map's automatic upload: on while the setting "cloudAutoSave" is true
// and the stored name and PIN pass the checks above (a bad pair never
// sends, and never toasts on every visit).
bool cloudAutoSaveAllowed();
// saveCloud() when cloudAutoSaveAllowed(); false when nothing was sent.
bool autoSaveCloud();

void saveCloud();
void loadCloud(const platform::GroupRef& facemc);
// PUTs every catalogue card of the class at "cardstemp/<tag>/" of the
// shared-cards database and toasts "cards uploaded: <n>", n being the
// number of uploads the database confirmed, once every answer is in (at
// once, with 0, when the class has no card).
void uploadTempCards(const std::string& heroClass);

// ---- the parts, for the tests --------------------------------------------
// A form value as HTML forms encode it: letters, digits and "*-._" stay, a
// blank becomes "+", every other byte "%XX".
std::string formEncode(std::string_view value);
// The address of a script of the save server ("/vlmsaves/save.php"), or
// nothing with the reason when the setting is missing or not allowed.
std::optional<std::string> saveServerAddress(std::string_view script, std::string* why = nullptr);
// Why a decoded cloud profile may not replace the local one ("" when it
// may): `version` a number or a text, `unlocks` a map, statistics and
// achievements tables, currencies numbers, names texts without control
// bytes, and the fields that reach file names or request paths (the co-op
// user id, player-made potions' tags, skin ids) of safe characters only.
std::string cloudProfileFault(const Table& profile);

}  // namespace vm
