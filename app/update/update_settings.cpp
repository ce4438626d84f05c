/*
 * Supplies the update service address, the web site address and the public key fixed at build
 * time, and lets a non-empty address in config.ini replace the built-in service address.
 */
#include "app/update/update_settings.h"


#ifndef KW_UPDATE_SERVICE_URL
#error "KW_UPDATE_SERVICE_URL comes from the build"
#endif
#ifndef KW_WEBSITE_URL
#error "KW_WEBSITE_URL comes from the build"
#endif
#ifndef KW_UPDATE_PUBLIC_KEY
#error "KW_UPDATE_PUBLIC_KEY comes from the build"
#endif

namespace kw::update {

std::string DefaultServiceAddress() { return KW_UPDATE_SERVICE_URL; }

std::string WebsiteAddress() { return KW_WEBSITE_URL; }

// If the build key is not 64 hex digits, this gives nullopt, and CheckForUpdate then reports
// updates as disabled.
std::optional<PublicKey> BuiltInPublicKey() { return PublicKeyFromHex(KW_UPDATE_PUBLIC_KEY); }

std::string ServiceAddress(const std::string& configPath, platform::FileSystem& fs) {
  const std::string address = ReadProgramSettings(configPath, fs).serviceAddress;
  return address.empty() ? DefaultServiceAddress() : address;
}

}  // namespace kw::update
