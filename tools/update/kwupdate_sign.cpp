// The maker's signing tool for releases: makes the Ed25519 key pair, prints the public key
// the program is built with, writes and signs a release's manifest (what the release is, its
// size and SHA-256, until when it may be installed; the update service sends it with its
// reply) and checks a release against its manifest.
//
//   kwupdate_sign keygen <private-key.pem>         new key pair; prints the public key
//   kwupdate_sign public <private-key.pem>         prints the public key (64 hex digits)
//   kwupdate_sign manifest <private-key.pem> <file> --version <v> [--kind program|pakiet]
//       [--arch <name>] [--channel <name>] [--days <n> | --expires <yyyy-mm-dd>]
//       [--next-key <hex>]
//                                                  writes <file>.manifest and <file>.manifest.sig
//   kwupdate_sign verify <public-key-hex> <file>   checks <file>.manifest, its signature and
//                                                  the file; exit status 0 when valid
//
// The private key never belongs in the repository: keep it offline, readable by you only.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <span>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/update/update_manifest.h"
#include "app/update/update_signature.h"

namespace {

// The deleters let unique_ptr release OpenSSL keys, digest contexts and C files on every exit
// path.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// Every error ends the process with status 2, the same status as a usage error.
[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "kwupdate_sign: " << message << "\n";
  std::exit(2);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Reads a PEM private key and refuses anything that is not Ed25519, because signing and PublicHex
// assume a 32-byte raw public key.
Key ReadPrivateKey(const std::string& path) {
  const std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
  if (!file) Fail("cannot read " + path);
  Key key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) Fail(path + " is not an Ed25519 key");
  return key;
}

// Writes the 32 raw public-key bytes as 64 lowercase hex digits, high nibble first; for example,
// the byte 0xA7 becomes "a7".
std::string PublicHex(EVP_PKEY* key) {
  unsigned char raw[32];
  std::size_t size = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key, raw, &size) != 1 || size != sizeof raw) {
    Fail("no public key");
  }
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : raw) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

int Keygen(const std::string& path) {
  // Beyond this check, the "wx" open below also fails if the file appears in the meantime, so an
  // existing key is never replaced.
  if (std::filesystem::exists(path)) Fail(path + " exists; a key is never overwritten");
  const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
      EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* made = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
      EVP_PKEY_keygen(context.get(), &made) != 1) {
    Fail("key generation failed");
  }
  const Key key(made);
  {
    const std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "wx"));
    if (!file) Fail("cannot create " + path);
    // Permissions are narrowed to the owner before the key is written, so the file never holds the
    // key under wider rights.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    if (PEM_write_PrivateKey(file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
      Fail("cannot write " + path);
    }
  }
  // The file's scope has ended by this point, so the key is closed on disk before the public key
  // is printed.
  std::cout << PublicHex(key.get()) << "\n";
  return 0;
}

// Hashes the whole buffer in one call and fails unless exactly 32 bytes come out.
void Sha256(const std::string& data, std::array<std::uint8_t, 32>& out) {
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != out.size()) {
    Fail("SHA-256 failed");
  }
}

std::string SignBytes(EVP_PKEY* key, const std::string& data) {
  const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  unsigned char signature[64];
  std::size_t size = sizeof signature;
  // Ed25519 signs in one shot with no separate digest, hence the null digest in the init call and
  // the single EVP_DigestSign.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(context.get(), signature, &size,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    Fail("signing failed");
  }
  // 4 * 64 / 3 + 4 is 89 bytes. EVP_EncodeBlock writes the 88 base64 characters of a 64-byte
  // signature plus a terminating NUL, and returns 88.
  unsigned char text[4 * sizeof signature / 3 + 4];
  const int length = EVP_EncodeBlock(text, signature, static_cast<int>(size));
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing before the check makes a failed write show up in the stream state.
  out.flush();
  if (!out) Fail("cannot write " + path);
}

// Trailing newlines, carriage returns and spaces are dropped, so a signature file saved with CRLF
// or an extra newline still verifies.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

