#pragma once
// Where the program asks for updates and its manual, and the key it checks updates with.
// All three are build settings (see docs/UPDATES.md); the service address can be changed
// for self-hosting by the key "Adres" of section "Aktualizacja" in config.ini.
#include <optional>
#include <string>
#include <string_view>

#include "app/update/update_signature.h"
#include "model/program_settings.h"
#include "platform/file_system.h"

namespace kw::update {

// The service address built into the program.
std::string DefaultServiceAddress();
// The maker's web site, whose documentation path opens when no local manual is present.
std::string WebsiteAddress();
// The public key releases are verified with; nullopt when the build was given none.
std::optional<PublicKey> BuiltInPublicKey();

// The address from config.ini when the key is there and not empty, else the built-in one.
// The program never writes that key.
std::string ServiceAddress(const std::string& configPath, platform::FileSystem& fs);

}  // namespace kw::update
