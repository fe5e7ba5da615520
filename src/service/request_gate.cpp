/*
 * Checks the host names, origins, content types and bearer tokens of incoming requests. Strict
 * parsers for IPv4, IPv6, DNS names and ports feed NormalizeHostName, which gives one lowercase
 * form (IPv6 in brackets) or an empty string for anything rejected. Empty means rejected
 * throughout. OwnHostNames builds the accepted names from the config; HostHeaderName and
 * NormalizeOrigin reduce request headers to the same form so IsOwnOrigin can compare plain
 * strings.
 */
#include "service/request_gate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "service/config.h"

namespace feliks::service {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only ASCII letters change, whatever the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four decimal parts, none with a leading zero (which some resolvers read as octal).
std::optional<std::array<std::uint8_t, 4>> ParseIpv4(std::string_view s) {
  std::array<std::uint8_t, 4> out{};
  std::size_t part = 0, i = 0;
  while (part < 4) {
    const std::size_t start = i;
    int value = 0;
    while (i < s.size() && IsDigit(s[i]) && i - start < 3) value = value * 10 + (s[i++] - '0');
    const std::size_t digits = i - start;
    // "0" is accepted as a part, "01" is not.
    if (digits == 0 || value > 255 || (digits > 1 && s[start] == '0')) return std::nullopt;
    out[part++] = static_cast<std::uint8_t>(value);
    if (part < 4) {
      if (i >= s.size() || s[i] != '.') return std::nullopt;
      ++i;
    }
  }
  if (i != s.size()) return std::nullopt;
  return out;
}

// An IPv6 address in text (RFC 4291 section 2.2: "::" once, an IPv4 tail), without brackets.
std::optional<std::array<std::uint8_t, 16>> ParseIpv6(std::string_view s) {
  std::array<std::uint16_t, 8> words{};
  std::size_t count = 0;
  int gap = -1;  // where "::" stands, in words
  std::size_t i = 0;
  if (s.starts_with("::")) {
    gap = 0;
    i = 2;
  }
  while (i < s.size()) {
    if (count >= 8) return std::nullopt;
    const std::size_t start = i;
    int value = 0;
    // At most four hex digits per group; "12345:..." stops after four and fails at the colon
    // check.
    while (i < s.size() && i - start < 4 && HexValue(s[i]) >= 0)
      value = value * 16 + HexValue(s[i++]);
    if (i < s.size() && s[i] == '.') {  // the IPv4 tail takes two words
      const auto v4 = ParseIpv4(s.substr(start));
      if (!v4 || count > 6) return std::nullopt;
      words[count++] = static_cast<std::uint16_t>((*v4)[0] << 8 | (*v4)[1]);
      words[count++] = static_cast<std::uint16_t>((*v4)[2] << 8 | (*v4)[3]);
      i = s.size();
      break;
    }
    // An empty group, as in ":::", is rejected.
    if (i == start) return std::nullopt;
    words[count++] = static_cast<std::uint16_t>(value);
    if (i == s.size()) break;
    if (s[i] != ':') return std::nullopt;
    ++i;
    if (i < s.size() && s[i] == ':') {
      if (gap >= 0) return std::nullopt;
      gap = static_cast<int>(count);
      ++i;
    } else if (i == s.size()) {
      return std::nullopt;  // a trailing single colon
    }
  }
  // Without "::" exactly eight words are needed; with it at most seven, since "::" stands for at
  // least one zero word.
  if (gap < 0 ? count != 8 : count > 7) return std::nullopt;
  std::array<std::uint16_t, 8> full{};
  if (gap < 0) {
    full = words;
  } else {
    const std::size_t g = static_cast<std::size_t>(gap);
    std::copy(words.begin(), words.begin() + g, full.begin());
    // Words after the gap move to the end: "1::2" gives words [1,2] with gap 1, so full is
    // [1,0,0,0,0,0,0,2].
    std::copy(words.begin() + g, words.begin() + count, full.end() - (count - g));
  }
  std::array<std::uint8_t, 16> out{};
  for (std::size_t w = 0; w < 8; ++w) {
    out[2 * w] = static_cast<std::uint8_t>(full[w] >> 8);
    out[2 * w + 1] = static_cast<std::uint8_t>(full[w] & 0xFF);
  }
  return out;
}

bool IsDnsName(std::string_view s) {
  if (s.empty() || s.size() > 253) return false;
  std::size_t label = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.') {
      if (label == 0 || s[i - 1] == '-') return false;
      label = 0;
      continue;
    }
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || (c == '-' && label > 0);
    if (!ok || ++label > 63) return false;
  }
  // A trailing dot leaves label at 0, so "example.com." is rejected.
  return label > 0 && s.back() != '-';
}

bool IsPort(std::string_view s) {
  if (s.empty() || s.size() > 5) return false;
  int value = 0;
  for (char c : s) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  // "0" passes; the empty string and "65536" do not.
  return value <= 65535;
}

