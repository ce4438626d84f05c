// The maker's signing tool for releases: makes the Ed25519 key pair, prints the public key
// the program is built with, signs a release (a detached base64 signature in "<file>.sig",
// which the update service sends with its reply) and checks a signature.
//
//   kwupdate_sign keygen <private-key.pem>         new key pair; prints the public key
//   kwupdate_sign public <private-key.pem>         prints the public key (64 hex digits)
//   kwupdate_sign sign <private-key.pem> <file>    writes <file>.sig
//   kwupdate_sign verify <public-key-hex> <file>   checks <file>.sig; exit status 0 when valid
//
// The private key never belongs in the repository: keep it offline, readable by you only.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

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

Key ReadPrivateKey(const std::string& path) {
  const std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
  if (!file) Fail("cannot read " + path);
  Key key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) Fail(path + " is not an Ed25519 key");
  return key;
}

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
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    if (PEM_write_PrivateKey(file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
      Fail("cannot write " + path);
    }
  }
  std::cout << PublicHex(key.get()) << "\n";
  return 0;
}

int Sign(const std::string& keyPath, const std::string& path) {
  const Key key = ReadPrivateKey(keyPath);
  const std::string data = ReadFile(path);
  const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  unsigned char signature[64];
  std::size_t size = sizeof signature;
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature, &size,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    Fail("signing failed");
  }
  unsigned char text[4 * sizeof signature / 3 + 4];
  const int length = EVP_EncodeBlock(text, signature, static_cast<int>(size));
  const std::string encoded(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
  std::ofstream(path + ".sig", std::ios::binary | std::ios::trunc) << encoded << "\n";
  std::cout << encoded << "\n";
  return 0;
}

int Verify(const std::string& publicHex, const std::string& path) {
  std::vector<unsigned char> raw;
  for (std::size_t i = 0; i + 1 < publicHex.size(); i += 2) {
    raw.push_back(static_cast<unsigned char>(std::stoi(publicHex.substr(i, 2), nullptr, 16)));
  }
  if (publicHex.size() != 64 || raw.size() != 32) Fail("the public key is 64 hex digits");
  const Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()));
  std::string encoded = ReadFile(path + ".sig");
  while (!encoded.empty() && (encoded.back() == '\n' || encoded.back() == '\r')) encoded.pop_back();
  unsigned char signature[96];
  const int decoded = encoded.size() == 88
                          ? EVP_DecodeBlock(signature,
                                            reinterpret_cast<const unsigned char*>(encoded.data()),
                                            static_cast<int>(encoded.size()))
                          : -1;
  const std::string data = ReadFile(path);
  const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  // 88 base64 characters decode to 66 bytes of which the last two are padding.
  const bool valid =
      key && context && decoded == 66 &&
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
      EVP_DigestVerify(context.get(), signature, 64,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  std::cout << (valid ? "valid" : "INVALID") << "\n";
  return valid ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "keygen") return Keygen(args[1]);
  if (args.size() == 2 && args[0] == "public") {
    std::cout << PublicHex(ReadPrivateKey(args[1]).get()) << "\n";
    return 0;
  }
  if (args.size() == 3 && args[0] == "sign") return Sign(args[1], args[2]);
  if (args.size() == 3 && args[0] == "verify") return Verify(args[1], args[2]);
  std::cerr << "usage: kwupdate_sign keygen|public <private-key.pem>\n"
               "       kwupdate_sign sign <private-key.pem> <file>\n"
               "       kwupdate_sign verify <public-key-hex> <file>\n";
  return 2;
}
