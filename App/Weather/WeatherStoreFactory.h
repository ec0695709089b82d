#pragma once

#include <memory>
#include <optional>
#include <string>

#include "App/Weather/WeatherController.h"
#include "Foundation/Diagnostics.h"
#include "Platform/Desktop/NetworkCost.h"

namespace varnel {

class Executor;

/// The application's store factory: no forecast-server access (this machine's builds have none),
/// the cache file of the package's identifier (`WeatherStore::defaultCacheURL`), the real transport
/// asking `networkCost` (the desktop's) before each automatic request, the wall
/// clock and uniform numbers of a generator seeded by the kernel; requests start on `main`. MET
/// Norway's requests name the contact installed for the run (`ServiceContact`); without one the
/// stores ask nothing.
///
/// In builds with the test hooks only, the factory reads once, when it is made, a mapping of hosts
/// to a loopback port and a certificate authority file from the environment, and hands them to the
/// transport's routing, so that the real program reaches a loopback peer. Other builds hold no such
/// code.
WeatherController::StoreFactory applicationWeatherStores(Executor& main,
                                                         std::optional<std::string> bundleIdentifier,
                                                         Diagnostics diagnostics,
                                                         std::shared_ptr<NetworkCost> networkCost);

}  // namespace varnel