// "name" or "[v6]" followed by an optional ":port"; `port` gets the port text.
std::string SplitHostPort(std::string_view hostport, std::string_view& port) {
  port = {};
  std::string_view name = hostport;
  if (hostport.starts_with("[")) {
    const std::size_t close = hostport.find(']');
    if (close == std::string_view::npos) return {};
    // The name keeps its brackets; after ']' only ":port" may follow.
    name = hostport.substr(0, close + 1);
    const std::string_view rest = hostport.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return {};
      port = rest.substr(1);
      if (!IsPort(port)) return {};
    }
  } else if (const std::size_t colon = hostport.rfind(':'); colon != std::string_view::npos) {
    name = hostport.substr(0, colon);
    port = hostport.substr(colon + 1);
    if (!IsPort(port)) return {};
  }
  return NormalizeHostName(name);
}

}  // namespace

bool IsLoopbackAddress(std::string_view address) {
  if (Lower(address) == "localhost") return true;
  if (const auto v4 = ParseIpv4(address)) return (*v4)[0] == 127;
  std::string_view bare = address;
  if (bare.starts_with("[") && bare.ends_with("]")) bare = bare.substr(1, bare.size() - 2);
  const auto v6 = ParseIpv6(bare);
  if (!v6) return false;
  const auto& b = *v6;
  const bool zeroTen =
      std::all_of(b.begin(), b.begin() + 10, [](std::uint8_t x) { return x == 0; });
  // Bytes 0 to 14 all zero, so only byte 15 decides ::1.
  if (zeroTen && b[10] == 0 && b[11] == 0 &&
      std::all_of(b.begin() + 12, b.begin() + 15, [](std::uint8_t x) { return x == 0; })) {
    return b[15] == 1;  // ::1
  }
  // IPv4-mapped loopback: ten zero bytes, 0xFFFF, then 127.
  return zeroTen && b[10] == 0xFF && b[11] == 0xFF && b[12] == 127;  // ::ffff:127.x.x.x
}

std::string NormalizeHostName(std::string_view name) {
  if (name.starts_with("[") && name.ends_with("]")) {
    // Text is only lowercased, not compressed, so "[0::1]" and "[::1]" stay different strings.
    return ParseIpv6(name.substr(1, name.size() - 2)) ? Lower(name) : std::string();
  }
  // A bare IPv6 address gets brackets, so it matches its bracketed form.
  if (ParseIpv6(name)) return "[" + Lower(name) + "]";
  if (ParseIpv4(name) || IsDnsName(name)) return Lower(name);
  return {};
}

std::vector<std::string> OwnHostNames(const ServiceConfig& config) {
  std::vector<std::string> names{"localhost", "127.0.0.1", "[::1]"};
  const std::string listen = NormalizeHostName(config.listen);
  // The wildcard listen addresses are left out of the accepted names.
  if (!listen.empty() && listen != "0.0.0.0" && listen != "[::]") names.push_back(listen);
  for (const std::string& host : config.allowedHosts) {
    const std::string n = NormalizeHostName(host);
    // Configured hosts that do not normalize are dropped.
    if (!n.empty()) names.push_back(n);
  }
  return names;
}

std::string HostHeaderName(std::string_view host) {
  std::string_view port;
  return SplitHostPort(host, port);
}

std::string NormalizeOrigin(std::string_view origin) {
  const std::string lower = Lower(origin);
  std::string_view rest = lower;
  std::string scheme;
  for (const char* s : {"http", "https"}) {
    const std::string prefix = std::string(s) + "://";
    if (rest.starts_with(prefix)) {
      scheme = s;
      rest.remove_prefix(prefix.size());
      break;
    }
  }
  if (scheme.empty()) return {};
  std::string_view port;
  const std::string host = SplitHostPort(rest, port);
  if (host.empty()) return {};
  const bool defaultPort =
      port.empty() || (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
  return scheme + "://" + host + (defaultPort ? "" : ":" + std::string(port));
}

bool IsOwnOrigin(const std::string& origin, const std::vector<std::string>& names, int port) {
  for (const std::string& name : names) {
    const std::string own = "http://" + name + (port == 80 ? "" : ":" + std::to_string(port));
    if (origin == own) return true;
  }
  return false;
}

bool IsJsonContentType(std::string_view contentType) {
  // Parameters after ';' are dropped and blanks trimmed, so "Application/JSON; charset=utf-8"
  // matches.
  std::string_view type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  return Lower(type) == "application/json";
}

bool BearerTokenMatches(std::string_view authorization, std::string_view token) {
  // An empty configured token matches nothing.
  if (token.empty()) return false;
  const std::size_t space = authorization.find(' ');
  if (space == std::string_view::npos || Lower(authorization.substr(0, space)) != "bearer") {
    return false;
  }
  // Leading spaces after the scheme are skipped; trailing ones stay part of the token.
  std::string_view presented = authorization.substr(space);
  while (!presented.empty() && presented.front() == ' ') presented.remove_prefix(1);
  // Every byte is compared with no early exit. A length difference already sets difference, and
  // the index wraps modulo the token's length, so a longer presented value never reads past the
  // token.
  unsigned char difference = presented.size() == token.size() ? 0 : 1;
  for (std::size_t i = 0; i < presented.size(); ++i) {
    difference |= static_cast<unsigned char>(presented[i] ^ token[i % token.size()]);
  }
  return difference == 0;
}

}  // namespace feliks::service
