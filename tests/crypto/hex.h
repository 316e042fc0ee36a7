#pragma once
// Hex conversions for the crypto tests.
#include <string>
#include <vector>

#include "core/string.h"
#include "core/vector.h"

inline std::vector<unsigned char> unhex(const std::string& h) {
  std::vector<unsigned char> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back((unsigned char)std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

inline std::string hexOf(const unsigned char* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s.push_back(digits[p[i] >> 4]);
    s.push_back(digits[p[i] & 15]);
  }
  return s;
}

inline std::string hexOf(const std::vector<unsigned char>& v) { return hexOf(v.data(), v.size()); }
inline std::string hexOf(const vector<unsigned char>& v) { return hexOf(v.data(), v.size()); }
inline std::string hexOf(const string& s) {
  return hexOf(reinterpret_cast<const unsigned char*>(s.c_str()), s.size());
}

inline vector<unsigned char> bytesOf(const std::vector<unsigned char>& v) {
  return vector<unsigned char>(v.data(), v.data() + v.size());
}
inline vector<unsigned char> bytesOfHex(const std::string& h) { return bytesOf(unhex(h)); }
inline string stringOfHex(const std::string& h) {
  std::vector<unsigned char> v = unhex(h);
  return string(reinterpret_cast<const char*>(v.data()), (uint32_t)v.size());
}