int Manifest(const std::string& keyPath, const std::string& path,
             const std::vector<std::string>& options) {
  // Defaults come from the program's own constants; options given later override them.
  kw::update::ReleaseManifest m;
  m.product = std::string(kw::update::kProductName);
  m.channel = std::string(kw::update::kChannel);
  m.kind = std::string(kw::update::kKindProgram);
  m.architecture = std::string(kw::update::ThisArchitecture());
  long days = 90;
  std::string expires;
  // Options are read as name/value pairs. If a name appears twice, the later value wins. If both
  // --days and --expires are given, --expires is used.
  for (std::size_t i = 0; i < options.size(); i += 2) {
    if (i + 1 >= options.size()) Fail("option " + options[i] + " needs a value");
    const std::string& name = options[i];
    const std::string& value = options[i + 1];
    if (name == "--version") {
      m.version = value;
    } else if (name == "--kind") {
      m.kind = value;
    } else if (name == "--arch") {
      m.architecture = value;
    } else if (name == "--channel") {
      m.channel = value;
    } else if (name == "--days") {
      char* end = nullptr;
      days = std::strtol(value.c_str(), &end, 10);
      // The value is rejected when it is empty, has trailing characters or lies outside 0 to 3650.
      if (value.empty() || *end != '\0' || days < 0 || days > 3650) Fail("--days is 0 to 3650");
    } else if (name == "--expires") {
      expires = value;
    } else if (name == "--next-key") {
      m.nextKey = kw::update::PublicKeyFromHex(value);
      if (!m.nextKey) Fail("--next-key is 64 hex digits");
    } else {
      Fail("unknown option " + name);
    }
  }
  if (m.kind != kw::update::kKindProgram && m.kind != kw::update::kKindBundle) {
    Fail("--kind is program or pakiet");
  }
  if (expires.empty()) {
    // Without --expires, the date is now plus days in UTC; with the default of 90 days, a run on 1
    // March gives 30 May.
    const std::time_t at = std::time(nullptr) + days * 86400L;
    std::tm parts{};
    gmtime_r(&at, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    expires = text;
  }
  const Key key = ReadPrivateKey(keyPath);
  const std::string data = ReadFile(path);
  m.size = data.size();
  Sha256(data, m.sha256);
  // The date and the version are checked by reading the text back as the program will.
  std::string text = kw::update::ManifestText(m);
  // Overwrites the 10 characters after "wygasa=" with the chosen date, so the written, signed and
  // parsed text all carry that date.
  text.replace(text.find("wygasa=") + 7, 10, expires);
  if (!kw::update::ParseManifest(text)) Fail("--version must be numbers with dots, --expires a date");
  // The exact bytes that are written are the ones that get signed, so Verify can check the file as
  // it is read.
  const std::string signature = SignBytes(key.get(), text);
  WriteText(path + ".manifest", text);
  // The trailing newline added here is removed again by Trimmed in Verify.
  WriteText(path + ".manifest.sig", signature + "\n");
  std::cout << text;
  return 0;
}

// The signature is checked before the text is parsed, so an unsigned manifest is never
// interpreted. Invalid results return 1, which keeps them apart from status 2 for bad input or I/O
// errors.
int Verify(const std::string& publicHex, const std::string& path) {
  const std::optional<kw::update::PublicKey> key = kw::update::PublicKeyFromHex(publicHex);
  if (!key) Fail("the public key is 64 hex digits");
  const std::string text = ReadFile(path + ".manifest");
  const std::string signature = Trimmed(ReadFile(path + ".manifest.sig"));
  if (!kw::update::VerifySignature(*key, std::as_bytes(std::span(text)), signature)) {
    std::cout << "INVALID: the manifest's signature does not verify with this key\n";
    return 1;
  }
  const std::optional<kw::update::ReleaseManifest> m = kw::update::ParseManifest(text);
  if (!m) {
    std::cout << "INVALID: the manifest cannot be read\n";
    return 1;
  }
  const std::string data = ReadFile(path);
  std::array<std::uint8_t, 32> digest{};
  Sha256(data, digest);
  // Both the size and the SHA-256 digest must match the manifest.
  if (data.size() != m->size || digest != m->sha256) {
    std::cout << "INVALID: the file is not the one the manifest describes\n";
    return 1;
  }
  std::cout << "valid: " << m->product << " " << m->version << " " << m->architecture << " "
            << m->kind << "\n";
  return 0;
}

}  // namespace

// Each command needs an exact argument count; manifest takes at least three, and everything after
// the file is passed on as options.
int Run(const std::vector<std::string>& args) {
  if (args.size() == 2 && args[0] == "keygen") return Keygen(args[1]);
  if (args.size() == 2 && args[0] == "public") {
    std::cout << PublicHex(ReadPrivateKey(args[1]).get()) << "\n";
    return 0;
  }
  if (args.size() >= 3 && args[0] == "manifest") {
    return Manifest(args[1], args[2], std::vector<std::string>(args.begin() + 3, args.end()));
  }
  if (args.size() == 3 && args[0] == "verify") return Verify(args[1], args[2]);
  std::cerr << "usage: kwupdate_sign keygen|public <private-key.pem>\n"
               "       kwupdate_sign manifest <private-key.pem> <file> --version <v>"
               " [--kind program|pakiet] [--arch <name>] [--channel <name>]"
               " [--days <n> | --expires <yyyy-mm-dd>] [--next-key <hex>]\n"
               "       kwupdate_sign verify <public-key-hex> <file>\n";
  return 2;
}

int main(int argc, char** argv) {
  // Whatever goes wrong is a message and a status, never an abort.
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    Fail(error.what());
  }
}
