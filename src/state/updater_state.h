// What the self-update trusts and how long it waits: the release signing key built into the
// program and the bounds of the check and the download. Fixed once the application is built.
#pragma once

#include <chrono>
#include <string>

#include "update/release_public_key.h"

namespace bryl {

struct UpdaterState {
  std::string release_public_key_pem = kReleasePublicKeyPem;
  std::chrono::milliseconds check_timeout{20000};
  std::chrono::milliseconds download_timeout{300000};
};

}  // namespace bryl
