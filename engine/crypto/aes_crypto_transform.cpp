/*
 * Encrypts and decrypts member data with AES and authenticates it with an HMAC over the
 * ciphertext. Both keys and a short password verifier come from PBKDF2 over the password and a
 * salt. Writing runs SetPassword or SetPasswordDerived, GetHeader, EncryptBuffer, then
 * GetAuthenticationCode. Reading runs ReadHeader, CheckPassword, DecryptBuffer,
 * ReadAuthenticationCode, then AuthenticationFailed. Start installs keys, verifier, HMAC and
 * cipher from derived bytes, and Reset wipes every secret, also on destruction.
 */
#include "engine/crypto/aes_crypto_transform.h"

#include <algorithm>
#include <stdexcept>

#include "engine/crypto/pbkdf2.h"

namespace engine {

// keyBytes_ is set before the check; 256 bits give 32. Any other length throws
// std::invalid_argument.
TAESCryptoTransform::TAESCryptoTransform(int keyBits, int actualMethod, int aeVersion,
                                         RandomSource& random)
    : keyBytes_(keyBits / 8), actualMethod_(actualMethod), aeVersion_(aeVersion), random_(&random) {
  if (keyBits != 128 && keyBits != 192 && keyBits != 256) {
    throw std::invalid_argument("AES key length must be 128, 192 or 256 bits");
  }
}

TAESCryptoTransform::~TAESCryptoTransform() { Reset(); }

std::vector<std::uint8_t> TAESCryptoTransform::DeriveBytes(std::string_view password) const {
  const TPBKDF2 kdf(password, salt_, kAesKeyDerivationIterations);
  // For 256-bit keys this is 66 bytes, which Start splits into 32 for AES, 32 for the HMAC and the
  // last two for the verifier.
  return kdf.GetBytes(2 * static_cast<std::size_t>(keyBytes_) + 2);
}

// Old keys are wiped before replacement, and the caller's derived bytes are wiped once copied. The
// cached HMAC result is dropped so the next FinishHmac covers only later data.
void TAESCryptoTransform::Start(std::vector<std::uint8_t>& derived) {
  const auto keyEnd = derived.begin() + keyBytes_;
  SecureWipe(aesKey_);
  SecureWipe(hmacKey_);
  aesKey_.assign(derived.begin(), keyEnd);
  hmacKey_.assign(keyEnd, keyEnd + keyBytes_);
  std::copy(keyEnd + keyBytes_, derived.end(), verifier_.begin());
  SecureWipe(derived);
  hmac_.emplace(hmacKey_);
  finishedHmac_.reset();
  cipher_ = std::make_unique<TCipher_Rijndael>(aesKey_);
}

void TAESCryptoTransform::SetPassword(std::string_view password) {
  password_.assign(password);
  // Reading: the keys need the member's salt, so they are derived once the header is read.
  if (transformMode_ != kTransformEncryption && salt_.empty()) return;
  // When encrypting, every call draws a fresh salt. When reading, a salt already read is kept and
  // the keys are derived against it.
  if (transformMode_ == kTransformEncryption || salt_.empty()) {
    salt_ = MakeSalt(*random_, SaltSize());
    storedVerifier_.reset();
  }
  auto derived = DeriveBytes(password_);
  Start(derived);
}

bool TAESCryptoTransform::SetPasswordDerived(std::string_view password,
                                             std::vector<std::uint8_t> salt,
                                             std::vector<std::uint8_t> derived) {
  // Lets an encrypting caller supply salt and derived bytes, skipping PBKDF2. Any other mode or
  // mismatched sizes are refused, with the derived bytes wiped.
  if (transformMode_ != kTransformEncryption || salt.size() != SaltSize() ||
      derived.size() != 2 * static_cast<std::size_t>(keyBytes_) + kVerifierSize) {
    SecureWipe(derived);
    return false;
  }
  password_.assign(password);
  salt_ = std::move(salt);
  storedVerifier_.reset();
  Start(derived);
  return true;
}

bool TAESCryptoTransform::CheckPassword(std::string_view password) {
  if (salt_.size() != SaltSize()) return false;
  // Without a stored verifier, as when encrypting, the transform's own verifier is expected. Keys
  // already from this password need no second derivation.
  const auto expected = storedVerifier_ ? *storedVerifier_ : verifier_;
  if (cipher_ && password == password_) return verifier_ == expected;
  return CheckDerivedPassword(password, DeriveBytes(password));
}

bool TAESCryptoTransform::CheckDerivedPassword(std::string_view password,
                                               std::vector<std::uint8_t> derived) {
  if (salt_.size() != SaltSize() ||
      derived.size() != 2 * static_cast<std::size_t>(keyBytes_) + kVerifierSize) {
    SecureWipe(derived);
    return false;
  }
  const auto expected = storedVerifier_ ? *storedVerifier_ : verifier_;
  // Only the last two derived bytes, the verifier, are compared. A mismatch keeps the previous
  // password's keys.
  const bool same = derived[derived.size() - 2] == expected[0] && derived[derived.size() - 1] == expected[1];
  if (same) {
    // The password that opens the member is the one to decrypt it with.
    password_.assign(password);
    Start(derived);
  }
  SecureWipe(derived);
  return same;
}

void TAESCryptoTransform::Reset() {
  SecureWipe({reinterpret_cast<std::uint8_t*>(password_.data()), password_.size()});
  password_.clear();
  SecureWipe(aesKey_);
  SecureWipe(hmacKey_);
  aesKey_.clear();
  hmacKey_.clear();
  salt_.clear();
  verifier_ = {};
  storedVerifier_.reset();
  hmac_.reset();
  cipher_.reset();
  finishedHmac_.reset();
  storedCode_ = {};
}

void TAESCryptoTransform::EncryptBuffer(std::span<std::uint8_t> bytes) {
  if (!cipher_) throw std::logic_error("AES member cipher used before its password was set");
  // Cipher and HMAC in cache-sized slices, so that the bytes are still in L1 when hashed.
  constexpr std::size_t kSlice = 16384;
  while (!bytes.empty()) {
    const auto slice = bytes.first(std::min(kSlice, bytes.size()));
    cipher_->EncryptBuffer(slice);
    hmac_->Update(slice);
    bytes = bytes.subspan(slice.size());
  }
}

void TAESCryptoTransform::DecryptBuffer(std::span<std::uint8_t> bytes) {
  if (!cipher_) throw std::logic_error("AES member cipher used before its password was set");
  constexpr std::size_t kSlice = 16384;
  while (!bytes.empty()) {
    const auto slice = bytes.first(std::min(kSlice, bytes.size()));
    // The HMAC is updated before decrypting because it covers the ciphertext, which EncryptBuffer
    // hashes after encrypting.
    hmac_->Update(slice);
    cipher_->DecryptBuffer(slice);
    bytes = bytes.subspan(slice.size());
  }
}

std::vector<std::uint8_t> TAESCryptoTransform::GetHeader() const {
  // Salt followed by verifier, the layout ReadHeader splits again.
  std::vector<std::uint8_t> header = salt_;
  header.insert(header.end(), verifier_.begin(), verifier_.end());
  return header;
}

bool TAESCryptoTransform::ReadHeader(std::span<const std::uint8_t> header) {
  if (header.size() != GetHeaderSize()) return false;
  salt_.assign(header.begin(), header.end() - kVerifierSize);
  // Keys from the current password, as when writing; the stored verifier is kept apart for
  // CheckPassword. Without a password yet, CheckPassword derives them: each derivation
  // costs a thousand rounds, so none is made for a password that is not there.
  if (password_.empty()) {
    hmac_.reset();
    cipher_.reset();
    finishedHmac_.reset();
  } else {
    auto derived = DeriveBytes(password_);
    Start(derived);
  }
  storedVerifier_.emplace();
  std::copy(header.end() - kVerifierSize, header.end(), storedVerifier_->begin());
  return true;
}

bool TAESCryptoTransform::ReadHeader(ByteStream& stream) {
  std::vector<std::uint8_t> header(GetHeaderSize());
  if (!stream.ReadExact(header)) return false;
  return ReadHeader(std::span<const std::uint8_t>(header));
}

std::array<std::uint8_t, Sha1::kDigestSize> TAESCryptoTransform::FinishHmac() {
  if (!hmac_) throw std::logic_error("AES member cipher used before its password was set");
  // The HMAC is finished once and cached, so GetAuthenticationCode and AuthenticationFailed can
  // share it until Start or Reset clears it.
  if (!finishedHmac_) finishedHmac_ = hmac_->Final();
  return *finishedHmac_;
}

std::vector<std::uint8_t> TAESCryptoTransform::GetAuthenticationCode() {
  const auto full = FinishHmac();
  // Only the leading kAuthenticationCodeSize bytes of the SHA-1 HMAC are kept.
  return {full.begin(), full.begin() + kAuthenticationCodeSize};
}

bool TAESCryptoTransform::ReadAuthenticationCode(std::span<const std::uint8_t> code) {
  // A wrong-sized code is refused and leaves storedCode_ unchanged.
  if (code.size() != kAuthenticationCodeSize) return false;
  std::copy(code.begin(), code.end(), storedCode_.begin());
  return true;
}

bool TAESCryptoTransform::ReadAuthenticationCode(ByteStream& stream) {
  std::array<std::uint8_t, kAuthenticationCodeSize> code{};
  if (!stream.ReadExact(code)) return false;
  return ReadAuthenticationCode(std::span<const std::uint8_t>(code));
}

bool TAESCryptoTransform::AuthenticationFailed() {
  const auto full = FinishHmac();
  // Compared without an early exit, so timing does not tell how many bytes matched.
  std::uint8_t diff = 0;
  for (std::size_t i = 0; i < kAuthenticationCodeSize; ++i) {
    diff = static_cast<std::uint8_t>(diff | (full[i] ^ storedCode_[i]));
  }
  return diff != 0;
}

}  // namespace engine
