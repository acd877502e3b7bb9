#pragma once

// The one service host and every address derived from it. The host is a setting:
// environment variable DUVUVURA_ZAZI_HOST ("host" or "host:port"), else kDefaultServiceHost.

#include <string>

namespace zz::api {

inline constexpr const char* kDefaultServiceHost = "api.duvuvura.chat";

// The configured host, trimmed; the default when the variable is unset or blank.
std::string service_host();

// "https://" + host + "/api": every REST path is appended to it.
std::string api_base_url();
// "wss://" + host + "/socket.io/?EIO=4&transport=websocket"
std::string socket_url();
// "https://" + host + "/uploads/"
std::string uploads_url_prefix();
// "https://" + host + "/public/stickers/"
std::string sticker_base_url();
// "https://" + host + "/public/windows/zazi-release.json"
std::string release_manifest_url();

// Extra trusted root certificates (PEM file) from DUVUVURA_ZAZI_CA_FILE, empty when unset.
// They are added to the system's roots; verification itself is never switched off.
std::string extra_ca_file();

}  // namespace zz::api
