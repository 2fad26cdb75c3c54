// Traditional PKWARE encryption: the three-key stream cipher that zip archives
// use with a pass phrase.  Shared by the reader and the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <zlib.h>

class ZipCipher {
 public:
  explicit ZipCipher(const char* passPhrase) : table_(get_crc_table()) {
    for (const char* p = passPhrase; *p; ++p) update(static_cast<uint8_t>(*p));
  }

  ZipCipher(const ZipCipher&) = default;
  ZipCipher& operator=(const ZipCipher&) = default;
  // The keys are as good as the pass phrase: they are wiped when the object goes.
  ~ZipCipher() {
    volatile uint32_t* k[] = {&k0_, &k1_, &k2_};
    for (volatile uint32_t* p : k) *p = 0;
  }
  bool operator==(const ZipCipher& o) const { return k0_ == o.k0_ && k1_ == o.k1_ && k2_ == o.k2_; }

  void decrypt(uint8_t* buf, size_t n) {
    uint32_t k0 = k0_, k1 = k1_, k2 = k2_;
    for (size_t i = 0; i < n; ++i) {
      uint32_t t = (k2 | 2) & 0xffff;
      uint8_t c = static_cast<uint8_t>(buf[i] ^ ((t * (t ^ 1)) >> 8));
      buf[i] = c;
      k0 = table_[(k0 ^ c) & 0xff] ^ (k0 >> 8);
      k1 = (k1 + (k0 & 0xff)) * 134775813u + 1;
      k2 = table_[(k2 ^ (k1 >> 24)) & 0xff] ^ (k2 >> 8);
    }
    k0_ = k0; k1_ = k1; k2_ = k2;
  }

  void encrypt(uint8_t* buf, size_t n) {
    uint32_t k0 = k0_, k1 = k1_, k2 = k2_;
    for (size_t i = 0; i < n; ++i) {
      uint32_t t = (k2 | 2) & 0xffff;
      uint8_t c = buf[i];
      buf[i] = static_cast<uint8_t>(c ^ ((t * (t ^ 1)) >> 8));
      k0 = table_[(k0 ^ c) & 0xff] ^ (k0 >> 8);
      k1 = (k1 + (k0 & 0xff)) * 134775813u + 1;
      k2 = table_[(k2 ^ (k1 >> 24)) & 0xff] ^ (k2 >> 8);
    }
    k0_ = k0; k1_ = k1; k2_ = k2;
  }

 private:
  void update(uint8_t c) {
    k0_ = table_[(k0_ ^ c) & 0xff] ^ (k0_ >> 8);
    k1_ = (k1_ + (k0_ & 0xff)) * 134775813u + 1;
    k2_ = table_[(k2_ ^ (k1_ >> 24)) & 0xff] ^ (k2_ >> 8);
  }

  const z_crc_t* table_;
  uint32_t k0_ = 0x12345678u, k1_ = 0x23456789u, k2_ = 0x34567890u;
};
