/*
 * Generates a fresh Ed25519 key pair through OpenSSL's EVP interface when constructed and keeps it
 * in key_. From that key it hands out the raw public key in the update code's PublicKey form, and
 * base64 signatures of byte or text data. Sign signs the whole input in one EVP_DigestSign call
 * with no digest named, since Ed25519 does its own hashing. The constructor, PublicKey and Sign
 * each throw std::runtime_error when OpenSSL refuses.
 */
#pragma once
// A throw-away Ed25519 key pair for the update tests, made afresh by each test: releases are
// signed with it as the maker's signing tool does (a detached signature, base64).
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/update/update_signature.h"

namespace kw::test {

class UpdateSigner {
 public:
  UpdateSigner() {
    // The unique_ptr frees the keygen context on every path out, the throw included.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &made) != 1) {
      throw std::runtime_error("Ed25519 key generation failed");
    }
    // From here key_ owns the key, and Free releases it when the signer goes.
    key_.reset(made);
  }

  kw::update::PublicKey PublicKey() const {
    kw::update::PublicKey out{};
    // The size goes in as the buffer's capacity and comes back as the length OpenSSL wrote.
    std::size_t size = out.size();
    if (EVP_PKEY_get_raw_public_key(key_.get(), out.data(), &size) != 1) {
      throw std::runtime_error("no public key");
    }
    return out;
  }

  std::string Sign(std::span<const std::byte> data) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                     EVP_MD_CTX_free);
    // An Ed25519 signature is 64 bytes, so one fixed buffer always fits it.
    std::vector<unsigned char> signature(64);
    std::size_t size = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &size,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
      throw std::runtime_error("signing failed");
    }
    // Base64 takes 4 characters for every 3 bytes, rounded up, and EVP_EncodeBlock adds a
    // terminating NUL. For 64 bytes: (64 + 2) / 3 = 22 groups, so 88 characters plus 1 for the
    // NUL.
    std::string text(4 * ((size + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                        signature.data(), static_cast<int>(size));
    // Trims to the written length, which drops the NUL. EVP_EncodeBlock writes no line breaks, so
    // the text is a single line.
    text.resize(static_cast<std::size_t>(written));
    return text;
  }
  std::string Sign(std::string_view data) const { return Sign(std::as_bytes(std::span(data))); }

 private:
  struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  std::unique_ptr<EVP_PKEY, Free> key_;
};

}  // namespace kw::test
