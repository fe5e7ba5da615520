// What the print service checks in a request's headers before it reads the body: that the
// request was addressed to one of the service's own names (a page whose name was rebound to
// 127.0.0.1 sends its own name in Host), that a page of another origin was allowed to send it,
// that a changing request is JSON (which a browser sends cross-origin only after a preflight),
// and the bearer token.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace feliks::service {

struct ServiceConfig;

// The names a request's Host may carry: localhost, 127.0.0.1, [::1], the listen address (unless
// it is a wildcard) and the configured "allowedHosts"; lowercase, IPv6 addresses in brackets.
std::vector<std::string> OwnHostNames(const ServiceConfig& config);

// The name part of a Host header ("Till.Local:8337" -> "till.local", "[::1]:80" -> "[::1]"),
// lowercase; empty when the header is malformed.
std::string HostHeaderName(std::string_view host);

// A host name or address as configured, in the form HostHeaderName gives; empty when it is
// neither a DNS name nor an IP address.
std::string NormalizeHostName(std::string_view name);

// "scheme://host[:port]" of http or https, lowercase, the scheme's default port left out; empty
// for anything else ("null", a path, a wildcard).
std::string NormalizeOrigin(std::string_view origin);

// Whether `origin` (normalized) is the service's own page: http, one of `names`, `port`.
bool IsOwnOrigin(const std::string& origin, const std::vector<std::string>& names, int port);

// Whether a Content-Type names JSON ("application/json", parameters and case aside).
bool IsJsonContentType(std::string_view contentType);

// Whether an Authorization header carries `token` as a bearer token (the scheme compared
// case-insensitively). Takes the same time wherever the two differ.
bool BearerTokenMatches(std::string_view authorization, std::string_view token);

}  // namespace feliks::service
